"""Permission policy of the main window end to end: location and camera/microphone are allowed
while the top-level page is on the app host and denied elsewhere; other requests (notifications)
are always denied. Runs inside tests/e2e/harness/sandbox.py (X11).

There is no location service in the sandbox, so an allowed location request fails with
POSITION_UNAVAILABLE (or times out) and a denied one with PERMISSION_DENIED (1). The engine only
raises a camera/microphone request when a matching device exists (else it answers
OverconstrainedError by itself), so the test starts a sound server with a null source as the
microphone: allowed gives a stream (or NotReadableError), denied gives NotAllowedError. The camera
has no device and is only checked not to be refused. "about:blank" cannot report back, so its
denial is left to the unit table."""

import os
import shutil
import subprocess
import time
import unittest

import e2e
from e2e import platform

PAGE_PATH = "/app/brenvale/e2e-permissions"

HELPERS = """function text(e) { return e && e.name ? e.name : String(e); }
function geolocation() {
  return new Promise(resolve => {
    const done = v => resolve(v);
    setTimeout(() => done("no answer"), 8000);
    try {
      navigator.geolocation.getCurrentPosition(() => done("position"),
                                               err => done("code " + err.code), {timeout: 6000});
    } catch (e) { done("threw " + text(e)); }
  });
}
async function media(constraints) {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    stream.getTracks().forEach(t => t.stop());
    return "stream";
  } catch (e) { return text(e); }
}
function report(r) {
  return fetch("/__test/report", {method: "POST", headers: {"Content-Type": "application/json"},
                                  body: JSON.stringify(r)});
}
async function notification() {
  try { return await Notification.requestPermission(); } catch (e) { return "threw " + text(e); }
}"""

PAGE = """<!doctype html><meta charset="utf-8"><title>permissions e2e</title>
<script>
%(helpers)s
window.addEventListener("load", async () => {
  const r = {host: location.host};
  r.geolocation = await geolocation();
  r.camera = await media({video: true});
  r.microphone = await media({audio: true});
  r.notification = await notification();
  await fetch("/__test/report", {method: "POST", headers: {"Content-Type": "application/json"},
                                 body: JSON.stringify(r)});
  if (location.host === "%(app)s") location.href = "https://%(other)s" + location.pathname;
});
</script>"""

DENIED_MEDIA = "NotAllowedError"

# A page of a foreign host that sends the window, through a redirect, to an app-host address that
# never answers, and asks for location and the microphone while that load is pending: the request
# comes from the foreign page on screen, whatever the web view names as its address by then.
SETTLED_PATH = "/e2e-settled"
PENDING_PATH = "/e2e-pending"
REDIRECT_PATH = "/e2e-redirect-to-app"
SLOW_PATH = "/app/brenvale/e2e-never-answers"

# The engine remembers a refusal for the rest of a document's life, so each question is asked
# by a document of its own: one with no load pending first, then one that asks while its load is.
SETTLED_PAGE = """<!doctype html><meta charset="utf-8"><title>settled e2e</title>
<script>
%(helpers)s
window.addEventListener("load", async () => {
  const r = {host: location.host, stage: "settled"};
  r.geolocation = await geolocation();
  r.microphone = await media({audio: true});
  await report(r);
  location.href = "%(pending)s";
});
</script>"""

PENDING_PAGE = """<!doctype html><meta charset="utf-8"><title>pending load e2e</title>
<script>
%(helpers)s
window.addEventListener("load", async () => {
  location.href = "%(redirect)s";
  // Time for the redirect to come back; fetch() answers are not delivered to a page whose
  // navigation is pending, so the report goes as a beacon.
  await new Promise(done => setTimeout(done, 1500));
  const p = {host: location.host, stage: "pending"};
  p.geolocation = await geolocation();
  p.microphone = await media({audio: true});
  navigator.sendBeacon("/__test/report", JSON.stringify(p));
});
</script>"""


