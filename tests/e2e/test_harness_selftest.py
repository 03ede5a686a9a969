"""Self-test of the e2e sandbox: trust, hosts, the fake platform and its faults, the secret
store, the X screen and the stand-ins. Runs inside tests/e2e/harness/sandbox.py."""

import json
import os
import re
import socket
import ssl
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
import urllib.error
import urllib.request

import e2e
from e2e import platform

HARNESS = os.path.dirname(os.path.abspath(e2e.__file__))
SANDBOX = os.path.join(HARNESS, "sandbox.py")
APP = e2e.APP_ORIGIN


def curl(*args, timeout=30):
    res = subprocess.run(["curl", "-sS", *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=timeout)
    return res.returncode, res.stdout.decode(errors="replace"), res.stderr.decode(errors="replace")


def curl_status(url, *args):
    """(curl exit code, HTTP status, body) of one request."""
    rc, out, err = curl("-o", "-", "-w", "\n%{http_code}", *args, url)
    body, _, code = out.rpartition("\n")
    return rc, int(code or 0), body, err


def post(path, *args, host=e2e.APP_HOST):
    return curl_status("https://%s%s" % (host, path), "-X", "POST", "-H", "Content-Type: application/json",
                       "-d", "{}", *args)


class SandboxBasics(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()

    def test_environment_points_into_the_sandbox(self):
        tmp = os.environ["E2E_SANDBOX_TMP"]
        for var in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"):
            self.assertTrue(os.environ[var].startswith(tmp + "/"), var)
            self.assertTrue(os.path.isdir(os.environ[var]), var)
        self.assertEqual(stat.S_IMODE(os.stat(os.environ["XDG_RUNTIME_DIR"]).st_mode), 0o700)
        self.assertEqual(os.environ["E2E_PLATFORM_URL"], APP)
        self.assertTrue(os.path.isdir(os.environ["E2E_ARTIFACTS"]))
        self.assertFalse(os.environ["E2E_ARTIFACTS"].startswith(tmp))
        self.assertEqual(os.environ["PATH"].split(":")[0], os.environ["E2E_STANDINS_BIN"])
        for var in ("WEBKIT_DISABLE_DMABUF_RENDERER", "http_proxy", "https_proxy", "SSL_CERT_FILE"):
            self.assertNotIn(var, os.environ)
        self.assertTrue(os.environ.get("DBUS_SESSION_BUS_ADDRESS"))

    def test_tmp_is_private_and_empty_but_for_the_sandbox(self):
        # Paths of the caller below /tmp (artifacts, a build tree) come back as bind mounts.
        with open("/proc/self/mountinfo") as f:
            mounts = [line.split()[4] for line in f]
        self.assertIn("/tmp", mounts)
        kept = {m.split("/")[2] for m in mounts if m.startswith("/tmp/")}
        own = {"talvo-e2e-sandbox", ".X11-unix", ".ICE-unix"}
        for name in os.listdir("/tmp"):
            if name in own or name in kept or name.startswith(("dbus-", ".X")):
                continue
            self.fail("unexpected entry in the private /tmp: %s" % name)

    def test_hosts_resolve_to_loopback_and_nothing_else_is_reachable(self):
        for host in (e2e.APP_HOST, e2e.OTHER_HOST, e2e.SUB_HOST, e2e.PLATFORM_DOMAIN, e2e.FOREIGN_HOST,
                     e2e.NOCERT_HOST):
            infos = socket.getaddrinfo(host, 443, socket.AF_UNSPEC, socket.SOCK_STREAM, 0, socket.AI_ADDRCONFIG)
            self.assertEqual({i[4][0] for i in infos}, {"127.0.0.1"}, host)
        with self.assertRaises(OSError):
            socket.create_connection(("192.0.2.1", 443), timeout=2)

    def test_exit_status_and_setup_failures_of_a_nested_sandbox(self):
        def sandbox(*args, timeout=60):
            return subprocess.run([sys.executable, SANDBOX, *args], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        started = time.monotonic()
        # a background child must not keep the sandbox alive
        res = sandbox("--no-platform", "--", "sh", "-c", "sleep 300 & exit 7")
        self.assertEqual(res.returncode, 7, res.stderr)
        self.assertLess(time.monotonic() - started, 20)
        res = sandbox("--no-platform", "--", "sh", "-c", "kill -TERM $$")
        self.assertEqual(res.returncode, 128 + 15, res.stderr)
        res = sandbox("--no-platform", "--", "/nonexistent/program")
        self.assertNotEqual(res.returncode, 0)
        res = sandbox("--no-platform")
        self.assertNotEqual(res.returncode, 0)
        self.assertIn(b"usage", res.stderr)


class Trust(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()

    def test_certificate_is_trusted_with_verification_on(self):
        rc, code, body, err = post("/api/auth/refresh")
        self.assertEqual((rc, code), (0, 200), err)
        reply = json.loads(body)
        self.assertRegex(reply["token"], r"^acc-[A-Za-z0-9]{16}$")
        self.assertRegex(reply["refreshToken"], r"^rt-[A-Za-z0-9]{32}$")
        for host in (e2e.OTHER_HOST, e2e.SUB_HOST, e2e.PLATFORM_DOMAIN, e2e.FOREIGN_HOST):
            rc, code, _, err = curl_status("https://%s/" % host)
            self.assertEqual((rc, code), (0, 200), host + ": " + err)

    def test_name_outside_the_certificate_fails_verification(self):
        rc, _, _, err = curl_status("https://%s/" % e2e.NOCERT_HOST)
        self.assertEqual(rc, 60, err)  # peer certificate cannot be authenticated
        ctx = ssl.create_default_context()
        with self.assertRaises(urllib.error.URLError) as caught:
            urllib.request.urlopen("https://%s/" % e2e.NOCERT_HOST, context=ctx, timeout=5)
        self.assertIsInstance(caught.exception.reason, ssl.SSLCertVerificationError)

    def test_plain_http_on_the_app_host(self):
        url = "http://%s/some/page?x=1" % e2e.APP_HOST
        rc, code, body, err = curl_status(url)
        self.assertEqual((rc, code), (0, 200), err)
        self.assertIn("<title>%s</title>" % url, body)
        self.assertEqual(platform.requests("/some/page")[-1]["scheme"], "http")


class FakePlatform(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        platform.reset()

    def tearDown(self):
        platform.reset()

    def test_sign_on_defaults(self):
        rc, code, body, _ = post("/api/sso/ticket")
        self.assertEqual(code, 401)
        rc, code, body, _ = post("/api/sso/ticket", "-H", "Authorization: Bearer acc-x")
        self.assertEqual(code, 200)
        self.assertRegex(json.loads(body)["ticket"], r"^tk-[A-Za-z0-9]{24}$")
        rc, code, body, _ = post("/api/sso/client-session")
        reply = json.loads(body)
        self.assertEqual(reply["user"], {"id": "user-1"})
        self.assertTrue(reply["token"].startswith("acc-"))
        self.assertRegex(reply["refreshToken"], r"^rt-[A-Za-z0-9]{32}$")
        rc, code, body, _ = post("/api/auth/logout")
        self.assertEqual((code, json.loads(body)), (200, {}))

    def test_handoff_address_sets_the_session_cookie_and_redirects(self):
        rc, out, err = curl("-D", "-", "-o", "/dev/null",
                            APP + "/api/sso/session?ticket=tk-abc&next=%2Fapp%2Fbrenvale%3Fstandalone%3D1")
        self.assertEqual(rc, 0, err)
        self.assertIn("HTTP/1.1 302", out)
        self.assertIn("Location: %s/app/brenvale?standalone=1" % APP, out)
        self.assertIn("Set-Cookie: platform_session=tk-abc; Path=/; Secure; HttpOnly", out)

    def test_requests_are_recorded_but_control_calls_are_not(self):
        curl("-X", "POST", "-H", "X-Mixed-Case: Yes", "-H", "Content-Type: application/json",
             "-d", '{"refreshToken":"rt-1"}', APP + "/api/auth/refresh?a=b")
        platform.reports()
        (rec,) = platform.requests()
        self.assertEqual(rec["method"], "POST")
        self.assertEqual(rec["scheme"], "https")
        self.assertEqual(rec["host"], e2e.APP_HOST)
        self.assertEqual(rec["path"], "/api/auth/refresh")
        self.assertEqual(rec["query"], "a=b")
        self.assertEqual(rec["headers"]["X-Mixed-Case"], "Yes")
        self.assertEqual(json.loads(rec["body"]), {"refreshToken": "rt-1"})
        self.assertIsNone(rec["fault"])
        platform.clear_requests()
        self.assertEqual(platform.requests(), [])

    def test_status_and_body_faults(self):
        cases = [
            ({"status": 401}, 401, "{}"),
            ({"status": 403, "body": "nope"}, 403, "nope"),
            ({"status": 502}, 502, "{}"),
            ({"status": 200, "raw": "OK"}, 200, "OK"),
            ({"status": 200, "raw": ""}, 200, ""),
            ({"status": 200, "json": {"ticket": "short"}}, 200, '{"ticket": "short"}'),
            ({"status": 204}, 204, ""),
        ]
        for fault, want_code, want_body in cases:
            with self.subTest(fault=fault):
                platform.set_fault("/api/sso/ticket", fault)
                rc, code, body, err = post("/api/sso/ticket", "-H", "Authorization: Bearer x")
                self.assertEqual((rc, code, body), (0, want_code, want_body), err)
        self.assertEqual(platform.requests("/api/sso/ticket")[-1]["fault"], {"status": 204})
        platform.clear_faults()
        self.assertEqual(post("/api/sso/ticket", "-H", "Authorization: Bearer x")[1], 200)

    def test_once_applies_to_the_next_request_only(self):
        platform.set_fault("/api/auth/refresh", {"status": 500, "once": True})
        self.assertEqual(post("/api/auth/refresh")[1], 500)
        self.assertEqual(post("/api/auth/refresh")[1], 200)

    def test_no_head_holds_the_connection_without_blocking_others(self):
        platform.set_fault("/api/auth/refresh", {"mode": "no-head"})
        started = time.monotonic()
        hung = subprocess.Popen(["curl", "-sS", "--max-time", "2", "-X", "POST", "-d", "{}",
                                 APP + "/api/auth/refresh"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(0.3)
        t = time.monotonic()
        self.assertEqual(post("/api/sso/client-session")[1], 200)
        self.assertLess(time.monotonic() - t, 1.5)
        _, err = hung.communicate(timeout=10)
        self.assertEqual(hung.returncode, 28, err)  # timed out, nothing received
        self.assertGreaterEqual(time.monotonic() - started, 1.9)
        self.assertIn(b"0 bytes received", err)

    def test_stall_body_sends_the_head_then_stalls(self):
        platform.set_fault("/api/auth/refresh", {"mode": "stall-body"})
        rc, out, err = curl("--max-time", "2", "-D", "-", "-o", "/dev/null", "-X", "POST", "-d", "{}",
                            APP + "/api/auth/refresh")
        self.assertEqual(rc, 28, err)
        self.assertIn("HTTP/1.1 200", out)
        self.assertIn("Content-Length: 100", out)
        self.assertRegex(err, r"with \d+ out of 100 bytes received")

    def test_drop_closes_without_a_reply(self):
        platform.set_fault("/api/auth/logout", {"mode": "drop"})
        for url in (APP + "/api/auth/logout", "http://%s/api/auth/logout" % e2e.APP_HOST):
            rc, code, _, err = curl_status(url, "-X", "POST", "-d", "{}")
            self.assertIn(rc, (52, 56), err)  # empty reply / connection closed
            self.assertEqual(code, 0)

    def test_pages_reports_and_cors(self):
        # default page for the panel path, generic page elsewhere
        rc, code, body, _ = curl_status(APP + "/app/brenvale?standalone=1")
        self.assertIn("__TV_PANEL_URL", body)
        rc, out, _ = curl("-D", "-", "-o", "/dev/null", APP + "/elsewhere")
        self.assertIn("Cache-Control: no-store", out)
        # a page set for one host, another for all hosts
        platform.set_page("/app/brenvale", "<p>www only</p>", host=e2e.OTHER_HOST,
                          headers={"X-Test": "1"})
        platform.set_page("/app/brenvale", "<p>everywhere</p>")
        self.assertEqual(curl_status("https://%s/app/brenvale?q" % e2e.OTHER_HOST)[2], "<p>www only</p>")
        self.assertEqual(curl_status(APP + "/app/brenvale")[2], "<p>everywhere</p>")
        platform.reset_pages()
        self.assertIn("__TV_PANEL_URL", curl_status(APP + "/app/brenvale")[2])
        # a cross-origin report needs a preflight
        rc, out, _ = curl("-D", "-", "-o", "/dev/null", "-X", "OPTIONS", "-H", "Origin: https://evil.example",
                          "-H", "Access-Control-Request-Method: POST", APP + "/__test/report")
        self.assertIn("Access-Control-Allow-Origin: *", out)
        self.assertIn("Access-Control-Allow-Headers: *", out)
        curl("-X", "POST", "-H", "Origin: https://evil.example", "-d", '{"seen": 42}', APP + "/__test/report")
        curl("-X", "POST", "-d", "not json", "https://%s/__test/report" % e2e.SUB_HOST)
        report = platform.wait_report(lambda r: r["body"]["seen"] == 42, timeout=5)
        self.assertEqual((report["host"], report["origin"]), (e2e.APP_HOST, "https://evil.example"))
        self.assertEqual(platform.wait_report(lambda r: r["host"] == e2e.SUB_HOST)["body"], "not json")
        with self.assertRaisesRegex(AssertionError, "arrived"):
            platform.wait_report(lambda r: r["body"] == "never", timeout=0.3)

    def test_cookies_can_be_set_and_echoed(self):
        with tempfile.NamedTemporaryFile() as jar:
            curl("-c", jar.name, "-b", jar.name, APP + "/__test/cookie-set?a=1&b=two")
            rc, out, _ = curl("-b", jar.name, APP + "/__test/cookies")
        self.assertEqual(json.loads(out)["cookies"], {"a": "1", "b": "two"})


class SecretStore(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        if not os.environ.get("E2E_KEYRING_PASSWORD"):
            self.skipTest("sandbox started without --keyring")

    def test_default_alias_resolves_to_a_collection(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                              "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias",
                              "string:default"], stdout=subprocess.PIPE, check=True).stdout.decode()
        self.assertIn("/org/freedesktop/secrets/collection/", out)

    def test_secret_tool_round_trip(self):
        attrs = {"service": "e2e-selftest", "account": "a"}
        self.assertIsNone(e2e.secret_tool_lookup(attrs))
        e2e.secret_tool_store(attrs, '{"v":1,"token":"ü"}', label="self-test item")
        self.assertEqual(e2e.secret_tool_lookup(attrs), '{"v":1,"token":"ü"}')
        self.assertEqual(e2e.secret_tool_search(attrs)[0]["label"], "self-test item")
        e2e.secret_tool_clear(attrs)
        self.assertIsNone(e2e.secret_tool_lookup(attrs))

    def test_python_keyring_and_secret_tool_see_the_same_item(self):
        e2e.keyring_set("e2e-sibling", "bob", "pw-1")
        self.assertEqual(e2e.secret_tool_lookup({"service": "e2e-sibling", "username": "bob"}), "pw-1")
        self.assertEqual(e2e.keyring_get("e2e-sibling", "bob"), "pw-1")
        e2e.keyring_delete("e2e-sibling", "bob")
        self.assertIsNone(e2e.keyring_get("e2e-sibling", "bob"))


class StandIns(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        e2e.clear_standin_calls()

    def tearDown(self):
        e2e.restore_standin("spd-say")
        e2e.set_standin_behaviour("spd-say")

    def test_calls_are_recorded_and_behaviour_can_change(self):
        which = subprocess.run(["which", "spd-say"], stdout=subprocess.PIPE).stdout.decode().strip()
        self.assertEqual(which, os.path.join(os.environ["E2E_STANDINS_BIN"], "spd-say"))
        self.assertEqual(subprocess.run(["spd-say", "-C"]).returncode, 0)
        subprocess.run(["xdg-open", "/tmp/some file.deb"])
        e2e.set_standin_behaviour("spd-say", exit=3, stdout="hi")
        res = subprocess.run(["spd-say", "-r", "10", "-l", "fa", "سلام"], stdout=subprocess.PIPE)
        self.assertEqual((res.returncode, res.stdout), (3, b"hi"))
        calls = e2e.standin_calls()
        self.assertEqual([(c["prog"], c["argv"]) for c in calls],
                         [("spd-say", ["-C"]), ("xdg-open", ["/tmp/some file.deb"]),
                          ("spd-say", ["-r", "10", "-l", "fa", "سلام"])])
        self.assertEqual(len(e2e.standin_calls("xdg-open")), 1)
        self.assertLessEqual(calls[0]["time"], time.time())

    def test_a_removed_stand_in_is_missing(self):
        e2e.remove_standin("spd-say")
        which = subprocess.run(["which", "spd-say"], stdout=subprocess.PIPE)
        self.assertNotEqual(which.returncode, 0)
        e2e.restore_standin("spd-say")
        self.assertEqual(subprocess.run(["which", "spd-say"], stdout=subprocess.DEVNULL).returncode, 0)


GTK_WINDOW = textwrap.dedent("""\
    import sys, gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk, GLib
    w = Gtk.Window(title=sys.argv[1])
    w.set_default_size(640, 400)
    w.add(Gtk.Label(label="e2e"))
    if sys.argv[2] == "max":
        w.maximize()
    w.connect("destroy", Gtk.main_quit)
    w.show_all()
    GLib.timeout_add_seconds(60, Gtk.main_quit)
    Gtk.main()
""")


class Screen(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        if not os.environ.get("DISPLAY"):
            self.skipTest("sandbox started without --x11")
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.stop()

    def spawn(self, cmd, **kw):
        p = e2e.start(cmd, **kw)
        self.procs.append(p)
        return p

    def test_empty_screen_is_blank_and_a_drawn_one_is_not(self):
        e2e.wait_for(lambda: not e2e.x_windows(), 10, message="no windows")
        self.assertIsNone(e2e.screenshot("selftest-empty", timeout=0.3, warn=False))
        clock = self.spawn(["xclock", "-geometry", "300x300+50+50", "-update", "1"])
        win = e2e.find_window("^xclock$")
        self.assertEqual((win["width"], win["height"]), (300, 300))
        self.assertEqual(win["class"], ["xclock", "XClock"])
        path = e2e.screenshot("selftest-xclock")
        self.assertIsNotNone(path)
        self.assertTrue(path.startswith(os.environ["E2E_ARTIFACTS"]))
        self.assertGreater(os.path.getsize(path), 1000)
        self.assertTrue(clock.running())

    def test_window_titles_and_window_manager_state(self):
        try:
            import gi  # noqa: F401
        except ImportError:
            self.skipTest("python3-gi is not installed")
        title = "برنوال · e2e"
        script = os.path.join(os.environ["E2E_SANDBOX_TMP"], "gtk_window.py")
        with open(script, "w") as f:
            f.write(GTK_WINDOW)
        self.spawn([sys.executable, script, title, "max"])
        win = e2e.find_window("^برنوال")
        self.assertEqual(win["title"], title)
        if not os.environ.get("E2E_WM"):
            return
        state = e2e.wait_for(lambda: (lambda s: s if s["maximized"] else None)(e2e.wm_state(win)), 10,
                             message="maximised")
        self.assertTrue(state["focused"])
        self.assertFalse(state["fullscreen"])
        self.assertEqual(len(state["frame_extents"]), 4)


WEBVIEW = textwrap.dedent("""\
    import json, os, sys
    # what the shell does for itself under Xvfb
    os.environ.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
    os.environ.setdefault("WEBKIT_DISABLE_COMPOSITING_MODE", "1")
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import Gtk, WebKit2
    url, panel = sys.argv[1], sys.argv[2]
    win = Gtk.Window(title="e2e webview")
    win.set_default_size(1280, 800)
    ucm = WebKit2.UserContentManager()
    ucm.add_script(WebKit2.UserScript(
        "window.__TV_PANEL_URL=%s;window.__TV_BOOT_LANG='en';window.__TALVO_DESKTOP__=true;" % json.dumps(panel),
        WebKit2.UserContentInjectedFrames.TOP_FRAME, WebKit2.UserScriptInjectionTime.START, None, None))
    view = WebKit2.WebView.new_with_user_content_manager(ucm)
    def say(*words):
        print(*words, flush=True)
        return False
    view.connect("load-failed-with-tls-errors", lambda v, uri, cert, errors: say("tls-error", uri, int(errors)))
    view.connect("load-failed", lambda v, ev, uri, err: say("load-failed", uri, err.message))
    view.connect("load-changed", lambda v, ev: ev == WebKit2.LoadEvent.FINISHED and say("finished", v.get_uri()))
    win.connect("destroy", Gtk.main_quit)
    win.add(view)
    win.maximize()
    win.show_all()
    view.load_uri(url)
    Gtk.main()
""")


class WebEngine(unittest.TestCase):
    """The web engine trusts the throwaway CA through the system bundle alone, and still refuses
    a name outside the certificate."""

    def setUp(self):
        e2e.require_sandbox()
        if not os.environ.get("DISPLAY"):
            self.skipTest("sandbox started without --x11")
        try:
            import gi
            gi.require_version("WebKit2", "4.1")
        except (ImportError, ValueError):
            self.skipTest("WebKit2 4.1 introspection data is not installed")
        self.script = os.path.join(os.environ["E2E_SANDBOX_TMP"], "webview.py")
        with open(self.script, "w") as f:
            f.write(WEBVIEW)
        platform.reset()
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.stop()

    def view(self, url):
        p = e2e.start([sys.executable, self.script, url, e2e.START_URL], name="webview")
        self.procs.append(p)
        return p

    def test_default_page_loads_over_verified_tls_and_reports(self):
        p = self.view(e2e.START_URL)
        p.wait_stdout("^finished " + re.escape(APP + "/app/brenvale"), timeout=30)
        report = platform.wait_report(lambda r: r["body"]["page"] == "default")
        body = report["body"]
        self.assertEqual(body["href"], e2e.START_URL)
        self.assertEqual((body["panelUrl"], body["bootLang"], body["desktop"]), (e2e.START_URL, "en", True))
        self.assertIs(body["signedIn"], False)
        self.assertEqual(report["origin"], e2e.APP_ORIGIN)
        self.assertIsNotNone(e2e.screenshot("selftest-webview-default-page", settle=1.0))

    def test_handoff_signs_the_page_in(self):
        p = self.view(e2e.APP_ORIGIN + "/api/sso/session?ticket=tk-selftest-0123456789&next=%2Fapp%2Fbrenvale")
        p.wait_stdout("^finished " + re.escape(APP + "/app/brenvale") + "$", timeout=30)
        report = platform.wait_report(lambda r: r["body"]["page"] == "default")
        self.assertEqual(report["body"]["sessionTicket"], "tk-selftest-0123456789")

    def test_name_outside_the_certificate_is_refused(self):
        p = self.view("https://%s/app/brenvale" % e2e.NOCERT_HOST)
        p.wait_stdout("^tls-error " + re.escape("https://%s/" % e2e.NOCERT_HOST), timeout=30)
        self.assertEqual(platform.requests(host=e2e.NOCERT_HOST), [])


class Processes(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()

    def test_start_reads_stderr_while_running_and_stops(self):
        p = e2e.start([sys.executable, "-u", "-c",
                       "import sys,time\nprint('out line')\nsys.stderr.write('ready 42\\n')\n"
                       "sys.stderr.flush()\ntime.sleep(60)"], env={"FOO": "bar"})
        m = p.wait_stderr(r"ready (\d+)", timeout=10)
        self.assertEqual(m.group(1), "42")
        self.assertEqual(p.stdout_lines(), ["out line"])
        self.assertTrue(p.running())
        self.assertEqual(p.stop(), -15)
        q = e2e.start(["sh", "-c", "echo $FOO >&2; exit 3"], env={"FOO": "bar"})
        self.assertEqual(q.wait(10), 3)
        self.assertEqual(q.stderr_lines(), ["bar"])
        with self.assertRaisesRegex(AssertionError, "no stderr line"):
            q.wait_stderr("never", timeout=1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
