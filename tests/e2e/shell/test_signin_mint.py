"""The sign-in state, mint and share commands end to end, called by a page in the shell: their
replies, the requests they make, what they leave in the secret store and the lock file, and their
log lines."""

import json
import os
import time
import unittest

import e2e
from e2e import platform

from signin_support import SigninShellTest, signin_lines, wait_log

OK_TRUE = {"ok": True, "value": True}


def refused(code):
    return {"ok": False, "error": code}


class StateTest(SigninShellTest):
    def test_state(self):
        self.assertEqual(self.main.call("talvo_signin_state"), {"ok": True, "value": {"signed_in": False}})
        self.write_record()
        self.assertEqual(self.main.call("talvo_signin_state"), {"ok": True, "value": {"signed_in": True}})
        # One member and nothing else.
        text = self.main.run("return JSON.stringify(await window.__LOOM__.call('talvo_signin_state', {}));")
        self.assertEqual(text, '{"signed_in":true}')
        self.write_record(raw='{"v":1,"user_id":"u1"}')
        self.assertEqual(self.main.call("talvo_signin_state"), {"ok": True, "value": {"signed_in": False}})
        # Read without the lock: a held lock does not matter.
        self.write_record()
        with self.hold_lock():
            started = time.monotonic()
            self.assertEqual(self.main.call("talvo_signin_state"), {"ok": True, "value": {"signed_in": True}})
            self.assertLess(time.monotonic() - started, 2.5)
        self.assertEqual(self.api_requests(), [])


