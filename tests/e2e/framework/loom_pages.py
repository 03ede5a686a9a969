"""Test pages and process helpers for the framework's end-to-end tests (see test_*.py here)."""

import json
import os
import unittest

import e2e

APP = e2e.APP_ORIGIN
WWW = "https://" + e2e.OTHER_HOST
EVIL = "https://" + e2e.FOREIGN_HOST

# Every page reports through the fake platform. `call` gives {ok: value} or {err: text, type}; the
# type shows that a rejection is the plain text, not an Error object.
HELPERS = r"""
function report(o) {
  return fetch(""" + json.dumps(APP + "/__test/report") + r""", {method: "POST", body: JSON.stringify(o),
    headers: {"Content-Type": "text/plain"}});
}
async function call(cmd, args) {
  if (!window.__LOOM__) return {err: "no command object", type: "none"};
  try { return {ok: await window.__LOOM__.call(cmd, args)}; }
  catch (e) { return {err: e, type: typeof e}; }
}
async function raw(cmd, init) {
  try {
    var r = await fetch("loom-ipc://localhost/" + encodeURIComponent(cmd), init);
    return {status: r.status, text: await r.text()};
  } catch (e) { return {fetch_error: String(e)}; }
}
"""


def page(body_script, extra_html=""):
    return ("<!doctype html><html><head><meta charset='utf-8'><script>%s</script></head><body>%s<script>"
            "(async function(){ %s })();</script></body></html>" % (HELPERS, extra_html, body_script))


def app_binary():
    path = os.environ.get("LOOM_TEST_APP", "")
    if not path or not os.path.exists(path):
        raise unittest.SkipTest("LOOM_TEST_APP is not set or not built")
    return path


# In a sanitized build the leak check at exit reports the font and script libraries' own caches;
# memory errors and undefined behaviour are still reported (see assert_clean_stderr).
QUIET_LEAKS = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "detect_leaks=0")}


def start_app(*args, env=None, name="loom_test_app"):
    return e2e.start([app_binary(), *args], env=dict(QUIET_LEAKS, **(env or {})), name=name)


def assert_clean_stderr(test, proc):
    err = proc.stderr_text()
    test.assertNotIn("ERROR: AddressSanitizer", err)
    test.assertNotIn("runtime error:", err)


def report_for(name, timeout=20.0):
    """The body of the first report whose body.page is `name`."""
    return e2e.platform.wait_report(lambda r: r["body"]["page"] == name, timeout)["body"]


def dump(obj):
    return json.dumps(obj, indent=1, sort_keys=True)
