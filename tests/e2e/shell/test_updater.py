"""Self-updater end to end: a page on the app host downloads an installer through the three
update commands, sees one progress event per chunk, and installs it; the shell starts it and
ends 0.9 s later. Only the application's own page may do so. Runs inside
tests/e2e/harness/sandbox.py (X11)."""

import json
import os
import stat
import time
import unittest

import e2e
from e2e import APP_ORIGIN, platform

from driven_page import ShellTest, set_driver, settle, wait_page

PAGE_PATH = "/app/brenvale/e2e-updater"
REMOVED_PATH = "/e2e/updater-file-removed"
REFUSED = {"ok": False, "error": "update: not the application's own page"}

# The page's side: a tiny runner around the framework's command object. `call` resolves to
# {"ok": reply} or {"err": text}, so a failure is data the test can compare.
PAGE = """<!doctype html><meta charset="utf-8"><title>updater e2e</title>
<script>
const TEST = %(test)s;
function report(body) {
  return fetch("/__test/report", {method: "POST", headers: {"Content-Type": "application/json"},
                                  body: JSON.stringify(Object.assign({test: TEST, listen_error: listenError}, body))});
}
function bridge() {
  return new Promise((resolve, reject) => {
    const t0 = Date.now();
    (function poll() {
      if (window.__LOOM__ && window.__LOOM__.call) return resolve(window.__LOOM__);
      if (Date.now() - t0 > 10000) return reject(new Error("no command object"));
      setTimeout(poll, 20);
    })();
  });
}
function text(e) { return typeof e === "string" ? e : (e && e.message !== undefined ? e.message : String(e)); }
async function call(name, args) {
  try { return {ok: await window.__LOOM__.call(name, args || {})}; }
  catch (e) { return {err: text(e)}; }
}
const events = [];
let listenError = null;
function payloadOf(e) {
  let p = (e && typeof e === "object" && "payload" in e) ? e.payload : e;
  return typeof p === "string" ? JSON.parse(p) : p;
}
async function waitEvents(n, ms) {
  const t0 = Date.now();
  while (events.length < n && Date.now() - t0 < ms) await new Promise(r => setTimeout(r, 20));
}
function b64(s) { return btoa(s); }
window.addEventListener("load", async () => {
  try {
    const loom = await bridge();
    try { await loom.subscribe("talvo://update-progress", e => events.push(payloadOf(e))); }
    catch (e) { listenError = text(e); }
%(body)s
  } catch (e) { report({crash: text(e), stack: e && e.stack}); }
});
</script>"""


def installer_script(marker):
    return "#!/bin/sh\necho ran > '%s'\n" % marker