class MintShareTest(SigninShellTest):
    def fresh(self):
        platform.clear_faults()
        platform.clear_requests()
        e2e.secret_tool_clear({"service": e2e.SIGNIN_SERVICE, "username": "shared"})
        return self.issue()

    def mint(self, access):
        return self.main.call("talvo_signin_mint", {"access": access}, timeout=30)

    def share(self, ticket):
        return self.main.call("talvo_signin_share", {"ticket": ticket}, timeout=30)

    def assertNoLockLeft(self):
        self.assertFalse(os.path.exists(self.path("device.lock")))

    def test_mint_writes_a_record_that_siblings_read(self):
        issued = self.fresh()
        access = self.token("page")
        self.assertEqual(self.mint(access), OK_TRUE)
        wait_log(self.shell, "mint: shared record written")
        ticket = self.api_requests("/api/sso/ticket")
        self.assertEqual(ticket[0]["headers"].get("Authorization"), "Bearer " + access)
        session = self.api_requests("/api/sso/client-session")
        self.assertEqual([r["body"] for r in session], [json.dumps({"ticket": issued["ticket"]},
                                                                   separators=(",", ":"))])
        record = self.read_record()
        self.assertEqual(record["v"], 1)
        self.assertEqual(record["user_id"], issued["user_id"])
        self.assertEqual(record["refresh_token"], issued["session_refresh"])
        self.assertEqual(list(record), ["v", "user_id", "refresh_token", "updated_at"])
        # Another client of the secret store finds the same secret under the shared names.
        self.assertEqual(e2e.keyring_get(e2e.SIGNIN_SERVICE, "shared"), self.record_text())
        self.assertNoLockLeft()
        self.assertEqual(self.main.call("talvo_signin_state"), {"ok": True, "value": {"signed_in": True}})

    def test_mint_failures(self):
        long_id = "u" * 65
        session_access, session_refresh = self.token("sx"), self.token("sr")
        cases = [
            # name, access token, faults, code
            ("spaces only", " \t\n ", {}, "bad-token"),
            ("ticket refused", None, {"/api/sso/ticket": {"status": 403, "json": {}}}, "refused"),
            ("ticket server error", None, {"/api/sso/ticket": {"status": 500, "json": {}}}, "unavailable"),
            ("ticket of 15 bytes", None, {"/api/sso/ticket": {"status": 200, "json": {"ticket": "t" * 15}}},
             "bad-reply"),
            ("session refused", None, {"/api/sso/client-session": {"status": 401, "json": {}}}, "refused"),
            ("session user id of 65 bytes", None, {"/api/sso/client-session": {"status": 200, "json": {
                "user": {"id": long_id}, "token": session_access, "refreshToken": session_refresh}}}, "no-vault"),
        ]
        for name, access, faults, code in cases:
            with self.subTest(name):
                self.fresh()
                if faults:
                    platform.set_faults(faults)
                self.assertEqual(self.mint(access if access is not None else self.token("page")), refused(code))
                wait_log(self.shell, "mint: " + code)
                self.assertIsNone(self.record_text())
                self.assertNoLockLeft()
                if code == "bad-token":
                    self.assertEqual(self.api_requests(), [])
                    self.assertEqual(os.listdir(self.signin_dir), [])

    def test_mint_token_with_a_line_feed_is_never_sent(self):
        self.fresh()
        self.assertEqual(self.mint(self.token("page") + "\n"), refused("unavailable"))
        self.assertEqual(self.api_requests(), [])
        self.assertNoLockLeft()

    def test_mint_and_share_while_the_lock_is_held(self):
        self.fresh()
        with self.hold_lock():
            for call in (lambda: self.mint(self.token("page")), lambda: self.share(self.token("tk"))):
                started = time.monotonic()
                self.assertEqual(call(), refused("busy"))
                self.assertGreaterEqual(time.monotonic() - started, 2.9)
            # The other application's lock file is left alone.
            self.assertTrue(os.path.exists(self.path("device.lock")))
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(signin_lines(self.shell)[-2:], ["mint: busy", "adopt: busy"])

    def test_mint_keeps_its_lock_fresh_across_slow_requests(self):
        issued = self.fresh()
        platform.set_faults({
            "/api/sso/ticket": {"status": 200, "json": {"ticket": issued["ticket"]}, "delay": 3},
            "/api/sso/client-session": {"status": 200, "delay": 3, "json": {
                "user": {"id": issued["user_id"]}, "token": issued["session_access"],
                "refreshToken": issued["session_refresh"]}},
        })
        lock = self.path("device.lock")
        n = self.main.post("return await e2e.call('talvo_signin_mint', {access: %s});" % json.dumps(self.token("page")))
        taken = e2e.wait_for(lambda: os.path.exists(lock) and os.stat(lock).st_mtime, 10, 0.02, "the lock taken")
        # Touched again before the second request, so a long hold never looks stale to a sibling.
        e2e.wait_for(lambda: os.path.exists(lock) and os.stat(lock).st_mtime > taken + 2, 8, 0.05,
                     "the lock file refreshed")
        self.assertEqual(self.main.result(n, timeout=20), OK_TRUE)
        self.assertNoLockLeft()

    def test_share(self):
        issued = self.fresh()
        ticket = self.token("pagetk")
        self.assertEqual(self.share(ticket), OK_TRUE)
        wait_log(self.shell, "adopt: shared record written")
        self.assertEqual([r["body"] for r in self.api_requests()],
                         [json.dumps({"ticket": ticket}, separators=(",", ":"))])
        record = self.read_record()
        self.assertEqual((record["user_id"], record["refresh_token"]), (issued["user_id"], issued["session_refresh"]))
        self.assertNoLockLeft()

    def test_share_failures(self):
        cases = [
            ("empty", "", {}, "bad-ticket"),
            ("spaces", "   ", {}, "bad-ticket"),
            ("refused", None, {"/api/sso/client-session": {"status": 403, "json": {}}}, "refused"),
            ("server error", None, {"/api/sso/client-session": {"status": 502, "json": {}}}, "unavailable"),
            ("not JSON", None, {"/api/sso/client-session": {"status": 200, "raw": "OK"}}, "bad-reply"),
            ("empty user id", None, {"/api/sso/client-session": {"status": 200, "json": {
                "user": {"id": ""}, "token": "", "refreshToken": ""}}}, "bad-reply"),
        ]
        for name, ticket, faults, code in cases:
            with self.subTest(name):
                self.fresh()
                if faults:
                    platform.set_faults(faults)
                self.assertEqual(self.share(ticket if ticket is not None else self.token("tk")), refused(code))
                wait_log(self.shell, "adopt: " + code)
                self.assertIsNone(self.record_text())
                self.assertNoLockLeft()


if __name__ == "__main__":
    unittest.main()
