"""The start-up hand-off end to end: a shared record written by a sibling becomes a signed-in
panel through a one-time ticket, and every way it can fail leaves the record as it should and the
window at the start address."""

import os
import threading
import unittest

import e2e
from e2e import APP_HOST, APP_ORIGIN, START_URL, platform

from signin_support import (BUILTIN_NEXT, HANDOFF_OK, SIGNED_OUT_ELSEWHERE, WATCHER_THREAD, SecretStoreCalls,
                            SigninMixin, SigninShellTest, encode, now_ms, signin_lines, thread_names, wait_log, wait_page)

USER_AGENT = "TalvoDesktop-Signin/0.1.0"


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


class DuringRequest(threading.Thread):
    """Runs `action` once the shell's request to `path` has reached the fake platform, while its
    delayed reply is still to come; `result()` is what the action returned."""

    def __init__(self, path, action):
        super().__init__(daemon=True)
        self.path, self.action, self.value, self.error = path, action, None, None
        self.start()

    def run(self):
        try:
            platform.wait_requests(self.path, timeout=30)
            self.value = self.action()
        except Exception as e:  # noqa: BLE001 - handed to the test by result()
            self.error = e

    def result(self, timeout=30):
        self.join(timeout)
        if self.error is not None:
            raise self.error
        return self.value


