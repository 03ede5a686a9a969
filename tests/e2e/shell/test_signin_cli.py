"""The command-line mode: --talvo-signin-state and --talvo-signout print one line, on the right
stream with the right exit status, without a window, against the real secret store and the fake
platform."""

import json
import os
import unittest

import e2e
from e2e import START_URL, platform

from signin_support import SigninMixin, now_ms, signin_lines

STATE = "--talvo-signin-state"
SIGNOUT = "--talvo-signout"


class CliTest(SigninMixin, unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        e2e.shell_binary()
        platform.reset()
        self.signin_setup()
        self.issue()

    def assertLine(self, result, status, stdout="", stderr=""):
        self.assertEqual(result, (status, stdout, stderr))

    def test_state(self):
        self.assertLine(self.cli(STATE), 0, "shared sign-in: signed out\n")
        self.write_record()
        self.assertLine(self.cli(STATE), 0, "shared sign-in: signed in\n")
        # Read only: no lock, no request, nothing changed.
        self.assertEqual(self.api_requests(), [])
        self.assertFalse(os.path.exists(self.path("device.lock")))
        self.assertIsNotNone(self.read_record())

    def test_state_of_records_that_fail_their_checks(self):
        token = self.token("bad")
        cases = {
            "version 2": json.dumps({"v": 2, "user_id": "u1", "refresh_token": token, "updated_at": 1}),
            "user id with a space": json.dumps({"v": 1, "user_id": "u 1", "refresh_token": token, "updated_at": 1}),
            "user id of 65 bytes": json.dumps({"v": 1, "user_id": "u" * 65, "refresh_token": token,
                                               "updated_at": 1}),
            "short refresh token": json.dumps({"v": 1, "user_id": "u1", "refresh_token": "LKshort",
                                               "updated_at": 1}),
            "not JSON": "signed in, honestly",
            "a record, a NUL and more": json.dumps({"v": 1, "user_id": "u1", "refresh_token": token,
                                                    "updated_at": 1}) + "\0junk",
        }
        for name, raw in cases.items():
            with self.subTest(name):
                self.write_record(raw=raw)
                self.assertLine(self.cli(STATE), 0, "shared sign-in: signed out\n")

    def test_state_when_the_secret_store_cannot_be_reached(self):
        self.write_record()
        dead_bus = "unix:path=" + os.path.join(self.signin_dir, "no-bus")
        self.assertLine(self.cli(STATE, env={"DBUS_SESSION_BUS_ADDRESS": dead_bus}), 0,
                        "shared sign-in: signed out\n")

    def test_sign_out_without_a_record(self):
        before = now_ms()
        self.assertLine(self.cli(SIGNOUT), 0, "shared sign-in: signed out (no record)\n")
        # Nothing to revoke, yet a new stamp for every running shell.
        self.assertEqual(self.api_requests(), [])
        stamp = int(self.marker())
        self.assertGreaterEqual(stamp, before)
        self.assertTrue(self.marker().endswith("\n"))
        self.assertFalse(os.path.exists(self.path("device.lock")))

    def test_sign_out_with_a_record(self):
        token = self.write_record()
        self.write_marker(now_ms() + 3600 * 1000)  # an hour ahead: the new stamp is that plus 1
        ahead = int(self.marker())
        self.assertLine(self.cli(SIGNOUT), 0, "shared sign-in: signed out (record removed)\n")
        self.assertIsNone(self.record_text())
        self.assertEqual(int(self.marker()), ahead + 1)
        logout = self.api_requests("/api/auth/logout")
        self.assertEqual(len(logout), 1)
        self.assertEqual(logout[0]["method"], "POST")
        self.assertEqual(logout[0]["body"], '{"everywhere":true,"refreshToken":"%s"}' % token)
        self.assertEqual(self.api_requests("/api/auth/refresh"), [])

    def test_sign_out_while_the_platform_is_unreachable(self):
        self.write_record()
        platform.set_fault("/api/auth/logout", {"mode": "drop"})
        self.assertLine(self.cli(SIGNOUT), 0, "shared sign-in: signed out (record removed)\n")
        self.assertIsNone(self.record_text())

    def test_sign_out_while_another_application_holds_the_lock(self):
        self.write_record()
        self.write_marker(1234)
        with self.hold_lock():
            result = self.cli(SIGNOUT)
        self.assertLine(result, 2, "", "shared sign-in: sign-out failed (busy)\n")
        self.assertIsNotNone(self.read_record())
        self.assertEqual(self.marker(), "1234\n")
        self.assertEqual(self.api_requests(), [])

    def test_sign_out_when_the_secret_store_cannot_be_reached(self):
        dead_bus = "unix:path=" + os.path.join(self.signin_dir, "no-bus")
        self.assertLine(self.cli(SIGNOUT, env={"DBUS_SESSION_BUS_ADDRESS": dead_bus}), 2, "",
                        "shared sign-in: sign-out failed (no-vault)\n")
        self.assertIsNone(self.marker())
        self.assertFalse(os.path.exists(self.path("device.lock")))

    def test_both_switches_ask_for_the_state_only(self):
        self.write_record()
        for args in ((STATE, SIGNOUT), (SIGNOUT, STATE)):
            with self.subTest(args=args):
                self.assertLine(self.cli(*args), 0, "shared sign-in: signed in\n")
        self.assertIsNotNone(self.read_record())
        self.assertIsNone(self.marker())

    def test_a_switch_among_other_arguments(self):
        self.write_record()
        self.assertLine(self.cli(START_URL, "--verbose", SIGNOUT, "x"), 0,
                        "shared sign-in: signed out (record removed)\n")
        self.assertLine(self.cli(START_URL, STATE), 0, "shared sign-in: signed out\n")

    def test_switched_off_shell_still_answers(self):
        self.write_record()
        for value in ("0", " 0\n"):
            with self.subTest(TALVO_SHARED_SIGNIN=value):
                self.write_record()
                off = {"TALVO_SHARED_SIGNIN": value}
                self.assertLine(self.cli(STATE, env=off), 0, "shared sign-in: signed in\n")
                self.assertLine(self.cli(SIGNOUT, env=off), 0, "shared sign-in: signed out (record removed)\n")
                self.assertLine(self.cli(STATE, env=off), 0, "shared sign-in: signed out\n")

    def test_no_log_lines_and_no_page(self):
        self.write_record()
        self.cli(STATE)
        self.cli(SIGNOUT)
        for proc in self.procs:
            self.assertEqual(signin_lines(proc), [])
        # No window, so no page ever asked the platform for anything.
        self.assertEqual([r for r in platform.requests() if r["method"] == "GET"], [])
        self.assertEqual(platform.reports(), [])


if __name__ == "__main__":
    unittest.main()
