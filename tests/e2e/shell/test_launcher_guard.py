"""The launcher guard end to end: the panel sends the window to the platform's launcher entry
page, and the shell's page script sends it back to the start address, until the bounce brake
in session storage holds it there. A page on another host is not the guard's to judge."""

import json
import time
import unittest

import e2e
from e2e import APP_HOST, APP_ORIGIN, OTHER_HOST, START_URL, platform

START_PATH = "/app/brenvale"
LAUNCHER = APP_ORIGIN + "/"
OTHER_LAUNCHER = "https://%s/" % OTHER_HOST
BOUNCE_KEY = "talvo.scope.bounce"
# How long a launcher page waits before it says it was left in place. The guard acts at the
# start of the document, so a page that is still there after this has been left alone.
STAYED_MS = 800

# What every test page reports about its document. `target` is the guard's own decision for it.
REPORT_JS = r"""
function tvState(page) {
  var target = null;
  if (typeof window.__tvScopeTarget === "function")
    target = window.__tvScopeTarget(String(window.__TV_PANEL_URL), location.href, document.referrer);
  return {page: page, href: location.href, referrer: document.referrer,
          bounce: sessionStorage.getItem("%s"), panel: window.__TV_PANEL_URL === undefined ? null : window.__TV_PANEL_URL,
          guard: typeof window.__tvScopeTarget, target: target};
}
function tvReport(body) {
  // keepalive: a document that the guard replaces may be gone before the answer.
  return fetch("/__test/report", {method: "POST", body: JSON.stringify(body), keepalive: true})
    .catch(function () {});
}
""" % BOUNCE_KEY

# The panel: counts its loads in its own session-storage key and, for the first `times` of
# them, leaves for `away` once its report is in.
PANEL_HTML = r"""<!doctype html>
<html><head><meta charset="utf-8"></head><body>panel<script>
%(report)s
(async function () {
  var n = Number(sessionStorage.getItem("e2e.panel.loads") || "0") + 1;
  sessionStorage.setItem("e2e.panel.loads", String(n));
  var body = tvState("panel");
  body.load = n;
  await tvReport(body);
  if (n <= %(times)d) location.href = %(away)s;
})();
</script></body></html>
"""

LAUNCHER_HTML = r"""<!doctype html>
<html><head><meta charset="utf-8"></head><body>launcher<script>
%(report)s
tvReport(tvState("launcher"));
setTimeout(function () {
  var body = tvState("launcher");
  body.stayed = true;
  tvReport(body);
}, %(stayed)d);
</script></body></html>
""" % {"report": REPORT_JS, "stayed": STAYED_MS}


def bodies(page, host=None):
    return [r["body"] for r in platform.reports()
            if isinstance(r.get("body"), dict) and r["body"].get("page") == page
            and (host is None or r["host"] == host)]


def page_gets(path, host=APP_HOST):
    return [r for r in platform.requests(path, method="GET") if r["host"] == host]


class LauncherGuardTest(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        self.binary = e2e.shell_binary()
        platform.reset()

    def start_shell(self, away, times):
        platform.set_page(START_PATH, PANEL_HTML % {"report": REPORT_JS, "away": json.dumps(away),
                                                    "times": times}, host=APP_HOST)
        platform.set_page("/", LAUNCHER_HTML, host=APP_HOST)
        platform.set_page("/", LAUNCHER_HTML, host=OTHER_HOST)
        self.shell = e2e.start([self.binary], name="shell")
        self.addCleanup(self._stop_shell)

    def _stop_shell(self):
        outcome = getattr(self, "_outcome", None)
        if not getattr(outcome, "success", True):
            e2e.screenshot(self.id())
            print("shell stderr:\n" + self.shell.stderr_text()[-4000:])
        self.shell.stop()

    def wait_stayed(self, host, timeout=30.0):
        return platform.wait_report(lambda r: r["host"] == host and r["body"]["page"] == "launcher"
                                    and r["body"].get("stayed") is True, timeout)["body"]

    def test_launcher_page_goes_back_until_the_brake_holds(self):
        # The panel leaves for the launcher on every load: three bounces, then the window stays.
        self.start_shell(LAUNCHER, times=1000)
        stayed = self.wait_stayed(APP_HOST)
        time.sleep(0.5)

        panels = bodies("panel", APP_HOST)
        self.assertEqual([p["load"] for p in panels], [1, 2, 3, 4], panels)
        self.assertEqual([p["href"] for p in panels], [START_URL] * 4)
        first = panels[0]
        self.assertIsNone(first["bounce"])
        self.assertEqual((first["guard"], first["target"], first["panel"]), ("function", "", START_URL))

        # Each panel load after the first was sent from the launcher page, with the
        # brake counting one more bounce each time and a later time stamp.
        records = [json.loads(p["bounce"]) for p in panels[1:]]
        for p in panels[1:]:
            self.assertEqual(p["referrer"], LAUNCHER, p)
            self.assertEqual(list(json.loads(p["bounce"])), ["n", "t"], p["bounce"])
        self.assertEqual([r["n"] for r in records], [1, 2, 3])
        self.assertLessEqual(records[0]["t"], records[1]["t"])
        self.assertLessEqual(records[1]["t"], records[2]["t"])
        self.assertLess(records[2]["t"] - records[0]["t"], 15000)
        self.assertLess(abs(records[2]["t"] / 1000.0 - time.time()), 60)

        # The fourth launcher visit is left on "/", and the brake wrote nothing for it.
        self.assertEqual(stayed["href"], LAUNCHER)
        self.assertEqual(stayed["target"], START_URL, "the guard would still send it back")
        self.assertEqual(stayed["bounce"], panels[3]["bounce"])
        self.assertEqual(json.loads(stayed["bounce"])["n"], 3)
        self.assertEqual(len(bodies("panel", APP_HOST)), 4)
        self.assertEqual(len([b for b in bodies("launcher", APP_HOST) if b.get("stayed")]), 1)
        self.assertEqual(len(page_gets("/")), 4)
        self.assertEqual(len(page_gets(START_PATH)), 4)

    def test_page_on_another_host_is_left_alone(self):
        self.start_shell(OTHER_LAUNCHER, times=1)
        stayed = self.wait_stayed(OTHER_HOST)
        time.sleep(0.5)

        self.assertEqual(stayed["href"], OTHER_LAUNCHER)
        # Cut to the origin across hosts, so the referrer looks like the launcher entry page of the
        # app host; the other host is still not the guard's to judge.
        self.assertEqual(stayed["referrer"], LAUNCHER)
        # The guard ran there, knew the start address, and chose to do nothing.
        self.assertEqual((stayed["guard"], stayed["panel"], stayed["target"]), ("function", START_URL, ""))
        self.assertIsNone(stayed["bounce"])
        self.assertEqual(len(bodies("panel", APP_HOST)), 1)
        self.assertEqual(len(page_gets(START_PATH)), 1)
        self.assertEqual(page_gets("/"), [])
        self.assertEqual(len(page_gets("/", host=OTHER_HOST)), 1)


if __name__ == "__main__":
    unittest.main()