def start_sound_server():
    """A sound server with one null source in the sandbox, or None (with the reason) without one."""
    if not shutil.which("pulseaudio") or not shutil.which("pactl"):
        return None, "pulseaudio is not installed"
    proc = e2e.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                      "--use-pid-file=no", "--load=module-native-protocol-unix",
                      "--load=module-null-source source_name=e2e_microphone"], name="pulseaudio")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        res = subprocess.run(["pactl", "list", "short", "sources"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        if res.returncode == 0 and b"e2e_microphone" in res.stdout:
            return proc, None
        time.sleep(0.1)
    proc.stop()
    return None, "the sound server did not come up"


class PermissionPolicy(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        self.shell = e2e.shell_binary()
        platform.reset()
        self.sound, self.no_sound = start_sound_server()
        if self.sound is not None:
            self.addCleanup(self.sound.stop)

    def test_allowed_on_the_app_host_denied_after_leaving_it(self):
        platform.set_page(PAGE_PATH, PAGE % {"helpers": HELPERS, "app": e2e.APP_HOST, "other": e2e.OTHER_HOST})
        with e2e.start([self.shell, platform.url(PAGE_PATH)], name="shell-permissions"):
            on_app = platform.wait_report(lambda r: r["body"]["host"] == e2e.APP_HOST, 60)["body"]
            on_other = platform.wait_report(lambda r: r["body"]["host"] == e2e.OTHER_HOST, 60)["body"]

        self.assertNotEqual(on_app["geolocation"], "code 1", on_app)
        self.assertNotEqual(on_app["camera"], DENIED_MEDIA, on_app)
        self.assertEqual(on_app["notification"], "denied", on_app)
        self.assertEqual(on_other["geolocation"], "code 1", on_other)
        self.assertEqual(on_other["notification"], "denied", on_other)

        if self.sound is None:
            self.skipTest("microphone half not checked: " + self.no_sound)
        self.assertIn(on_app["microphone"], ("stream", "NotReadableError"), on_app)
        self.assertEqual(on_other["microphone"], DENIED_MEDIA, on_other)


    def test_a_pending_load_to_the_app_host_lends_no_permission(self):
        start = "/app/brenvale/e2e-to-foreign"
        platform.set_page(start, '<!doctype html><script>location.href = "%s";</script>'
                          % platform.url(SETTLED_PATH, host=e2e.FOREIGN_HOST))
        platform.set_page(SETTLED_PATH, SETTLED_PAGE % {"helpers": HELPERS, "pending": PENDING_PATH},
                          host=e2e.FOREIGN_HOST)
        platform.set_page(PENDING_PATH, PENDING_PAGE % {"helpers": HELPERS, "redirect": REDIRECT_PATH},
                          host=e2e.FOREIGN_HOST)
        platform.set_page(REDIRECT_PATH, "", host=e2e.FOREIGN_HOST, status=302,
                          headers={"Location": platform.url(SLOW_PATH)})
        platform.set_fault(SLOW_PATH, {"mode": "no-head"})
        with e2e.start([self.shell, platform.url(start)], name="shell-permissions-pending"):
            settled = platform.wait_report(lambda r: r["body"]["stage"] == "settled", 60)["body"]
            pending = platform.wait_report(lambda r: r["body"]["stage"] == "pending", 60)["body"]

        self.assertEqual(settled["host"], e2e.FOREIGN_HOST, settled)
        self.assertEqual(settled["geolocation"], "code 1", settled)
        self.assertTrue(platform.requests(path=SLOW_PATH, host=e2e.APP_HOST),
                        "the redirected load never reached the app host")
        self.assertEqual(pending["host"], e2e.FOREIGN_HOST, pending)
        self.assertEqual(pending["geolocation"], "code 1", pending)
        if self.sound is None:
            self.skipTest("microphone half not checked: " + self.no_sound)
        self.assertEqual(settled["microphone"], DENIED_MEDIA, settled)
        # The engine does not pass a media request on while the load is pending (it fails it by
        # itself); either way no stream may come of it.
        self.assertNotIn(pending["microphone"], ("stream", "NotReadableError"), pending)


if __name__ == "__main__":
    unittest.main()
