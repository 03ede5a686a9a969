"""The application's life: exit codes, the last window, a second process of the same application,
cookies kept between runs, and a failing setup routine."""

import unittest

import e2e
from e2e import platform
from loom_pages import APP, assert_clean_stderr, dump, page, report_for, start_app


class AppLifecycleTest(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        platform.reset()
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.stop()
        for p in self.procs:
            assert_clean_stderr(self, p)

    def start(self, *args, **kw):
        p = start_app(*args, **kw)
        self.procs.append(p)
        return p

    def test_exit_with_a_code(self):
        platform.set_page("/fw/quit", page("await report({page: 'quit'}); await call('quit', {code: 7});"),
                          host=e2e.APP_HOST)
        p = self.start(APP + "/fw/quit")
        report_for("quit")
        self.assertEqual(p.wait(20), 7, p.stderr_text())

    def test_the_loop_ends_with_the_last_window(self):
        platform.set_page("/fw/close", page("""
          await report({page: location.search.slice(1), closing: true});
          await call("window_op", {op: "close"});
        """), host=e2e.APP_HOST)
        platform.set_page("/fw/stay", page("await report({page: 'stay'});"), host=e2e.APP_HOST)
        p = self.start(APP + "/fw/close?first", "talvo-battle-2", APP + "/fw/stay")
        report_for("stay")
        p.wait_stdout(r"^window main closing$")
        p.wait_stdout(r"^window main gone$")
        self.assertTrue(p.running(), "one window is still open")
        platform.set_page("/fw/stay", page("await call('window_op', {op: 'close'});"), host=e2e.APP_HOST)
        p2 = self.start(APP + "/fw/close?only")
        report_for("only")
        self.assertEqual(p2.wait(20), 0, p2.stderr_text())
        p2.wait_stdout(r"^window main gone$")

    def test_a_second_process_of_the_same_application_runs_on_its_own(self):
        platform.set_page("/fw/one", page("await report({page: 'one', echo: await call('echo', {n: 1})});"),
                          host=e2e.APP_HOST)
        platform.set_page("/fw/two", page("await report({page: 'two', echo: await call('echo', {n: 2})});"),
                          host=e2e.APP_HOST)
        first = self.start(APP + "/fw/one", name="first")
        self.assertEqual(report_for("one")["echo"], {"ok": {"n": 1}})
        second = self.start(APP + "/fw/two", name="second")
        self.assertEqual(report_for("two")["echo"], {"ok": {"n": 2}})
        self.assertTrue(first.running() and second.running())
        first.stop()
        self.assertTrue(second.running())

    def test_cookies_are_kept_between_runs(self):
        platform.set_page("/fw/cookie-set", page("""
          document.cookie = "loom_session=kept; max-age=3600; secure; path=/";
          await report({page: "set", cookie: document.cookie});
          await call("quit", {code: 0});
        """), host=e2e.APP_HOST)
        platform.set_page("/fw/cookie-get", page("await report({page: 'get', cookie: document.cookie});"),
                          host=e2e.APP_HOST)
        env = {"LOOM_TEST_IDENTIFIER": "example.loom.cookies"}
        first = self.start(APP + "/fw/cookie-set", env=env)
        self.assertIn("loom_session=kept", report_for("set")["cookie"])
        self.assertEqual(first.wait(20), 0)
        self.start(APP + "/fw/cookie-get", env=env)
        self.assertIn("loom_session=kept", report_for("get")["cookie"])
        # Another identifier has data of its own.
        platform.clear_reports()
        self.start(APP + "/fw/cookie-get", env={"LOOM_TEST_IDENTIFIER": "example.loom.elsewhere"})
        self.assertNotIn("loom_session", report_for("get")["cookie"])

    def test_clearing_browsing_data_and_navigating_from_a_worker(self):
        platform.set_page("/fw/clear", page("""
          var step = location.search.slice(1);
          if (step === "one") {
            document.cookie = "to_clear=1; max-age=3600; secure; path=/";
            await report({page: "clear-one", cookie: document.cookie});
            await call("window_op", {op: "clear"});
            await new Promise(function (r) { setTimeout(r, 1000); });
            await call("window_op", {op: "navigate", url: location.origin + "/fw/clear?two"});
          } else {
            await report({page: "clear-two", cookie: document.cookie, url: (await call("window_url", {})).ok});
          }
        """), host=e2e.APP_HOST)
        self.start(APP + "/fw/clear?one", env={"LOOM_TEST_IDENTIFIER": "example.loom.clear"})
        self.assertIn("to_clear=1", report_for("clear-one")["cookie"])
        two = report_for("clear-two")
        self.assertEqual(two["cookie"], "", dump(two))
        self.assertEqual(two["url"], APP + "/fw/clear?two")

    def test_a_navigation_right_after_clearing_waits_for_it(self):
        # Asked for back to back, as a sign-out does: the navigation waits for the clearing and is
        # made when it ends, so the new page's request cannot carry the cookies being removed.
        platform.set_page("/fw/clear-now", page("""
          document.cookie = "to_clear=1; max-age=3600; secure; path=/";
          await report({page: "clear-now", cookie: document.cookie});
          await call("window_op", {op: "clear_and_navigate", url: location.origin + "/fw/after-clear"});
        """), host=e2e.APP_HOST)
        platform.set_page("/fw/after-clear", page("await report({page: 'after-clear', cookie: document.cookie});"),
                          host=e2e.APP_HOST)
        self.start(APP + "/fw/clear-now", env={"LOOM_TEST_IDENTIFIER": "example.loom.clear-now"})
        self.assertIn("to_clear=1", report_for("clear-now")["cookie"])
        self.assertEqual(report_for("after-clear")["cookie"], "")
        loads = platform.requests("/fw/after-clear")
        self.assertEqual(len(loads), 1, dump(loads))
        cookie = {k.lower(): v for k, v in loads[0]["headers"].items()}.get("cookie", "")
        self.assertNotIn("to_clear", cookie, dump(loads[0]["headers"]))

    def test_a_setup_without_windows_ends_the_run(self):
        p = self.start(APP + "/fw/none", env={"LOOM_TEST_NO_WINDOW": "1"})
        self.assertEqual(p.wait(20), 0, p.stderr_text())

    def test_replies_for_pages_and_windows_that_have_gone(self):
        # Each page leaves a slow call behind: by navigating away, by closing its window.
        platform.set_page("/fw/leave", page("""
          window.__LOOM__.call("slow_echo", {n: 1});
          window.__LOOM__.call("slow_echo", {n: 2});
          location.href = "/fw/arrived";
        """), host=e2e.APP_HOST)
        platform.set_page("/fw/arrived", page("""
          await new Promise(function (r) { setTimeout(r, 600); });
          await report({page: "arrived", echo: await call("echo", {still: "working"})});
        """), host=e2e.APP_HOST)
        platform.set_page("/fw/vanish", page("""
          window.__LOOM__.call("slow_echo", {n: 3});
          await call("window_op", {op: "close"});
        """), host=e2e.APP_HOST)
        p = self.start(APP + "/fw/leave", "private-3", APP + "/fw/vanish")
        p.wait_stdout(r"^window private-3 gone$")
        self.assertEqual(report_for("arrived")["echo"], {"ok": {"still": "working"}})
        self.assertTrue(p.running())

    def test_a_failing_setup_is_fatal_with_the_frameworks_message(self):
        p = self.start(APP + "/fw/none", "main")
        self.assertEqual(p.wait(20), 1)
        self.assertIn("loom: setup failed: a window with label `main` already exists", p.stderr_lines())


if __name__ == "__main__":
    unittest.main()
