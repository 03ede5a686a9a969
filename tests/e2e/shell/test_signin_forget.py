"""The forget commands end to end, and every sign-in command from a foreign page and with the
shared sign-in switched off: replies, the record and the marker they leave, their log lines, and
the clearing and reload of talvo_signin_forget_here."""

import unittest

from e2e import APP_ORIGIN, OTHER_HOST, START_URL

from signin_support import (CLEARS_HERE, SIGNED_OUT_ELSEWHERE, WATCHER_THREAD, SigninShellTest, now_ms,
                            signin_lines, thread_names, wait_log, wait_page)

OK_TRUE = {"ok": True, "value": True}
OK_FALSE = {"ok": True, "value": False}


def refused(code):
    return {"ok": False, "error": code}


def forget_here(page):
    """Calls talvo_signin_forget_here without waiting for its reply: when it succeeds, the reload
    it asks for takes the page away before the answer can reach it."""
    page.post("return await e2e.call('talvo_signin_forget_here');")


class ForgetTest(SigninShellTest):
    def before_start(self):
        # Started at an address of its own, so the reloads show which address each one chose.
        self.arg = APP_ORIGIN + "/app/brenvale?k=main&from=arg"
        self.shell_args = (self.arg,)

    def test_forget_signs_out_everywhere_and_the_watcher_follows(self):
        token = self.write_record()
        self.set_cookie(self.main)
        before = now_ms()
        self.assertEqual(self.main.call("talvo_signin_forget"), OK_TRUE)
        wait_log(self.shell, "forget: record removed")
        self.assertIsNone(self.record_text())
        self.assertGreaterEqual(int(self.marker()), before)
        self.assertEqual([r["body"] for r in self.api_requests("/api/auth/logout")],
                         ['{"everywhere":true,"refreshToken":"%s"}' % token])
        # It left the stamp for this process's own watcher, which clears and reloads.
        wait_log(self.shell, SIGNED_OUT_ELSEWHERE, timeout=5)
        reloaded = wait_page("main", seen={self.main.doc})
        self.assertEqual(reloaded.loaded["href"], self.arg)
        self.assertNotIn("x", self.cookies(reloaded))
        self.assertEqual(self.log_count(SIGNED_OUT_ELSEWHERE), 1)

        self.assertEqual(reloaded.call("talvo_signin_forget"), OK_FALSE)
        wait_log(self.shell, "forget: no record")

    def test_forget_here(self):
        self.write_record()
        self.set_cookie(self.main)
        forget_here(self.main)
        wait_log(self.shell, CLEARS_HERE)
        self.assertEqual(signin_lines(self.shell)[-2:], ["forget: record removed", CLEARS_HERE])
        self.assertIsNone(self.record_text())
        # The built-in start address, not the one this shell was started with; the page global
        # keeps the start address.
        reloaded = wait_page("main", seen={self.main.doc})
        self.assertEqual(reloaded.loaded["href"], START_URL)
        self.assertEqual(reloaded.loaded["panel"], self.arg)
        self.assertNotIn("x", self.cookies(reloaded))
        # Its own stamp is stored: the watcher has nothing left to do for it.
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)

        forget_here(reloaded)
        wait_log(self.shell, "forget: no record")
        wait_page("main", seen={self.main.doc, reloaded.doc})
        self.assertEqual(signin_lines(self.shell)[-2:], ["forget: no record", CLEARS_HERE])

    def test_forget_here_while_the_lock_is_held(self):
        self.write_record()
        self.set_cookie(self.main)
        marker = self.marker()
        with self.hold_lock():
            self.assertEqual(self.main.call("talvo_signin_forget_here", timeout=30), refused("busy"))
        wait_log(self.shell, "forget: busy")
        self.assertNotIn(CLEARS_HERE, signin_lines(self.shell))
        self.assertIsNotNone(self.read_record())
        self.assertEqual(self.marker(), marker)
        self.assertEqual(self.cookies(self.main).get("x"), "1")
        self.assertEqual(self.main.call("talvo_signin_state"), {"ok": True, "value": {"signed_in": True}})


class ForeignPageTest(SigninShellTest):
    def test_foreign_page(self):
        self.write_record()
        self.main.post("location.href = 'https://%s/app/brenvale?k=foreign'; return true;" % OTHER_HOST)
        page = wait_page("foreign")
        for name, args in (("talvo_signin_state", {}), ("talvo_signin_mint", {"access": self.token("page")}),
                           ("talvo_signin_share", {"ticket": self.token("tk")}), ("talvo_signin_forget_here", {})):
            with self.subTest(name):
                self.assertEqual(page.call(name, args), refused("no"))
        # The argument is read before the own-page check.
        for name, key in (("talvo_signin_mint", "access"), ("talvo_signin_share", "ticket")):
            with self.subTest(name + " without " + key):
                reply = page.call(name, {})
                self.assertFalse(reply["ok"], reply)
                self.assertNotEqual(reply["error"], "no")
                self.assertIn(key, reply["error"])
                reply = page.call(name, {key: 5})
                self.assertFalse(reply["ok"], reply)
                self.assertIn(key, reply["error"])
        self.assertEqual(self.api_requests(), [])
        self.assertIsNotNone(self.read_record())
        self.assertEqual([l for l in signin_lines(self.shell) if not l.startswith("start:")], [])
        # talvo_signin_forget has no own-page check: it signs out everywhere.
        self.assertEqual(page.call("talvo_signin_forget"), OK_TRUE)
        self.assertIsNone(self.record_text())


class SwitchedOffTest(SigninShellTest):
    signin_env = {"TALVO_SHARED_SIGNIN": "0"}

    def before_start(self):
        self.token_kept = self.write_record()

    def test_commands_when_switched_off(self):
        wait_log(self.shell, "start: off")
        self.assertNotIn(WATCHER_THREAD, thread_names(self.shell.pid))
        self.assertEqual(self.main.call("talvo_signin_state"), {"ok": True, "value": {"signed_in": False}})
        self.assertEqual(self.main.call("talvo_signin_mint", {"access": self.token("page")}), OK_FALSE)
        self.assertEqual(self.main.call("talvo_signin_share", {"ticket": self.token("tk")}), OK_FALSE)
        self.assertEqual(self.main.call("talvo_signin_forget"), OK_FALSE)
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(self.read_record()["refresh_token"], self.token_kept)
        self.assertIsNone(self.marker())
        self.assertEqual(signin_lines(self.shell), ["start: off"])
        # The argument is read before the switch.
        self.assertNotEqual(self.main.call("talvo_signin_mint", {}), OK_FALSE)

        # forget_here still clears and reloads.
        self.set_cookie(self.main)
        forget_here(self.main)
        reloaded = wait_page("main", seen={self.main.doc})
        self.assertEqual(signin_lines(self.shell), ["start: off", CLEARS_HERE])
        self.assertEqual(reloaded.loaded["href"], START_URL)
        self.assertNotIn("x", self.cookies(reloaded))
        self.assertIsNotNone(self.read_record())
        self.assertIsNone(self.marker())

        reloaded.post("location.href = 'https://%s/app/brenvale?k=foreign'; return true;" % OTHER_HOST)
        foreign = wait_page("foreign")
        self.assertEqual(foreign.call("talvo_signin_state"), refused("no"))


if __name__ == "__main__":
    unittest.main()
