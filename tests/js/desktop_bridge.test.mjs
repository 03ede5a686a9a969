import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  APP_ORIGIN,
  PLACEHOLDER,
  PLATFORM_DOMAIN,
  bridgeText,
  deferred,
  makePage,
  makeSource,
  rawScript,
  settle,
} from './page_env.mjs';

function bridgePage(options) {
  const page = makePage(options);
  page.run(bridgeText());
  return page;
}

const speakMsg = (fields = {}) => ({ type: 'talvo.tts.speak', text: 'salam', ...fields });

function send(page, data, options = {}) {
  const origin = 'origin' in options ? options.origin : APP_ORIGIN;
  page.dispatch({ data, origin, source: options.source ?? null });
}

// The one tts_speak call's arguments, or undefined when there was none.
function spoken(page) {
  const speaks = page.calls.call.filter((c) => c.command === 'tts_speak');
  assert.ok(speaks.length <= 1, `expected at most one tts_speak, got ${speaks.length}`);
  return speaks[0]?.args;
}

describe('desktop bridge installation', () => {
  it('carries the platform domain placeholder for the build to fill in', () => {
    assert.ok(rawScript('desktop_bridge.js').includes(PLACEHOLDER));
  });

  it('marks the page and adds nothing but its two globals', () => {
    const page = makePage();
    const before = new Set(page.globals());
    page.run(bridgeText());
    const added = page.globals().filter((name) => !before.has(name)).sort();
    assert.deepEqual(added, ['__TALVO_DESKTOP_BRIDGE_INSTALLED__', '__TALVO_DESKTOP__']);
    assert.equal(page.window.__TALVO_DESKTOP__, true);
    assert.equal(page.window.__TALVO_DESKTOP_BRIDGE_INSTALLED__, true);
    assert.equal(page.messageListeners().length, 1);
  });

  it('installs once when the text is evaluated twice in one document', async () => {
    const page = bridgePage();
    page.run(bridgeText());
    assert.equal(page.messageListeners().length, 1);
    send(page, speakMsg());
    await settle();
    assert.deepEqual(page.commands(), ['tts_available', 'tts_speak']);
  });

  it('does nothing when a truthy install flag is already on the window', () => {
    const page = makePage();
    page.window.__TALVO_DESKTOP_BRIDGE_INSTALLED__ = 1;
    page.run(bridgeText());
    assert.equal(page.messageListeners().length, 0);
    assert.equal(page.window.__TALVO_DESKTOP__, undefined);
  });

  it('reads the command object when a message comes, not when it installs', async () => {
    const page = bridgePage({ loom: 'missing' });
    const late = makePage();
    page.window.__LOOM__ = late.window.__LOOM__;
    send(page, speakMsg());
    await settle();
    assert.deepEqual(late.commands(), ['tts_available', 'tts_speak']);
  });
});

describe('sender test', () => {
  const cases = [
    // [message origin, served, page origin (default the app origin)]
    [APP_ORIGIN, true],
    ['https://panel.elsewhere.test', true, 'https://panel.elsewhere.test'],
    ['http://localhost:5173', true],
    ['https://localhost', true],
    ['ws://localhost:1', true],
    ['http://127.0.0.1:8080', true],
    [`https://games.${PLATFORM_DOMAIN}`, true],
    [`http://a.b.${PLATFORM_DOMAIN}:8443`, true],
    [`https://${PLATFORM_DOMAIN}`, true],
    [`https://${PLATFORM_DOMAIN.toUpperCase()}`, true],
    [`https://evil${PLATFORM_DOMAIN}`, false],
    [`https://${PLATFORM_DOMAIN}.evil.test`, false],
    ['https://foreign.test', false],
    ['https://localhost.evil.test', false],
    ['https://127.0.0.2', false],
    ['null', false],
    ['null', true, 'null'],
    ['', false],
    ['not a url', false],
    [undefined, false],
  ];
  for (const [origin, served, pageOrigin] of cases) {
    it(`${served ? 'serves' : 'ignores'} ${JSON.stringify(origin)}${pageOrigin ? ` on a page of ${pageOrigin}` : ''}`, async () => {
      const page = bridgePage(pageOrigin ? { origin: pageOrigin } : {});
      send(page, speakMsg(), { origin });
      await settle();
      assert.deepEqual(page.commands(), served ? ['tts_available', 'tts_speak'] : []);
    });
  }
});

