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

PAGE = """<!doctype html><meta charset="utf-8"><title>permissions e2e</title>
<script>
function text(e) { return e && e.name ? e.name : String(e); }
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
async function notification() {
  try { return await Notification.requestPermission(); } catch (e) { return "threw " + text(e); }
}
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
        platform.set_page(PAGE_PATH, PAGE % {"app": e2e.APP_HOST, "other": e2e.OTHER_HOST})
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


if __name__ == "__main__":
    unittest.main()
