// The two parts as the shell injects them: joined into one text and run
// after the page globals of the initialisation script.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { APP_ORIGIN, START, makePage, pageScriptsText, settle } from './page_env.mjs';

const initScript = () =>
  `window.__TV_PANEL_URL=${JSON.stringify(START)};\nwindow.__TV_BOOT_LANG="fa";\n${pageScriptsText()}`;

it('runs both parts from the joined text and adds only their globals', async () => {
  const page = makePage({ href: `${APP_ORIGIN}/` });
  const before = new Set(page.globals());
  page.run(initScript());
  const added = page.globals().filter((name) => !before.has(name)).sort();
  assert.deepEqual(added, [
    '__TALVO_DESKTOP_BRIDGE_INSTALLED__',
    '__TALVO_DESKTOP__',
    '__TV_BOOT_LANG',
    '__TV_PANEL_URL',
    '__TV_SCOPE_GUARD__',
    '__tvScopeTarget',
  ]);
  assert.deepEqual(page.calls.replace, [START]);

  page.dispatch({ data: { type: 'talvo.tts.ping' }, origin: APP_ORIGIN, source: null });
  await settle();
  assert.equal(page.calls.posted.length, 1);
});

it('does everything once when the whole text runs twice in a document', () => {
  const page = makePage({ href: `${APP_ORIGIN}/` });
  page.run(initScript());
  page.run(initScript());
  assert.equal(page.messageListeners().length, 1);
  assert.deepEqual(page.calls.replace, [START]);
});