class Updater(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        self.shell = e2e.shell_binary()
        platform.reset()
        e2e.clear_standin_calls()
        self.download_dir = os.path.join(os.environ["TMPDIR"], "talvo-update")
        self.proc = None

    def tearDown(self):
        if self.proc is not None:
            self.proc.stop()

    def run_page(self, test, body, env=None):
        platform.set_page(PAGE_PATH, PAGE % {"test": json.dumps(test), "body": body})
        self.proc = e2e.start([self.shell, platform.url(PAGE_PATH)], env=env, name="shell-" + test)
        return platform.wait_report(lambda r: r["body"]["test"] == test, timeout=40)["body"]

    def assert_no_crash(self, report):
        self.assertNotIn("crash", report, report)
        self.assertIsNone(report["listen_error"], report)

    def test_appimage_download_progress_install_and_exit(self):
        marker = os.path.join(os.environ["TMPDIR"], "installer-ran")
        script = installer_script(marker)
        # Three chunks, each its own base64 text; the second wrapped with a line feed.
        pieces = [script[:5], script[5:17], script[17:]]
        body = """
    const pieces = %s;
    const begin = await call("talvo_update_begin", {filename: "C:\\\\dl\\\\Talvo Test 1.4.AppImage", total: %d});
    const chunks = [];
    for (let i = 0; i < pieces.length; i++) {
      let data = b64(pieces[i]);
      if (i === 1) data = data.slice(0, 4) + "\\n" + data.slice(4);
      chunks.push(await call("talvo_update_chunk", {data}));
    }
    await waitEvents(pieces.length, 5000);
    const seen = events.slice();
    const install = await call("talvo_update_install", {});
    report({begin, chunks, events: seen, install});
""" % (json.dumps(pieces), len(script))
        report = self.run_page("appimage", body)
        self.assert_no_crash(report)
        path = os.path.join(self.download_dir, "TalvoTest1.4.AppImage")
        self.assertEqual(report["begin"], {"ok": path})

        sizes = [len(pieces[0]), len(pieces[0]) + len(pieces[1]), len(script)]
        self.assertEqual(report["chunks"], [{"ok": n} for n in sizes])
        total = len(script)
        self.assertEqual(report["events"], [
            {"received": n, "total": total, "percent": int(n * 100 / total + 0.5)} for n in sizes])
        self.assertEqual(report["install"], {"ok": path})

        # The installer ran as an executable file with the bytes the page sent ...
        e2e.wait_for(lambda: os.path.exists(marker), 10, message="the installer's marker")
        ran_at = os.stat(marker).st_mtime
        with open(path) as f:
            self.assertEqual(f.read(), script)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755)
        self.assertEqual(stat.S_IMODE(os.lstat(self.download_dir).st_mode), 0o700)

        # ... and the shell ended with 0 about 0.9 s after starting it.
        code = self.proc.wait(10)
        ended_at = time.time()
        self.assertEqual(code, 0, self.proc.stderr_text()[-3000:])
        self.assertGreaterEqual(ended_at - ran_at, 0.8)
        self.assertLess(ended_at - ran_at, 3.0)

    def test_deb_goes_to_xdg_open_and_the_shell_still_ends(self):
        e2e.set_standin_behaviour("xdg-open", exit=3, sleep=5)  # whatever it does afterwards
        body = """
    const begin = await call("talvo_update_begin", {filename: "talvo_1.4_amd64.DEB"});
    const chunk = await call("talvo_update_chunk", {data: b64("!<arch>\\ndebian-binary")});
    await waitEvents(1, 5000);
    const install = await call("talvo_update_install", {});
    report({begin, chunk, events: events.slice(), install});
"""
        started = time.time()
        report = self.run_page("deb", body)
        self.assert_no_crash(report)
        path = os.path.join(self.download_dir, "talvo_1.4_amd64.DEB")
        self.assertEqual(report["begin"], {"ok": path})
        self.assertEqual(report["chunk"], {"ok": 21})
        self.assertEqual(report["events"], [{"received": 21, "total": 0, "percent": -1}])
        self.assertEqual(report["install"], {"ok": path})

        calls = e2e.wait_for(lambda: e2e.standin_calls("xdg-open"), 10, message="xdg-open")
        self.assertEqual([c["argv"] for c in calls], [[path]])
        self.assertGreater(calls[0]["time"], started)
        code = self.proc.wait(10)
        self.assertEqual(code, 0, self.proc.stderr_text()[-3000:])
        self.assertLess(time.time() - calls[0]["time"], 3.0)

    def test_error_texts_in_order_of_the_steps(self):
        body = """
    const r = {};
    r.chunk_first = await call("talvo_update_chunk", {data: "QQ"});
    r.install_first = await call("talvo_update_install", {});
    r.no_name = await call("talvo_update_begin", {filename: "dir/"});
    r.zip = await call("talvo_update_begin", {filename: "setup.zip"});
    r.dotdot = await call("talvo_update_begin", {filename: "..exe"});
    r.no_filename = await call("talvo_update_begin", {total: 3});
    r.negative = await call("talvo_update_begin", {filename: "a.deb", total: -1});
    r.fraction = await call("talvo_update_begin", {filename: "a.deb", total: 1.5});
    r.text_total = await call("talvo_update_begin", {filename: "a.deb", total: "3"});
    r.null_total = await call("talvo_update_begin", {filename: "a.deb", total: null});
    r.empty_install = await call("talvo_update_install", {});
    r.urlsafe = await call("talvo_update_chunk", {data: "QQ-_"});
    r.formfeed = await call("talvo_update_chunk", {data: "QQ\\f"});
    r.number_data = await call("talvo_update_chunk", {data: 7});
    r.after_bad = await call("talvo_update_chunk", {data: "QUJD"});
    r.begin_ten = await call("talvo_update_begin", {filename: "b.msi", total: 10});
    r.three = await call("talvo_update_chunk", {data: "QUJD"});
    r.mismatch = await call("talvo_update_install", {});
    report(r);
"""
        report = self.run_page("errors", body)
        self.assert_no_crash(report)
        self.assertEqual(report["chunk_first"], {"err": "no download in progress"})
        self.assertEqual(report["install_first"], {"err": "no download in progress"})
        self.assertEqual(report["no_name"], {"err": "bad installer name"})
        self.assertEqual(report["zip"], {"err": "unsupported installer kind"})
        self.assertEqual(report["dotdot"], {"err": "unsupported installer kind"})
        for key, arg in (("no_filename", "filename"), ("negative", "total"), ("fraction", "total"),
                         ("text_total", "total"), ("number_data", "data")):
            self.assertIn("err", report[key], key)
            self.assertIn(arg, report[key]["err"], key)
        self.assertEqual(report["null_total"], {"ok": os.path.join(self.download_dir, "a.deb")})
        self.assertEqual(report["empty_install"], {"err": "incomplete download"})
        self.assertEqual(report["urlsafe"], {"err": "bad base64"})
        self.assertEqual(report["formfeed"], {"err": "bad base64"})
        self.assertEqual(report["after_bad"], {"ok": 3})  # the bad chunks wrote nothing
        self.assertEqual(report["begin_ten"], {"ok": os.path.join(self.download_dir, "b.msi")})
        self.assertEqual(report["three"], {"ok": 3})
        self.assertEqual(report["mismatch"], {"err": "size mismatch"})
        with open(os.path.join(self.download_dir, "a.deb"), "rb") as f:
            self.assertEqual(f.read(), b"ABC")
        self.assertTrue(self.proc.running())  # no install succeeded, so nothing ends the shell

    def test_removed_file_between_chunks(self):
        body = """
    const r = {};
    r.begin = await call("talvo_update_begin", {filename: "gone.deb"});
    r.one = await call("talvo_update_chunk", {data: "QUJD"});
    await report({step: "remove", begin: r.begin});
    const t0 = Date.now();
    while (Date.now() - t0 < 10000) {
      const res = await fetch("%s", {cache: "no-store"});
      if (res.ok) break;
      await new Promise(res => setTimeout(res, 50));
    }
    r.two = await call("talvo_update_chunk", {data: "QUJD"});
    r.install = await call("talvo_update_install", {});
    report(Object.assign({step: "done"}, r));
""" % REMOVED_PATH
        platform.set_page(REMOVED_PATH, "not yet", status=404)
        platform.set_page(PAGE_PATH, PAGE % {"test": json.dumps("gone"), "body": body})
        self.proc = e2e.start([self.shell, platform.url(PAGE_PATH)], name="shell-gone")
        first = platform.wait_report(lambda r: r["body"]["test"] == "gone" and r["body"]["step"] == "remove", 40)
        os.remove(first["body"]["begin"]["ok"])
        platform.set_page(REMOVED_PATH, "removed")  # the page waits for this to appear
        report = platform.wait_report(lambda r: r["body"]["test"] == "gone" and r["body"]["step"] == "done", 20)
        report = report["body"]
        self.assertEqual(report["one"], {"ok": 3})
        self.assertEqual(report["two"], {"err": "No such file or directory"})
        self.assertEqual(report["install"], {"err": "incomplete download"})


