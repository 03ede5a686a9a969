import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { APP_HOST, APP_ORIGIN, OTHER_HOST, START, guardText, makePage } from './page_env.mjs';

const BOUNCE_KEY = 'talvo.scope.bounce';
const A = APP_ORIGIN;

// The page's scopeTarget, from a document where the guard itself does nothing.
function scopeTarget() {
  const page = makePage({ href: `${A}/` });
  page.run(guardText());
  return page.window.__tvScopeTarget;
}

function guardPage(options = {}) {
  const page = makePage({ panelUrl: START, ...options });
  page.run(guardText());
  return page;
}

describe('scopeTarget', () => {
  const target = scopeTarget();
  const cases = [
    // [name, here, referrer, expected; start defaults to START]
    ['"/" without a query goes back', `${A}/`, '', START],
    ['the bare origin is the path "/"', A, '', START],
    ['"/" with a fragment goes back', `${A}/#top`, '', START],
    ['"/index.html" goes back', `${A}/index.html`, '', START],
    ['"/index.htm" goes back', `${A}/index.htm`, '', START],
    ['"/home" goes back', `${A}/home`, '', START],
    ['"/" with "next" is a sign-in route', `${A}/?next=/app/brenvale`, '', ''],
    ['a keep key counts even when empty', `${A}/?next`, '', ''],
    ['a keep key among other keys', `${A}/home?a=1&ticket=`, '', ''],
    ['"/auth" with "redirect" is left alone', `${A}/auth?redirect=%2Fapp`, '', ''],
    ['"/auth" is not an entry path', `${A}/auth`, '', ''],
    ['keep keys are case-sensitive', `${A}/?NEXT=1`, '', START],
    ['a longer key is not a keep key', `${A}/?nexts=1`, '', START],
    ['entry path with a trailing "/"', `${A}/home/`, '', ''],
    ['entry path in other letter case', `${A}/Home`, '', ''],
    ['entry path in capitals', `${A}/INDEX.HTML`, '', ''],
    ['"/index.html/" is not an entry path', `${A}/index.html/`, '', ''],
    ['another panel reached from "/" goes back', `${A}/app/other`, `${A}/`, START],
    ['another panel reached from "/home" goes back', `${A}/app/other?x=1`, `${A}/home`, START],
    ['another panel reached from the own panel is left alone', `${A}/app/other`, `${A}/app/brenvale`, ''],
    ['another panel without a referrer is left alone', `${A}/app/other`, '', ''],
    ['a referrer from another host does not count', `${A}/app/other`, `https://${OTHER_HOST}/`, ''],
    ['an unparsable referrer does not count', `${A}/app/other`, 'not a url', ''],
    ['a keep key wins over the referrer', `${A}/app/other?login=1`, `${A}/`, ''],
    ['the own path', `${A}/app/brenvale`, `${A}/`, ''],
    ['the own path with a trailing "/"', `${A}/app/brenvale/`, `${A}/`, ''],
    ['the own path with "/" and more', `${A}/app/brenvale/settings?tab=2`, `${A}/`, ''],
    ['the own path continued by another character', `${A}/app/brenvalex`, `${A}/`, START],
    ['the own path continued, without referrer', `${A}/app/brenvalex`, '', ''],
    ['another host', `https://${OTHER_HOST}/`, '', ''],
    ['another scheme', `http://${APP_HOST}/`, '', ''],
    ['another port', `https://${APP_HOST}:8443/`, '', ''],
    ['unparsable here', 'not a url', '', ''],
    ['relative here', '/', '', ''],
  ];
  for (const [name, here, referrer, expected] of cases) {
    it(name, () => assert.equal(target(START, here, referrer), expected));
  }

  const startCases = [
    // [name, start, here, referrer, expected]
    ['start path "/" makes the guard do nothing', `${A}/`, `${A}/`, '', ''],
    ['start path "/app/" has no panel name', `${A}/app/`, `${A}/home`, '', ''],
    ['start path "/app/browser" makes the guard do nothing', `${A}/app/browser?x=1`, `${A}/`, '', ''],
    ['"/app/browser/..." is the browser panel too', `${A}/app/browser/tab`, `${A}/`, '', ''],
    ['a panel whose name starts with "browser" is not it', `${A}/app/browsers`, `${A}/`, '', `${A}/app/browsers`],
    ['the panel name is the run up to the next "/"', `${A}/app/brenvale/deep`, `${A}/app/brenvale/other`, '', ''],
    ['the answer is the whole start address', `${A}/app/brenvale/deep?q=1#f`, `${A}/`, '', `${A}/app/brenvale/deep?q=1#f`],
    ['the answer is written as the parser writes it', `HTTPS://${APP_HOST.toUpperCase()}:443/app/brenvale`, `${A}/`, '', `${A}/app/brenvale`],
    ['an unparsable start', 'not a url', `${A}/`, '', ''],
    ['a relative start', '/app/brenvale', `${A}/`, '', ''],
    ['opaque origins are never the same', 'file:///app/brenvale', 'file:///', '', ''],
  ];
  for (const [name, start, here, referrer, expected] of startCases) {
    it(name, () => assert.equal(target(start, here, referrer), expected));
  }

  it('answers the empty text for input that is not text', () => {
    assert.equal(target(), '');
    assert.equal(target(null, `${A}/`, ''), '');
    assert.equal(target(START, { toString: () => `${A}/` }, ''), '');
    assert.equal(target(START, `${A}/app/other`, 42), '');
  });
});

