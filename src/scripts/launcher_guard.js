// Launcher guard: a panel window that lands on the platform's launcher entry
// page of its own origin, or on a page the launcher chose from there, is
// sent back to its panel's start address. A brake in session storage (or,
// where storage is unusable, a counter in the address) stops it from
// bouncing for ever when the panel itself keeps sending the window away.
(function () {
  "use strict";

  var w = window;
  if (w.__TV_SCOPE_GUARD__) {
    return;
  }
  w.__TV_SCOPE_GUARD__ = true;

  // Sign-in and hand-off routes find their way back to the panel alone.
  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "talvo_sso", "signin", "login", "ticket"];
  // Exact and case-sensitive.
  var LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  var PANEL_PATH = /^\/app\/([^\/]+)/;
  // The platform's browser panel may open any address.
  var BROWSER_PANEL_PATH = "/app/browser";

  var BOUNCE_KEY = "talvo.scope.bounce";
  var BOUNCE_RUN_MS = 15000;
  var MAX_BOUNCES = 3;
  var FALLBACK_KEY = "tvb";
  var FALLBACK_COUNT = /[?&]tvb=([0-9]+)/;
  var MAX_FALLBACK_BOUNCES = 2;

  function parseAbsolute(text) {
    if (typeof text !== "string") {
      return null;
    }
    try {
      return new URL(text);
    } catch (e) {
      return null;
    }
  }

  // Opaque origins ("null") are equal to nothing, not even to each other.
  function sameOrigin(a, b) {
    return a.origin !== "null" && a.origin === b.origin;
  }

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
  }

  function hasKeepParam(url) {
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (url.searchParams.has(KEEP_PARAMS[i])) {
        return true;
      }
    }
    return false;
  }

  // The address to send the window back to, or "". No side effects; the
  // page may call it through __tvScopeTarget.
  function scopeTarget(start, here, referrer) {
    try {
      var startUrl = parseAbsolute(start);
      var hereUrl = parseAbsolute(here);
      if (startUrl === null || hereUrl === null) {
        return "";
      }
      if (!sameOrigin(hereUrl, startUrl)) {
        return "";
      }
      var panel = PANEL_PATH.exec(startUrl.pathname);
      if (panel === null) {
        return "";
      }
      var ownPath = "/app/" + panel[1];
      if (ownPath === BROWSER_PANEL_PATH) {
        return "";
      }
      var herePath = hereUrl.pathname;
      if (herePath === ownPath || herePath.indexOf(ownPath + "/") === 0) {
        return "";
      }
      if (hasKeepParam(hereUrl)) {
        return "";
      }
      if (isLauncherEntry(herePath)) {
        return startUrl.href;
      }
      // Chosen by the launcher: whichever panel it names, go home. A link
      // from one panel to another has that panel as referrer instead.
      if (typeof referrer === "string" && referrer !== "") {
        var referrerUrl = parseAbsolute(referrer);
        if (referrerUrl !== null && sameOrigin(referrerUrl, startUrl) &&
            isLauncherEntry(referrerUrl.pathname)) {
          return startUrl.href;
        }
      }
      return "";
    } catch (e) {
      return "";
    }
  }

  w.__tvScopeTarget = scopeTarget;

  function readReferrer() {
    try {
      var referrer = w.document.referrer;
      return typeof referrer === "string" ? referrer : "";
    } catch (e) {
      return "";
    }
  }

  // Returns true when the brake allows the bounce (and the bounce has been
  // recorded), false when it does not; throws when storage is unusable.
  function recordBounce(now) {
    var storage = w.sessionStorage;
    var count = 0;
    var stored = storage.getItem(BOUNCE_KEY);
    if (typeof stored === "string" && stored !== "") {
      var record = JSON.parse(stored);
      // A t in the future counts: the page clock may have been set back.
      if (record !== null && typeof record === "object" &&
          typeof record.t === "number" && now - record.t < BOUNCE_RUN_MS &&
          typeof record.n === "number") {
        count = record.n | 0;
      }
    }
    if (count >= MAX_BOUNCES) {
      return false;
    }
    storage.setItem(BOUNCE_KEY, JSON.stringify({ n: count + 1, t: now }));
    return true;
  }

  // Without storage the count travels in the address the guard writes.
  function fallbackBounce(here, target) {
    var count = 0;
    var found = FALLBACK_COUNT.exec(here);
    if (found !== null) {
      count = Number(found[1]) | 0;
    }
    if (count >= MAX_FALLBACK_BOUNCES) {
      return;
    }
    try {
      var url = new URL(target);
      url.searchParams.set(FALLBACK_KEY, String(count + 1));
      w.location.replace(url.href);
    } catch (e) {
      // leave the page where it is
    }
  }

  try {
    if (w.top !== w) {
      return;
    }
    var start = w.__TV_PANEL_URL;
    if (typeof start !== "string" || start === "") {
      return;
    }
    var here = String(w.location.href);
    var target = scopeTarget(start, here, readReferrer());
    if (target === "") {
      return;
    }
    var allowed;
    try {
      allowed = recordBounce(Date.now());
    } catch (e) {
      fallbackBounce(here, target);
      return;
    }
    if (allowed) {
      // replace: the launcher page does not stay in the window's history.
      w.location.replace(target);
    }
  } catch (e) {
    // the guard never breaks a page
  }
})();
