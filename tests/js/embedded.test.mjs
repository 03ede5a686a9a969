// The copy compiled into the shell must be exactly the joined sources with
// the build's platform domain, and must still be a valid script.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';
import { it } from 'node:test';

import { PLACEHOLDER, PLATFORM_DOMAIN, pageScriptsText } from './page_env.mjs';

const generated = process.env.TALVO_EMBEDDED_SCRIPTS;

function embeddedText(cppPath) {
  const cpp = fs.readFileSync(cppPath, 'utf8');
  const body = /kPageScripts\[\]\s*=\s*\{([^}]*)\}/.exec(cpp);
  assert.ok(body, `no byte array in ${cppPath}`);
  const bytes = body[1].match(/0x[0-9a-f]{2}/g).map((b) => Number.parseInt(b, 16));
  assert.equal(bytes.pop(), 0, 'the array ends with a NUL byte');
  return Buffer.from(bytes).toString('utf8');
}

it('embeds the joined page scripts with the platform domain', { skip: !generated && 'not run from the build' }, () => {
  assert.ok(fs.existsSync(generated), `${generated} is missing: build talvo_page_scripts first`);
  const text = embeddedText(generated);
  assert.equal(text, pageScriptsText(PLATFORM_DOMAIN));
  assert.ok(!text.includes(PLACEHOLDER));
  assert.ok(text.includes(JSON.stringify(PLATFORM_DOMAIN)));
  assert.doesNotThrow(() => new vm.Script(text));
});