describe('guard run', () => {
  it('sends a launcher page back with replace and records the bounce', () => {
    const page = guardPage({ now: 1_000_000 });
    assert.deepEqual(page.calls.replace, [START]);
    assert.equal(page.store.get(BOUNCE_KEY), '{"n":1,"t":1000000}');
  });

  it('adds only its two globals, even when it does nothing', () => {
    const page = makePage({ href: `${A}/app/brenvale`, panelUrl: START });
    const before = new Set(page.globals());
    page.run(guardText());
    const added = page.globals().filter((name) => !before.has(name)).sort();
    assert.deepEqual(added, ['__TV_SCOPE_GUARD__', '__tvScopeTarget']);
    assert.deepEqual(page.calls.replace, []);
  });

  it('installs once when the text is evaluated twice', () => {
    const page = guardPage();
    const first = page.window.__tvScopeTarget;
    page.run(guardText());
    assert.equal(page.window.__tvScopeTarget, first);
    assert.equal(page.calls.replace.length, 1);
    assert.equal(page.store.get(BOUNCE_KEY), `{"n":1,"t":${page.now}}`);
  });

  const idle = [
    ['in a sub-frame', { top: 'other' }],
    ['without a start address', { panelUrl: undefined }],
    ['with an empty start address', { panelUrl: '' }],
    ['with a start address that is not a text', { panelUrl: 42 }],
    ['on the own panel', { href: START }],
    ['on another host', { href: `https://${OTHER_HOST}/` }],
    ['on another panel when reading the referrer throws', { href: `${A}/app/other`, referrer: 'throw' }],
    ['on another panel without a document', { href: `${A}/app/other`, referrer: 'no-document' }],
  ];
  for (const [name, options] of idle) {
    it(`does nothing ${name}, yet offers __tvScopeTarget`, () => {
      const page = guardPage(options);
      assert.deepEqual(page.calls.replace, []);
      assert.equal(page.store.size, 0);
      assert.equal(typeof page.window.__tvScopeTarget, 'function');
      assert.equal(page.window.__tvScopeTarget('x', 'y', 'z'), '');
    });
  }

  it('follows the referrer of the document', () => {
    const page = guardPage({ href: `${A}/app/other`, referrer: `${A}/` });
    assert.deepEqual(page.calls.replace, [START]);
  });

  it('still bounces from "/" when reading the referrer throws', () => {
    const page = guardPage({ referrer: 'throw' });
    assert.deepEqual(page.calls.replace, [START]);
  });

  it('never lets an exception reach the page', () => {
    for (const options of [{ hrefThrows: true }, { replaceThrows: true }, { replaceThrows: true, storage: 'missing' }]) {
      const page = makePage({ panelUrl: START, ...options });
      assert.doesNotThrow(() => page.run(guardText()));
      assert.equal(typeof page.window.__tvScopeTarget, 'function');
    }
  });

  it('does not fall back to the address counter when navigation itself throws', () => {
    const page = guardPage({ replaceThrows: true });
    assert.deepEqual(page.calls.replace, [START]);
  });
});

