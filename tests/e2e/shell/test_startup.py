"""Start-up and the main window, seen from outside: the window manager, the X screen, the
page globals the panel finds, the log line, and what the web engine's process inherits."""

import re
import time
import unittest

from e2e import (APP_HOST, OTHER_HOST, START_URL, find_window, platform, require_sandbox,
                 screenshot, shell_binary, start, wait_for, wm_state, x_windows)
from proc_tree import descendants

PERSIAN_TITLE = "\u06a9\u0627\u0648\u0646\u0633\u062a\u0648\u0631"
ENGLISH_TITLE = "Kavenstor \u2014 phone, tablet, watch, earbuds"


def environ_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        pairs = [e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e]
    return {k.decode(errors="replace"): v.decode(errors="replace") for k, v in pairs}


def cmdline_of(pid):
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        return f.read().decode(errors="replace")


class StartupTest(unittest.TestCase):
    def setUp(self):
        require_sandbox()
        self.shell = shell_binary()
        platform.reset()

    def launch(self, *args, env=None):
        # A fixed locale unless a test says otherwise; the shared sign-in off so that the first
        # load is the start address whatever the secret store holds.
        full = {"LC_ALL": None, "LC_MESSAGES": None, "LANGUAGE": None, "LANG": "en_US.UTF-8",
                "TALVO_SHARED_SIGNIN": "0"}
        full.update(env or {})
        proc = start([self.shell, *args], env=full, name="talvo-brenvale")
        self.addCleanup(proc.stop)
        return proc

    def panel_report(self, timeout=40):
        report = platform.wait_report(lambda r: r["body"]["page"] == "default", timeout)
        return report["body"]

    def test_persian_locale_opens_maximised_on_the_start_address(self):
        proc = self.launch(env={"LANG": "fa_IR.UTF-8"})
        body = self.panel_report()
        self.assertEqual(body["href"], START_URL)
        self.assertEqual(body["panelUrl"], START_URL)
        self.assertEqual(body["bootLang"], "fa")
        self.assertIs(body["desktop"], True)

        win = find_window("^" + re.escape(PERSIAN_TITLE) + "$", timeout=20)
        self.assertEqual(win["pid"], proc.pid)
        wait_for(lambda: wm_state(win)["maximized"], 10, message="window maximised")
        state = wm_state(win)
        self.assertTrue(state["focused"], state)
        self.assertFalse(state["fullscreen"], state)
        # Maximised on the sandbox's screen: far larger than the 1280x800 restored size would
        # place at the origin, and not the framework's default size.
        info = wait_for(lambda: (lambda w: w if w and w["width"] > 1280 else None)(
            next((w for w in x_windows() if w["id"] == win["id"]), None)), 10, message="maximised size")
        self.assertGreater(info["height"], 800)
        screenshot("startup-persian", settle=1.0)

    def test_english_locale_title_and_boot_language(self):
        self.launch(env={"LANG": "en_US.UTF-8", "LANGUAGE": "en"})
        body = self.panel_report()
        self.assertEqual(body["bootLang"], "en")
        find_window("^" + re.escape(ENGLISH_TITLE) + "$", timeout=20)
        screenshot("startup-english", settle=1.0)

    def test_language_list_and_lc_all_choose_title_and_boot_language_separately(self):
        # LANGUAGE picks the title; the boot language only looks at LC_ALL, LC_MESSAGES, LANG.
        self.launch(env={"LC_ALL": "C.UTF-8", "LANG": "de_DE.UTF-8", "LANGUAGE": "fa"})
        body = self.panel_report()
        self.assertEqual(body["bootLang"], "de")
        find_window("^" + re.escape(ENGLISH_TITLE) + "$", timeout=20)

    def test_first_argument_on_the_app_host_is_kept_as_typed(self):
        # A raw double quote and backslash: the engine loads the parser's form, while the page
        # global holds exactly what was typed.
        typed = 'https://%s/app/brenvale?standalone=1&q=a"b\\c&r=\u00e9' % APP_HOST
        self.launch(typed)
        body = self.panel_report()
        self.assertEqual(body["panelUrl"], typed)
        self.assertTrue(body["href"].startswith("https://" + APP_HOST + "/app/brenvale?standalone=1&q=a%22b"),
                        body["href"])
        self.assertEqual(body["bootLang"], "en")

    def test_first_argument_on_another_host_is_ignored(self):
        proc = self.launch("https://%s/app/brenvale?from=arg" % OTHER_HOST)
        body = self.panel_report()
        self.assertEqual(body["href"], START_URL)
        self.assertEqual(body["panelUrl"], START_URL)
        self.assertEqual(platform.requests(host=OTHER_HOST), [])
        time.sleep(0.3)
        self.assertNotIn("from=arg", proc.stderr_text())

    def test_plain_http_argument_is_ignored(self):
        self.launch("http://%s/app/brenvale?from=http" % APP_HOST)
        body = self.panel_report()
        self.assertEqual(body["panelUrl"], START_URL)
        self.assertEqual([r for r in platform.requests() if r["scheme"] == "http"], [])

    def test_shared_signin_off_logs_its_line(self):
        proc = self.launch(env={"TALVO_SHARED_SIGNIN": " 0\t"})
        proc.wait_stderr(r"^\[talvo-signin\] start: off$", timeout=20)
        self.panel_report()

    def test_web_engine_defaults_reach_the_web_process(self):
        # Absent: set to "1". Present, even empty: left alone. The web process, a child of the
        # shell, shows what the engine saw.
        proc = self.launch(env={"WEBKIT_DISABLE_DMABUF_RENDERER": None, "WEBKIT_DISABLE_COMPOSITING_MODE": ""})
        self.panel_report()

        def web_process():
            for pid in descendants(proc.pid):
                try:
                    if "WebProcess" in cmdline_of(pid):
                        return pid
                except OSError:
                    pass
            return None

        pid = wait_for(web_process, 10, message="the web engine's web process")
        env = environ_of(pid)
        self.assertEqual(env.get("WEBKIT_DISABLE_DMABUF_RENDERER"), "1")
        self.assertEqual(env.get("WEBKIT_DISABLE_COMPOSITING_MODE"), "")

    def test_command_line_switch_opens_no_window(self):
        proc = self.launch("--talvo-signin-state", env={"TALVO_SHARED_SIGNIN": None})
        proc.wait(20)
        lines = proc.stdout_lines() + proc.stderr_lines()
        self.assertTrue(any(line.startswith("shared sign-in: ") for line in lines), lines)
        self.assertFalse(any(line.startswith("[talvo-signin]") for line in lines), lines)
        self.assertEqual([w for w in x_windows() if w["pid"] == proc.pid], [])
        self.assertEqual(platform.reports(), [])


if __name__ == "__main__":
    unittest.main()