describe('messages that are not speech messages', () => {
  const ignored = [
    null,
    'talvo.tts.speak',
    42,
    {},
    { type: 5 },
    { type: 'talvo.ttsx.speak' },
    { type: 'TALVO.TTS.SPEAK' },
    { type: 'other.talvo.tts.speak' },
  ];
  for (const data of ignored) {
    it(`ignores ${JSON.stringify(data)} without looking at the sender`, async () => {
      const page = bridgePage();
      let originRead = false;
      const event = {
        data,
        source: null,
        get origin() {
          originRead = true;
          return APP_ORIGIN;
        },
      };
      page.dispatch(event);
      await settle();
      assert.equal(originRead, false);
      assert.deepEqual(page.commands(), []);
      assert.deepEqual(page.calls.posted, []);
    });
  }

  it('ignores an unknown talvo.tts. type from a trusted sender', async () => {
    const page = bridgePage();
    send(page, { type: 'talvo.tts.pause' });
    send(page, { type: 'talvo.tts.' });
    await settle();
    assert.deepEqual(page.commands(), []);
  });

  it('survives a message whose members throw when read', async () => {
    const page = bridgePage();
    const data = {
      type: 'talvo.tts.speak',
      get text() {
        throw new Error('boom');
      },
    };
    assert.doesNotThrow(() => send(page, data));
    await settle();
    assert.deepEqual(page.commands(), []);
  });
});

describe('speak arguments', () => {
  const a400 = 'a'.repeat(400);
  const textCases = [
    ['a text of 1,000 characters is cut to 400', 'a'.repeat(1000), a400],
    ['white space is trimmed at both ends', ' \t salam \n', 'salam'],
    ['cut first, then trimmed', ` ${'b'.repeat(500)}`, 'b'.repeat(399)],
    ['the cut counts UTF-16 units but never splits a pair', `${'a'.repeat(399)}\u{1F600}`, 'a'.repeat(399)],
    ['a pair that ends at the cut stays', `${'a'.repeat(398)}\u{1F600}b`, `${'a'.repeat(398)}\u{1F600}`],
    ['pairs after an odd start', `a${'\u{1F600}'.repeat(250)}`, `a${'\u{1F600}'.repeat(199)}`],
    ['a lone high surrogate of the page is cut like any unit', `${'a'.repeat(399)}\uD83Dx`, `${'a'.repeat(399)}\uD83D`],
    ['a text of exactly 400 stays whole', a400, a400],
  ];
  for (const [name, text, expected] of textCases) {
    it(name, async () => {
      const page = bridgePage();
      send(page, speakMsg({ text }));
      await settle();
      assert.equal(spoken(page)?.text, expected);
    });
  }

  const dropped = [
    ['first 400 units all white space', `${' '.repeat(400)}words after the cut`],
    ['only white space', ' \n\t\u00a0 '],
    ['empty', ''],
    ['not a text', 42],
    ['missing', undefined],
  ];
  for (const [name, text] of dropped) {
    it(`drops a speak whose text is ${name}, without probing`, async () => {
      const page = bridgePage();
      send(page, speakMsg({ text }));
      await settle();
      assert.deepEqual(page.commands(), []);
    });
  }

  const rateCases = [
    [0, 1],
    [-1, 1],
    [2.5, 1],
    [NaN, 1],
    ['1.5', 1],
    [Infinity, 1],
    [null, 1],
    [undefined, 1],
    [2, 2],
    [0.5, 0.5],
    [Number.MIN_VALUE, Number.MIN_VALUE],
  ];
  for (const [rate, expected] of rateCases) {
    it(`rate ${typeof rate === 'string' ? JSON.stringify(rate) : String(rate)} is spoken at ${expected}`, async () => {
      const page = bridgePage();
      send(page, speakMsg({ rate }));
      await settle();
      assert.equal(spoken(page)?.rate, expected);
    });
  }

  const langCases = [
    [undefined, 'fa-IR'],
    [null, 'fa-IR'],
    [7, 'fa-IR'],
    ['', ''],
    ['en-US', 'en-US'],
  ];
  for (const [lang, expected] of langCases) {
    it(`lang ${JSON.stringify(lang) ?? 'missing'} becomes ${JSON.stringify(expected)}`, async () => {
      const page = bridgePage();
      const msg = speakMsg({ lang });
      if (lang === undefined) delete msg.lang;
      send(page, msg);
      await settle();
      assert.equal(spoken(page)?.lang, expected);
    });
  }

  it('sends exactly text, lang and rate', async () => {
    const page = bridgePage();
    send(page, { type: 'talvo.tts.speak', text: 'dorood', lang: 'fa', rate: 1.25, extra: true });
    await settle();
    assert.deepEqual(spoken(page), { text: 'dorood', lang: 'fa', rate: 1.25 });
  });
});

