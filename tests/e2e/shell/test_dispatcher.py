"""The page-command dispatcher from a real page: which names it takes, that task commands answer
too, and that the permission tables let https pages under the platform domain through while a
plain-http page of the app host gets nothing."""

import json
import unittest

from e2e import APP_HOST, OTHER_HOST, platform, require_sandbox, shell_binary, start

# Calls every name in CALLS, reports {name: {kind, value|error}} and then goes to NEXT, if any.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>dispatch</title></head><body>
<script>
(async function () {
  "use strict";
  const CALLS = %(calls)s;
  const NEXT = %(next)s;
  const loom = window.__LOOM__;
  const out = { page: "dispatch", href: location.href,
                hasLoom: !!loom && typeof loom.call === "function", results: {} };
  function text(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    try { return JSON.stringify(e); } catch (x) { return String(e); }
  }
  async function call(name, args) {
    if (!out.hasLoom) return { kind: "no-command-object" };
    const timeout = new Promise(function (resolve) {
      setTimeout(function () { resolve({ kind: "timeout" }); }, 10000);
    });
    const answer = loom.call(name, args).then(
      function (v) { return { kind: "ok", value: v === undefined ? null : v }; },
      function (e) { return { kind: "error", error: text(e) }; });
    return Promise.race([answer, timeout]);
  }
  for (const [name, args] of CALLS) out.results[name] = await call(name, args);
  await fetch("/__test/report", { method: "POST", headers: { "Content-Type": "application/json" },
                                 body: JSON.stringify(out) });
  if (NEXT) location.replace(NEXT);
})();
</script></body></html>
"""

HOP = """<!doctype html><html><head><meta charset="utf-8"></head><body>
<script>location.replace(%s);</script></body></html>
"""


def page(calls, next_url=None):
    return PAGE % {"calls": json.dumps(calls), "next": json.dumps(next_url)}


class DispatcherTest(unittest.TestCase):
    def setUp(self):
        require_sandbox()
        self.shell = shell_binary()
        platform.reset()

    def run_shell(self, start_path):
        env = {"LC_ALL": None, "LANGUAGE": None, "LANG": "en_US.UTF-8", "TALVO_SHARED_SIGNIN": "0"}
        proc = start([self.shell, "https://%s%s" % (APP_HOST, start_path)], env=env, name="talvo-brenvale")
        self.addCleanup(proc.stop)
        return proc

    def dispatch_report(self, href_prefix, timeout=40):
        report = platform.wait_report(
            lambda r: r["body"]["page"] == "dispatch" and r["body"]["href"].startswith(href_prefix), timeout)
        return report["body"]

    def test_names_on_the_app_host(self):
        platform.set_page("/app/dispatch", page([
            ["tts_available", {}],
            ["talvo_gate_open", {}],
            ["talvo_gate_show", {}],
            ["talvo_window_ctl", {"op": "no-such-op"}],
            ["bexa_set_options", {}],
            ["bexa_devtools", {}],
            ["no_such_command", {}],
            ["tts_stop ", {}],
            ["TTS_STOP", {}],
        ]), host=APP_HOST)
        self.run_shell("/app/dispatch")
        body = self.dispatch_report("https://%s/app/dispatch" % APP_HOST)
        self.assertTrue(body["hasLoom"], body)
        results = body["results"]

        self.assertEqual(results["tts_available"]["kind"], "ok", results)
        self.assertIsInstance(results["tts_available"]["value"], bool)
        # The alias behaves exactly like the gate itself.
        self.assertEqual(results["talvo_gate_show"], results["talvo_gate_open"])
        # A task command answers through its reply channel, it does not hang.
        self.assertEqual(results["talvo_window_ctl"]["kind"], "error", results)

        for name in ("bexa_set_options", "bexa_devtools", "no_such_command", "tts_stop ", "TTS_STOP"):
            self.assertEqual(results[name]["kind"], "error", (name, results[name]))

        def shape(name):
            return results[name]["error"].replace(name, "NAME")

        # Allowed by the tables but handled by nobody: both get the framework's unknown-command
        # error, which is not the refusal that a name outside the tables gets.
        self.assertEqual(shape("bexa_set_options"), shape("bexa_devtools"), results)
        self.assertNotEqual(shape("bexa_set_options"), shape("no_such_command"), results)

    def test_https_page_of_another_platform_host_may_call(self):
        platform.set_page("/app/hop", HOP % json.dumps("https://%s/dispatch" % OTHER_HOST), host=APP_HOST)
        platform.set_page("/dispatch", page([["tts_available", {}], ["talvo_gate_open", {}]]), host=OTHER_HOST)
        self.run_shell("/app/hop")
        body = self.dispatch_report("https://%s/dispatch" % OTHER_HOST)
        results = body["results"]
        self.assertEqual(results["tts_available"]["kind"], "ok", results)
        self.assertIsInstance(results["tts_available"]["value"], bool)
        # Passes the tables; the gate itself refuses a page that is not the application's own.
        self.assertEqual(results["talvo_gate_open"]["kind"], "error", results)

    def test_plain_http_page_of_the_app_host_may_call_nothing(self):
        platform.set_page("/app/hop", HOP % json.dumps("http://%s/dispatch-http" % APP_HOST), host=APP_HOST)
        platform.set_page("/dispatch-http", page([["tts_available", {}], ["talvo_app_ready", {}]]), host=APP_HOST)
        self.run_shell("/app/hop")
        body = self.dispatch_report("http://%s/dispatch-http" % APP_HOST)
        for name, result in body["results"].items():
            self.assertIn(result["kind"], ("error", "no-command-object"), (name, result))


if __name__ == "__main__":
    unittest.main()