class HandoffTest(SigninShellTest):
    def before_start(self):
        self.started_ms = now_ms()
        prepare = getattr(self, "prepare_" + self._testMethodName[len("test_"):], None)
        if prepare:
            prepare()

    def with_record(self):
        self.old_token = self.write_record(user_id="user-e2e-0")

    def assertAtStartAddress(self, address=START_URL):
        self.assertEqual(self.main.loaded["href"], address)
        self.assertEqual(self.main.loaded["panel"], address)
        # The hand-off is over: its lock is released, and another holder's file is left alone.
        holder = getattr(self, "holder", None)
        self.assertEqual(read_text(self.path("device.lock")), "%d\n" % os.getpid() if holder else None)

    def assertRecordKept(self):
        record = self.read_record()
        self.assertEqual((record["user_id"], record["refresh_token"]), ("user-e2e-0", self.old_token))

    # ---- no hand-off --------------------------------------------------------------------------

    def prepare_no_record(self):
        self.stamp = now_ms() - 5000
        self.write_marker(self.stamp)
        self.store_calls = SecretStoreCalls()
        self.addCleanup(self.store_calls.stop)

    def test_no_record(self):
        wait_log(self.shell, "start: own sign-in (no-record)")
        # The record was looked for (what the busy case below must not do).
        self.assertIn("SearchItems", self.store_calls.stop())
        self.assertEqual(self.api_requests(), [])
        self.assertAtStartAddress()
        self.assertIn(WATCHER_THREAD, thread_names(self.shell.pid))
        # The stamp found at start-up counts as acted on: the watcher leaves it alone ...
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)
        # ... and acts on the next one.
        self.write_marker(self.stamp + 1)
        wait_log(self.shell, SIGNED_OUT_ELSEWHERE, timeout=5)

    def prepare_switched_off(self):
        self.with_record()
        self.env["TALVO_SHARED_SIGNIN"] = "\t0 "

    def test_switched_off(self):
        wait_log(self.shell, "start: off")
        self.assertAtStartAddress()
        self.assertEqual(self.api_requests(), [])
        self.assertRecordKept()
        self.assertNotIn(WATCHER_THREAD, thread_names(self.shell.pid))
        # No watcher and no focus hook: a sign-out elsewhere changes nothing here.
        self.assertEqual(self.cli("--talvo-signout")[0], 0)
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)
        self.assertEqual(signin_lines(self.shell), ["start: off"])
        self.assertEqual(len([r for r in platform.reports() if r["body"].get("kind") == "loaded"]), 1)

    # ---- the hand-off ---------------------------------------------------------------------------

    def prepare_record_hands_off(self):
        self.with_record()

    def test_record_hands_off(self):
        wait_log(self.shell, HANDOFF_OK)
        issued = self.issued

        refresh = self.api_requests("/api/auth/refresh")
        self.assertEqual([r["body"] for r in refresh], ['{"refreshToken":"%s"}' % self.old_token])
        self.assertEqual(refresh[0]["headers"].get("User-Agent"), USER_AGENT)
        ticket = self.api_requests("/api/sso/ticket")
        self.assertEqual([r["body"] for r in ticket], ['{"panel":"bexa-desktop"}'])
        self.assertEqual(ticket[0]["headers"].get("Authorization"), "Bearer " + issued["access"])

        # The window's first load is the hand-off address, with the ticket and the next path.
        gets = [r for r in platform.requests() if r["method"] == "GET"]
        self.assertEqual((gets[0]["host"], gets[0]["path"]), (APP_HOST, "/api/sso/session"))
        self.assertEqual(gets[0]["query"], "ticket=%s&next=%s" % (encode(issued["ticket"]), BUILTIN_NEXT))
        self.assertEqual(len(self.api_requests("/api/sso/session")), 1)

        # Every sibling now finds the rotated token under the stored user id.
        record = self.read_record()
        self.assertEqual(record["v"], 1)
        self.assertEqual(record["user_id"], "user-e2e-0")
        self.assertEqual(record["refresh_token"], issued["refresh"])
        self.assertGreaterEqual(record["updated_at"], self.started_ms)

        # The panel runs at the start address, signed in, and its page global is the start address.
        self.assertAtStartAddress()
        self.assertEqual(self.cookies(self.main).get("platform_session"), issued["ticket"])

        # A sign-out elsewhere reloads the start address, never the hand-off address.
        self.assertEqual(self.cli("--talvo-signout")[:2], (0, "shared sign-in: signed out (record removed)\n"))
        wait_log(self.shell, SIGNED_OUT_ELSEWHERE, timeout=5)
        reloaded = wait_page("main", seen={self.main.doc})
        self.assertEqual(reloaded.loaded["href"], START_URL)
        self.assertNotIn("platform_session", self.cookies(reloaded))
        self.assertEqual(len(self.api_requests("/api/sso/session")), 1)

    def prepare_lock_held_during_slow_ticket(self):
        self.with_record()
        platform.set_fault("/api/sso/ticket", {"status": 200, "json": {"ticket": self.issued["ticket"]},
                                               "delay": 2.5})
        self.during = DuringRequest("/api/sso/ticket", lambda: read_text(self.path("device.lock")))

    def test_lock_held_during_slow_ticket(self):
        wait_log(self.shell, HANDOFF_OK)
        self.assertEqual(self.during.result(), "%d\n" % self.shell.pid)
        self.assertAtStartAddress()

    def prepare_first_argument_is_the_next_path(self):
        self.with_record()
        self.arg = APP_ORIGIN + "/app/brenvale?k=main&from=arg"
        self.shell_args = (self.arg,)

    def test_first_argument_is_the_next_path(self):
        wait_log(self.shell, HANDOFF_OK)
        session = self.api_requests("/api/sso/session")
        self.assertEqual(session[0]["query"], "ticket=%s&next=%s" % (
            encode(self.issued["ticket"]), encode("/app/brenvale?k=main&from=arg")))
        self.assertAtStartAddress(self.arg)

    # ---- failures ---------------------------------------------------------------------------------

    def prepare_refresh_refused(self):
        self.with_record()
        platform.set_fault("/api/auth/refresh", {"status": 401, "json": {"error": "expired"}})

    def test_refresh_refused(self):
        wait_log(self.shell, "start: own sign-in (refused)")
        self.assertIsNone(self.record_text())
        self.assertEqual(self.api_requests("/api/sso/ticket"), [])
        self.assertAtStartAddress()

    def prepare_refresh_fails_otherwise(self):
        self.with_record()
        platform.set_fault("/api/auth/refresh", {"status": 200, "raw": "OK"})

    def test_refresh_fails_otherwise(self):
        wait_log(self.shell, "start: own sign-in (offline)")
        self.assertRecordKept()
        self.assertEqual(self.api_requests("/api/sso/ticket"), [])
        self.assertAtStartAddress()

    def prepare_short_rotated_token(self):
        self.with_record()
        platform.set_fault("/api/auth/refresh", {"status": 200, "json": {
            "token": self.issued["access"], "refreshToken": "LKrt-short"}})

    def test_short_rotated_token(self):
        wait_log(self.shell, "start: own sign-in (no-vault)")
        self.assertRecordKept()
        self.assertEqual(self.api_requests("/api/sso/ticket"), [])
        self.assertAtStartAddress()

    def prepare_ticket_refused(self):
        self.with_record()
        platform.set_fault("/api/sso/ticket", {"status": 403, "json": {"error": "forbidden"}})

    def test_ticket_refused(self):
        wait_log(self.shell, "start: own sign-in (refused)")
        # The record rewritten a moment before is gone too.
        self.assertEqual(len(self.api_requests("/api/sso/ticket")), 1)
        self.assertIsNone(self.record_text())
        self.assertAtStartAddress()

    def prepare_ticket_fails_otherwise(self):
        self.with_record()
        platform.set_fault("/api/sso/ticket", {"status": 500, "json": {"error": "down"}})

    def test_ticket_fails_otherwise(self):
        wait_log(self.shell, "start: own sign-in (offline)")
        record = self.read_record()
        self.assertEqual((record["user_id"], record["refresh_token"]), ("user-e2e-0", self.issued["refresh"]))
        self.assertEqual(self.api_requests("/api/sso/session"), [])
        self.assertAtStartAddress()

    def prepare_lock_taken_over_during_refresh(self):
        self.with_record()
        platform.set_fault("/api/auth/refresh", {"status": 200, "delay": 2.5, "json": {
            "token": self.issued["access"], "refreshToken": self.issued["refresh"]}})

        def take_over():
            # Another application found the file stale and made its own.
            os.unlink(self.path("device.lock"))
            self.holder = self.hold_lock().__enter__()
            self.addCleanup(self.holder.__exit__, None, None, None)
        self.during = DuringRequest("/api/auth/refresh", take_over)

    def test_lock_taken_over_during_refresh(self):
        wait_log(self.shell, "start: own sign-in (busy)")
        self.during.result()
        # The rotated token is not written over what the new holder may have stored.
        self.assertRecordKept()
        self.assertEqual(self.api_requests("/api/sso/ticket"), [])
        self.assertAtStartAddress()

    def prepare_lock_busy(self):
        self.with_record()
        self.stamp = now_ms()
        self.write_marker(self.stamp)
        self.holder = self.hold_lock().__enter__()
        self.addCleanup(self.holder.__exit__, None, None, None)
        self.store_calls = SecretStoreCalls()
        self.addCleanup(self.store_calls.stop)

    def test_lock_busy(self):
        wait_log(self.shell, "start: own sign-in (busy)")
        self.assertEqual(self.store_calls.stop(), [])
        self.assertEqual(self.api_requests(), [])
        self.assertRecordKept()
        self.assertAtStartAddress()
        # The marker's stamp was taken before the lock was tried.
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)
        self.write_marker(self.stamp + 1)
        wait_log(self.shell, SIGNED_OUT_ELSEWHERE, timeout=5)


class FailedStartTest(SigninMixin, unittest.TestCase):
    """A shell that cannot start (no display) with a record to hand off: it ends without having
    begun the hand-off, so no lock file is left for siblings to wait on and the record's token is
    neither rotated nor lost."""

    def setUp(self):
        e2e.require_sandbox()
        platform.reset()
        self.signin_setup()
        self.issue()

    def test_no_display_leaves_lock_and_record_alone(self):
        old_token = self.write_record(user_id="user-e2e-0")
        status, _, err = self.cli(env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
        self.assertNotEqual(status, 0, err)
        self.assertIn("error while running talvo desktop shell", err)
        self.assertIsNone(read_text(self.path("device.lock")))
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(self.read_record()["refresh_token"], old_token)


if __name__ == "__main__":
    unittest.main()