describe('probe of native speech', () => {
  it('is asked once per document', async () => {
    const page = bridgePage();
    send(page, speakMsg({ text: 'one' }));
    await settle();
    send(page, speakMsg({ text: 'two' }));
    send(page, { type: 'talvo.tts.ping' });
    await settle();
    assert.deepEqual(page.commands(), ['tts_available', 'tts_speak', 'tts_speak']);
    assert.equal(page.calls.posted.length, 1);
  });

  it('answers false at once while the first probe is pending, the real answer later', async () => {
    const probe = deferred();
    const page = bridgePage({
      loom: (command) => (command === 'tts_available' ? probe.promise : Promise.resolve(null)),
    });
    send(page, speakMsg({ text: 'first' }));
    send(page, speakMsg({ text: 'during' }));
    send(page, { type: 'talvo.tts.ping' });
    send(page, { type: 'talvo.tts.stop' });
    await settle();
    assert.deepEqual(page.commands(), ['tts_available']);
    assert.deepEqual(page.calls.posted, []);

    probe.resolve(true);
    await settle();
    assert.deepEqual(
      page.calls.call.filter((c) => c.command === 'tts_speak').map((c) => c.args.text),
      ['first'],
    );

    send(page, speakMsg({ text: 'later' }));
    send(page, { type: 'talvo.tts.ping' });
    await settle();
    assert.deepEqual(page.commands(), ['tts_available', 'tts_speak', 'tts_speak']);
    assert.equal(page.calls.posted.length, 1);
  });

  const unavailable = [
    // refused by the permission tables, as in a "talvo-game" window
    ['tts_available is refused', (c) => (c === 'tts_available' ? Promise.reject(new Error('not allowed')) : Promise.resolve(null))],
    ['tts_available answers false', () => Promise.resolve(false)],
    ['tts_available answers 0', () => Promise.resolve(0)],
    ['tts_available answers without a promise', () => true],
    ['the command object is missing', 'missing'],
    ['the command object has no call', 'no-call'],
    ['call throws', 'throw'],
  ];
  for (const [name, loom] of unavailable) {
    it(`stays silent when ${name}`, async () => {
      const page = bridgePage({ loom });
      const source = makeSource(page.calls);
      send(page, { type: 'talvo.tts.ping' }, { source });
      send(page, speakMsg());
      await settle();
      send(page, speakMsg());
      send(page, { type: 'talvo.tts.stop' });
      send(page, { type: 'talvo.tts.ping' }, { source });
      await settle();
      assert.deepEqual(page.calls.posted, []);
      assert.deepEqual(
        page.commands().filter((c) => c !== 'tts_available'),
        [],
      );
      assert.ok(page.commands().length <= 1, 'probed more than once');
    });
  }

  it('takes any truthy reply as available', async () => {
    const page = bridgePage({ loom: (c) => Promise.resolve(c === 'tts_available' ? 'yes' : null) });
    send(page, speakMsg());
    await settle();
    assert.deepEqual(page.commands(), ['tts_available', 'tts_speak']);
  });
});

describe('stop', () => {
  it('never starts the probe', async () => {
    const page = bridgePage();
    send(page, { type: 'talvo.tts.stop' });
    await settle();
    assert.deepEqual(page.commands(), []);
  });

  it('is sent with an empty object once speech is known to be available', async () => {
    const page = bridgePage();
    send(page, { type: 'talvo.tts.ping' });
    await settle();
    send(page, { type: 'talvo.tts.stop' });
    await settle();
    assert.deepEqual(page.calls.call.slice(1), [{ command: 'tts_stop', args: {} }]);
  });

  it('leaves no unhandled rejection when speak and stop are refused', async () => {
    const rejections = [];
    const onRejection = (reason) => rejections.push(reason);
    process.on('unhandledRejection', onRejection);
    try {
      const page = bridgePage({
        loom: (c) => (c === 'tts_available' ? Promise.resolve(true) : Promise.reject(new Error('refused'))),
      });
      send(page, speakMsg());
      await settle();
      send(page, { type: 'talvo.tts.stop' });
      await settle();
      assert.deepEqual(page.commands(), ['tts_available', 'tts_speak', 'tts_stop']);
    } finally {
      await settle();
      process.off('unhandledRejection', onRejection);
    }
    assert.deepEqual(rejections, []);
  });
});

describe('pong', () => {
  const pong = { type: 'talvo.tts.pong' };

  it("goes to the sender's window with the sender's origin", async () => {
    const page = bridgePage();
    const source = makeSource(page.calls);
    send(page, { type: 'talvo.tts.ping' }, { source, origin: `https://games.${PLATFORM_DOMAIN}` });
    await settle();
    assert.deepEqual(page.calls.posted, [{ to: 'source', message: pong, targetOrigin: `https://games.${PLATFORM_DOMAIN}` }]);
  });

  it('goes to the own window when the event has no source', async () => {
    const page = bridgePage();
    send(page, { type: 'talvo.tts.ping' });
    await settle();
    assert.deepEqual(page.calls.posted, [{ to: 'self', message: pong, targetOrigin: APP_ORIGIN }]);
  });

  it('uses "*" as target origin when the origin is "null"', async () => {
    const page = bridgePage({ origin: 'null' });
    send(page, { type: 'talvo.tts.ping' }, { origin: 'null' });
    await settle();
    assert.deepEqual(page.calls.posted, [{ to: 'self', message: pong, targetOrigin: '*' }]);
  });

  it('drops a pong that cannot be posted', async () => {
    const page = bridgePage();
    const source = makeSource(page.calls, { throws: true });
    send(page, { type: 'talvo.tts.ping' }, { source });
    await settle();
    assert.deepEqual(page.calls.posted, []);
    send(page, speakMsg());
    await settle();
    assert.deepEqual(page.commands(), ['tts_available', 'tts_speak']);
  });
});
