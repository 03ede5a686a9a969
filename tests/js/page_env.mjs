// A small fake browser window for running the page scripts in a fresh vm
// context: just the members the scripts touch, each recording what was done
// to it, and each able to misbehave the way a real page can.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const testDir = path.dirname(fileURLToPath(import.meta.url));
export const scriptsDir = process.env.TALVO_SCRIPTS_DIR || path.resolve(testDir, '../../src/scripts');

// The build's hosts, from the settings file CMake writes; run by hand, the
// defaults the build itself would take.
function buildSettings() {
  const file = process.env.TALVO_BUILD_SETTINGS;
  if (file) {
    const s = JSON.parse(fs.readFileSync(file, 'utf8'));
    return { domain: s.platform_domain, app: s.app_host, other: s.other_host };
  }
  const cmake = fs.readFileSync(path.resolve(testDir, '../../cmake/build_settings.cmake'), 'utf8');
  const fallback = (name) => {
    const found = new RegExp(`set\\(${name} "([^"]+)"`).exec(cmake);
    if (!found) throw new Error(`no default for ${name} in cmake/build_settings.cmake`);
    return found[1];
  };
  return {
    domain: fallback('TALVO_PLATFORM_DOMAIN'),
    app: fallback('TALVO_APP_HOST'),
    other: fallback('TALVO_OTHER_HOST'),
  };
}
const settings = buildSettings();

export const PLATFORM_DOMAIN = settings.domain;
export const APP_HOST = settings.app;
export const OTHER_HOST = settings.other;
export const APP_ORIGIN = `https://${APP_HOST}`;
export const START = `${APP_ORIGIN}/app/brenvale?standalone=1&sv=1.3.0.12`;
export const PLACEHOLDER = '@TALVO_PLATFORM_DOMAIN@';

export function rawScript(name) {
  return fs.readFileSync(path.join(scriptsDir, name), 'utf8');
}

export function scriptText(name, domain = PLATFORM_DOMAIN) {
  return rawScript(name).replaceAll(PLACEHOLDER, domain);
}

export const bridgeText = () => scriptText('desktop_bridge.js');
export const guardText = () => scriptText('launcher_guard.js');
// The way the build joins them.
export const pageScriptsText = (domain = PLATFORM_DOMAIN) =>
  ['desktop_bridge.js', 'launcher_guard.js']
    .map((name) => scriptText(name, domain).replace(/[\r\n]+$/, ''))
    .join('\n') + '\n';

// Copies a value out of the page's realm so assert.deepStrictEqual compares
// plain data rather than objects with foreign prototypes.
const plain = (value) => (value === undefined ? undefined : structuredClone(value));

function makeStorage(map, mode) {
  return {
    getItem(key) {
      if (mode === 'throw-get') throw new Error('SecurityError');
      return map.has(key) ? map.get(key) : null;
    },
    setItem(key, value) {
      if (mode === 'throw-set') throw new Error('QuotaExceededError');
      map.set(key, String(value));
    },
    removeItem(key) {
      map.delete(key);
    },
  };
}

// loom: a function (command, args) -> reply, used as the command object's
// call; or 'missing' (no command object), 'no-call' (object without a
// callable call method), 'throw' (call throws). The default answers every
// command with a resolved promise, tts_available with true.
function makeLoom(loom, calls) {
  if (loom === 'missing') return undefined;
  if (loom === 'no-call') return { call: 'not a function' };
  const reply =
    loom === 'throw'
      ? () => {
          throw new Error('command channel down');
        }
      : typeof loom === 'function'
        ? loom
        : (command) => Promise.resolve(command === 'tts_available' ? true : null);
  return {
    call(command, args) {
      calls.push({ command, args: plain(args) });
      return reply(command, args);
    },
  };
}

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Lets every pending promise job and callback of the page run.
export async function settle() {
  for (let i = 0; i < 3; i++) await new Promise((r) => setImmediate(r));
}

/**
 * Options:
 *   href       the document's address (default the app origin's "/")
 *   origin     location.origin (default the origin of href)
 *   top        'self' (default) or 'other'
 *   referrer   a text, or 'throw' for a throwing getter, or 'no-document'
 *   storage    'map' (default), 'missing', 'throw-access', 'throw-get', 'throw-set'
 *   store      a Map backing session storage, shared between documents
 *   now        the page clock (changeable through page.now)
 *   loom       see makeLoom
 *   panelUrl   window.__TV_PANEL_URL (left out when undefined)
 *   hrefThrows location.href throws on reading
 *   replaceThrows location.replace throws
 */
export function makePage(options = {}) {
  const href = options.href ?? `${APP_ORIGIN}/`;
  const calls = { replace: [], call: [], posted: [], listeners: [] };
  const store = options.store ?? new Map();

  const location = {
    origin: options.origin ?? new URL(href).origin,
    replace(url) {
      calls.replace.push(String(url));
      if (options.replaceThrows) throw new Error('navigation refused');
    },
  };
  Object.defineProperty(location, 'href', {
    get() {
      if (options.hrefThrows) throw new Error('href unavailable');
      return href;
    },
  });

  const win = {
    location,
    URL,
    addEventListener(type, listener) {
      calls.listeners.push({ type, listener });
    },
    postMessage(message, targetOrigin) {
      calls.posted.push({ to: 'self', message: plain(message), targetOrigin });
    },
  };
  win.window = win;
  win.top = options.top === 'other' ? { postMessage() {} } : win;

  if (options.referrer === 'throw') {
    win.document = {};
    Object.defineProperty(win.document, 'referrer', {
      get() {
        throw new Error('referrer unavailable');
      },
    });
  } else if (options.referrer !== 'no-document') {
    win.document = { referrer: options.referrer ?? '' };
  }

  const storageMode = options.storage ?? 'map';
  if (storageMode === 'throw-access') {
    Object.defineProperty(win, 'sessionStorage', {
      get() {
        throw new Error('SecurityError');
      },
    });
  } else if (storageMode !== 'missing') {
    win.sessionStorage = makeStorage(store, storageMode);
  }

  const loom = makeLoom(options.loom, calls.call);
  if (loom !== undefined) win.__LOOM__ = loom;
  if (options.panelUrl !== undefined) win.__TV_PANEL_URL = options.panelUrl;

  const context = vm.createContext(win);
  const page = {
    window: context,
    calls,
    store,
    now: options.now ?? 1_700_000_000_000,
    run(text) {
      vm.runInContext(text, context);
    },
    globals() {
      return [...vm.runInContext('Object.getOwnPropertyNames(globalThis)', context)];
    },
    messageListeners() {
      return calls.listeners.filter((l) => l.type === 'message').map((l) => l.listener);
    },
    // Delivers a message event to every "message" listener.
    dispatch(event) {
      for (const listener of page.messageListeners()) listener(event);
    },
    // Commands sent through the command object, in order.
    commands() {
      return calls.call.map((c) => c.command);
    },
  };
  vm.runInContext('(function (clock) { Date.now = clock; })', context)(() => page.now);
  return page;
}

// A window that can be the source of a message; records what it is sent.
export function makeSource(calls, { throws = false } = {}) {
  return {
    postMessage(message, targetOrigin) {
      if (throws) throw new Error('source is gone');
      calls.posted.push({ to: 'source', message: plain(message), targetOrigin });
    },
  };
}