class OnlyTheOwnPageUpdates(ShellTest):
    """The command tables let other platform hosts and other windows call the update commands;
    none of them may write or start an installer."""

    def setUp(self):
        super().setUp()
        self.download_dir = os.path.join(os.environ["TMPDIR"], "talvo-update")

    def assert_nothing_started(self):
        settle(1.5)  # an install would have started the installer and ended the shell by now
        self.assertEqual(e2e.standin_calls("xdg-open"), [])
        self.assertTrue(self.shell.running())

    def test_frame_of_a_platform_host_inside_the_panel(self):
        set_driver("/frame-driver", host=e2e.SUB_HOST)
        frame_url = "https://%s/frame-driver?k=frame" % e2e.SUB_HOST
        self.main.post("var f = document.createElement('iframe'); f.src = '%s';"
                       "document.body.appendChild(f); return true;" % frame_url)
        frame = wait_page("frame")
        self.assertEqual(frame.loaded["href"], frame_url)

        self.assertEqual(frame.call("talvo_update_begin", {"filename": "frame.deb"}), REFUSED)
        self.assertFalse(os.path.exists(os.path.join(self.download_dir, "frame.deb")))

        # The panel's own download: the frame can neither add to it nor start it.
        path = os.path.join(self.download_dir, "panel.deb")
        self.assertEqual(self.main.call("talvo_update_begin", {"filename": "panel.deb"}), {"ok": True, "value": path})
        self.assertEqual(frame.call("talvo_update_chunk", {"data": "QUJD"}), REFUSED)
        self.assertEqual(os.path.getsize(path), 0)
        self.assertEqual(self.main.call("talvo_update_chunk", {"data": "QUJD"}), {"ok": True, "value": 3})
        self.assertEqual(frame.call("talvo_update_install"), REFUSED)
        self.assert_nothing_started()

    def test_another_window_on_the_app_host(self):
        set_driver("/app/brenvale/side")
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/side?k=side", label="talvo-battle-side"))
        side = wait_page("side")

        self.assertEqual(side.call("talvo_update_begin", {"filename": "side.deb"}), REFUSED)
        self.assertFalse(os.path.exists(os.path.join(self.download_dir, "side.deb")))
        self.assertEqual(self.main.call("talvo_update_begin", {"filename": "panel.deb"})["ok"], True)
        self.assertEqual(side.call("talvo_update_chunk", {"data": "QUJD"}), REFUSED)
        self.assertEqual(self.main.call("talvo_update_chunk", {"data": "QUJD"}), {"ok": True, "value": 3})
        self.assertEqual(side.call("talvo_update_install"), REFUSED)
        self.assert_nothing_started()


if __name__ == "__main__":
    unittest.main()