describe('bounce brake', () => {
  // Each bounce is a new document of the same window: a fresh context over
  // the same session storage.
  function bounceAt(store, now, href = `${A}/`) {
    return guardPage({ store, now, href }).calls.replace.length === 1;
  }
  const record = (store) => JSON.parse(store.get(BOUNCE_KEY));

  it('makes three bounces within a run and not a fourth', () => {
    const store = new Map();
    const t0 = 1_700_000_000_000;
    assert.equal(bounceAt(store, t0), true);
    assert.equal(bounceAt(store, t0 + 14_999), true);
    assert.equal(bounceAt(store, t0 + 29_998, `${A}/home`), true);
    assert.deepEqual(record(store), { n: 3, t: t0 + 29_998 });
    const written = store.get(BOUNCE_KEY);
    assert.equal(bounceAt(store, t0 + 44_997), false);
    assert.equal(store.get(BOUNCE_KEY), written, 'a refused bounce writes nothing');
  });

  it('starts again once 15,000 ms have passed since the latest bounce', () => {
    const t = 5_000_000;
    const store = new Map([[BOUNCE_KEY, JSON.stringify({ n: 3, t })]]);
    assert.equal(bounceAt(store, t + 14_999), false);
    assert.equal(bounceAt(store, t + 15_000), true);
    assert.deepEqual(record(store), { n: 1, t: t + 15_000 });
  });

  const stored = [
    // [name, stored text, bounce made, n written]
    ['a t in the future counts', (now) => JSON.stringify({ n: 3, t: now + 60_000 }), false],
    ['a t in the future counts on', (now) => JSON.stringify({ n: 2, t: now + 1e9 }), true, 3],
    ['n is cut to an integer', (now) => JSON.stringify({ n: 2.9, t: now }), true, 3],
    ['n wraps as a 32-bit integer', (now) => JSON.stringify({ n: 2 ** 32 + 1, t: now }), true, 2],
    ['n that is not a number counts 0', (now) => JSON.stringify({ n: '2', t: now }), true, 1],
    ['a missing n counts 0', (now) => JSON.stringify({ t: now }), true, 1],
    ['t that is not a number counts 0', (now) => JSON.stringify({ n: 2, t: String(now) }), true, 1],
    ['a record that is not an object counts 0', () => '3', true, 1],
    ['a null record counts 0', () => 'null', true, 1],
    ['an empty text counts 0', () => '', true, 1],
  ];
  for (const [name, text, made, n] of stored) {
    it(name, () => {
      const now = 9_000_000;
      const store = new Map([[BOUNCE_KEY, text(now)]]);
      const before = store.get(BOUNCE_KEY);
      assert.equal(bounceAt(store, now), made);
      if (made) assert.deepEqual(record(store), { n, t: now });
      else assert.equal(store.get(BOUNCE_KEY), before);
    });
  }

  it('writes n before t', () => {
    const store = new Map();
    bounceAt(store, 123);
    assert.equal(store.get(BOUNCE_KEY), '{"n":1,"t":123}');
  });
});

describe('fallback without session storage', () => {
  const withTvb = (n) => `${START}&tvb=${n}`;

  for (const storage of ['missing', 'throw-access', 'throw-get', 'throw-set']) {
    it(`carries the count in the address when storage is ${storage}`, () => {
      const page = guardPage({ storage });
      assert.deepEqual(page.calls.replace, [withTvb(1)]);
    });
  }

  it('falls back when the stored record is not JSON, and leaves it alone', () => {
    const store = new Map([[BOUNCE_KEY, '{oops']]);
    const page = guardPage({ store });
    assert.deepEqual(page.calls.replace, [withTvb(1)]);
    assert.equal(store.get(BOUNCE_KEY), '{oops');
  });

  const cases = [
    // [name, here, expected replace (undefined: none)]
    ['first bounce gets tvb=1', `${A}/`, withTvb(1)],
    ['tvb=1 bounces with 2', `${A}/?tvb=1`, withTvb(2)],
    ['tvb=2 stays', `${A}/?tvb=2`, undefined],
    ['tvb after another key', `${A}/home?x=1&tvb=1`, withTvb(2)],
    ['leading zeros are digits', `${A}/?tvb=01`, withTvb(2)],
    ['the count wraps as a 32-bit integer', `${A}/?tvb=4294967297`, withTvb(2)],
    ['the first such place counts', `${A}/?tvb=1&tvb=5`, withTvb(2)],
    ['anywhere in the address, the fragment too', `${A}/#x&tvb=2`, undefined],
    ['"tvb=" without digits counts 0', `${A}/?tvb=`, withTvb(1)],
    ['a longer key is not it', `${A}/?tvbx=1`, withTvb(1)],
    ['"tvb" must follow "?" or "&"', `${A}/?xtvb=2`, withTvb(1)],
  ];
  for (const [name, here, expected] of cases) {
    it(name, () => {
      const page = guardPage({ href: here, storage: 'missing' });
      assert.deepEqual(page.calls.replace, expected === undefined ? [] : [expected]);
    });
  }

  it('replaces every tvb of the target, adding it at the end when absent', () => {
    const target = (panelUrl, href) => guardPage({ panelUrl, href, storage: 'missing' }).calls.replace[0];

    const replaced = new URL(target(`${A}/app/brenvale?tvb=7&a=1&tvb=8`, `${A}/?tvb=1`));
    assert.deepEqual(replaced.searchParams.getAll('tvb'), ['2']);
    assert.equal(replaced.searchParams.get('a'), '1');

    assert.equal(target(`${A}/app/brenvale`, `${A}/`), `${A}/app/brenvale?tvb=1`);
    assert.equal(target(`${A}/app/brenvale?a=1#f`, `${A}/`), `${A}/app/brenvale?a=1&tvb=1#f`);
  });
});
