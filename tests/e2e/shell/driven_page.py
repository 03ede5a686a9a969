"""Test pages that a test drives from outside, for the shell's page commands.

Every document of a driven page reports {"kind": "loaded", ...} to the fake platform, then
polls /e2e/step/<doc>/<n> for the next piece of script, runs it and reports its result. A
test sets those step pages, so each document runs exactly the steps meant for it (a reloaded
document gets a fresh id and starts over with none).
"""

import json
import os
import re
import subprocess
import time
import unittest

import e2e
from e2e import platform

START_PATH = "/app/brenvale"

DRIVER_HTML = r"""<!doctype html>
<html><head><meta charset="utf-8"></head>
<body style="margin:0;font:18px sans-serif"><div id="who"></div>
<script>
(function () {
  var key = new URLSearchParams(location.search).get("k") || "main";
  var doc = key + "-" + Date.now().toString(36) + "-" + Math.random().toString(36).slice(2);
  document.getElementById("who").textContent = key + " " + location.href;
  function report(body) {
    body.key = key;
    body.doc = doc;
    return fetch("/__test/report", {method: "POST", body: JSON.stringify(body)}).catch(function () {});
  }
  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }
  // {ok: true, value} or {ok: false, error}: what a page command answered.
  async function call(name, args) {
    try {
      var value = await window.__LOOM__.call(name, args || {});
      return {ok: true, value: value === undefined ? null : value};
    } catch (e) {
      return {ok: false, error: errorText(e)};
    }
  }
  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  window.e2e = {report: report, call: call, sleep: sleep, key: key, doc: doc};
  report({kind: "loaded", href: location.href, panel: window.__TV_PANEL_URL === undefined ? null : window.__TV_PANEL_URL,
          panelType: typeof window.__TV_PANEL_URL, bootLangType: typeof window.__TV_BOOT_LANG,
          desktop: window.__TALVO_DESKTOP__ === true, w: innerWidth, h: innerHeight});
  var n = 0;
  (async function loop() {
    for (;;) {
      var text = null;
      try {
        var r = await fetch("/e2e/step/" + doc + "/" + n, {cache: "no-store"});
        text = await r.text();
      } catch (e) {}
      if (text !== null && text.indexOf("//e2e-step") === 0) {
        var out = {kind: "step", n: n};
        try {
          out.result = await (0, eval)("(async function () {\n" + text + "\n})()");
        } catch (e) {
          out.error = errorText(e);
        }
        await report(out);
        n++;
        continue;
      }
      await sleep(100);
    }
  })();
})();
</script></body></html>
"""


def set_driver(path, host=None):
    platform.set_page(path, DRIVER_HTML, host=host)


def loaded_reports(key=None):
    return [r["body"] for r in platform.reports()
            if isinstance(r.get("body"), dict) and r["body"].get("kind") == "loaded"
            and (key is None or r["body"].get("key") == key)]


class Page:
    """One document of a driven page."""

    def __init__(self, loaded):
        self.loaded = loaded
        self.key = loaded["key"]
        self.doc = loaded["doc"]
        self._n = 0

    def post(self, js):
        """Hand the document a step without waiting; returns its number for result()."""
        n = self._n
        self._n += 1
        platform.set_page("/e2e/step/%s/%d" % (self.doc, n), "//e2e-step\n" + js)
        return n

    def result(self, n, timeout=20.0):
        r = platform.wait_report(lambda r: r["body"]["kind"] == "step" and r["body"]["doc"] == self.doc
                                 and r["body"]["n"] == n, timeout)
        if "error" in r["body"]:
            raise AssertionError("step %d of %s threw: %s" % (n, self.key, r["body"]["error"]))
        return r["body"].get("result")

    def run(self, js, timeout=20.0):
        return self.result(self.post(js), timeout)

    def call(self, name, args=None, timeout=20.0):
        """{"ok": True, "value": v} or {"ok": False, "error": text}."""
        return self.run("return await e2e.call(%s, %s);" % (json.dumps(name), json.dumps(args or {})), timeout)

    def size(self):
        return self.run("return [innerWidth, innerHeight];")


def wait_page(key, seen=(), timeout=30.0):
    """The next document of `key` to report itself loaded (one whose doc id is not in `seen`)."""
    seen = set(seen)
    r = platform.wait_report(lambda r: r["body"]["kind"] == "loaded" and r["body"]["key"] == key
                             and r["body"]["doc"] not in seen, timeout)
    return Page(r["body"])


def docs(key):
    return {b["doc"] for b in loaded_reports(key)}


def process_windows(pid, include_unmapped=False):
    return [w for w in e2e.x_windows(include_unmapped) if w["pid"] == pid]


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)


def zombie(pid):
    """True while `pid` has ended but its parent has not collected it."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except FileNotFoundError:
        return False
    return stat[stat.rindex(")") + 2] == "Z"


def cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return [a.decode("utf-8", "replace") for a in f.read().split(b"\0")[:-1]]
    except FileNotFoundError:
        return None


class ShellTest(unittest.TestCase):
    """Starts the shell at the built-in start address with a driven page there."""

    shell_args = ()
    shell_env = None

    def setUp(self):
        e2e.require_sandbox()
        binary = e2e.shell_binary()
        platform.reset()
        e2e.clear_standin_calls()
        set_driver(START_PATH)
        self.extra_setup()
        self.shell = e2e.start([binary, *self.shell_args], env=self.shell_env, name="shell")
        self.addCleanup(self._stop_shell)
        try:
            self.main = wait_page("main", timeout=40)
        except AssertionError as e:
            raise AssertionError("%s\nshell stderr:\n%s" % (e, self.shell.stderr_text()[-4000:])) from None

    def extra_setup(self):
        pass

    def _stop_shell(self):
        if self._outcome_failed():
            e2e.screenshot(self.id())
            print("shell stderr:\n" + self.shell.stderr_text()[-4000:])
        self.shell.stop()

    def _outcome_failed(self):
        return not getattr(getattr(self, "_outcome", None), "success", True)

    def main_window(self, timeout=15.0):
        return e2e.wait_for(lambda: next(iter(process_windows(self.shell.pid)), None), timeout, 0.1,
                            "the shell's window")

    def open_window(self, url, **args):
        """talvo_open_window from the main page; returns its reply."""
        args["url"] = url
        return self.main.call("talvo_open_window", args)

    def assertReply(self, reply, value=None):
        self.assertTrue(reply["ok"], reply)
        self.assertEqual(reply["value"], value)

    def assertRefused(self, reply, text=None, contains=None):
        self.assertFalse(reply["ok"], reply)
        if text is not None:
            self.assertEqual(reply["error"], text)
        if contains is not None:
            self.assertRegex(reply["error"], re.escape(contains))


def settle(seconds=0.5):
    time.sleep(seconds)
