// Desktop bridge: serves the panel's speech messages with the shell's native
// speech commands and marks the page as running in the desktop shell.
//
// The panel speaks a postMessage protocol to whatever frame hosts it; in a
// top-level document its parent is its own window, so listening there is
// enough and the panel needs no change. When native speech is missing or
// refused, the bridge stays completely silent and the panel keeps its own
// speech.
(function () {
  "use strict";

  var w = window;
  // The same text may be evaluated twice in one document; one listener only.
  if (w.__TALVO_DESKTOP_BRIDGE_INSTALLED__) {
    return;
  }
  w.__TALVO_DESKTOP_BRIDGE_INSTALLED__ = true;
  w.__TALVO_DESKTOP__ = true;

  // Substituted when the shell is built.
  var PLATFORM_DOMAIN = "@TALVO_PLATFORM_DOMAIN@".toLowerCase();
  var TYPE_PREFIX = "talvo.tts.";
  // Counted in UTF-16 code units; the native side cuts again by Unicode
  // scalar values, which never leaves more than this.
  var MAX_TEXT = 400;
  var DEFAULT_LANG = "fa-IR";
  var DEFAULT_RATE = 1.0;
  var MAX_RATE = 2;

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  function isThenable(value) {
    try {
      return value !== null &&
        (typeof value === "object" || typeof value === "function") &&
        typeof value.then === "function";
    } catch (e) {
      return false;
    }
  }

  // The command object is looked up on every call: the framework may set it
  // up after this script has run.
  function call(command, args) {
    try {
      var loom = w.__LOOM__;
      if (loom && typeof loom.call === "function") {
        return loom.call(command, args);
      }
    } catch (e) {
      // fall through: a broken command object counts as a missing one
    }
    return null;
  }

  // Replies of speak and stop are not looked at, but a refused call must not
  // surface as an unhandled rejection in the page's console.
  function callAndForget(command, args) {
    var result = call(command, args);
    if (isThenable(result)) {
      try {
        result.then(undefined, function () {});
      } catch (e) {
        // nothing to clean up
      }
    }
  }

  function endsWith(text, suffix) {
    return text.length >= suffix.length &&
      text.slice(text.length - suffix.length) === suffix;
  }

  // Scheme and port play no part: a local development server or any host of
  // the platform may drive the panel's speech.
  function isTrustedOrigin(origin) {
    if (origin === w.location.origin) {
      return true;
    }
    var host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    return host === PLATFORM_DOMAIN ||
      endsWith(host, "." + PLATFORM_DOMAIN) ||
      host === "localhost" ||
      host === "127.0.0.1";
  }

  // Asked at most once per document. The flag is set before the answer
  // arrives, so messages during a pending first probe get false at once.
  function probeNativeTts() {
    if (nativeTtsProbed) {
      return Promise.resolve(nativeTtsAvailable);
    }
    nativeTtsProbed = true;
    var reply = call("tts_available", {});
    if (!isThenable(reply)) {
      nativeTtsAvailable = false;
      return Promise.resolve(false);
    }
    return Promise.resolve(reply).then(
      function (value) {
        nativeTtsAvailable = !!value;
        return nativeTtsAvailable;
      },
      function () {
        nativeTtsAvailable = false;
        return false;
      });
  }

  // The first `max` UTF-16 code units of `text`, one fewer when the cut would
  // split a surrogate pair: a lone surrogate cannot travel as JSON text that
  // every reader takes.
  function cutToUnits(text, max) {
    if (text.length <= max) {
      return text;
    }
    var last = text.charCodeAt(max - 1);
    var next = text.charCodeAt(max);
    var splitsPair = last >= 0xd800 && last <= 0xdbff && next >= 0xdc00 && next <= 0xdfff;
    return text.slice(0, splitsPair ? max - 1 : max);
  }

  function speak(data) {
    var text = typeof data.text === "string" ? data.text : "";
    // Cut first, then trim: a text whose first MAX_TEXT units are all white
    // space is dropped whatever follows them.
    text = cutToUnits(text, MAX_TEXT).trim();
    if (text === "") {
      return;
    }
    var lang = typeof data.lang === "string" ? data.lang : DEFAULT_LANG;
    var rate = data.rate;
    if (!(typeof rate === "number" && rate > 0 && rate <= MAX_RATE)) {
      rate = DEFAULT_RATE;
    }
    probeNativeTts().then(function (available) {
      if (available) {
        callAndForget("tts_speak", { text: text, lang: lang, rate: rate });
      }
    });
  }

  function stop() {
    if (nativeTtsAvailable) {
      callAndForget("tts_stop", {});
    }
  }

  function ping(source, origin) {
    probeNativeTts().then(function (available) {
      if (!available) {
        return;
      }
      try {
        var target = source || w;
        target.postMessage({ type: "talvo.tts.pong" }, origin === "null" ? "*" : origin);
      } catch (e) {
        // the sender went away or cannot be posted to
      }
    });
  }

  function onMessage(event) {
    try {
      var data = event.data;
      if (data === null || typeof data !== "object") {
        return;
      }
      var type = data.type;
      if (typeof type !== "string" || type.indexOf(TYPE_PREFIX) !== 0) {
        return;
      }
      if (!isTrustedOrigin(event.origin)) {
        return;
      }
      if (type === "talvo.tts.speak") {
        speak(data);
      } else if (type === "talvo.tts.stop") {
        stop();
      } else if (type === "talvo.tts.ping") {
        ping(event.source, event.origin);
      }
    } catch (e) {
      // a malformed message must not disturb the page
    }
  }

  w.addEventListener("message", onMessage);
})();
