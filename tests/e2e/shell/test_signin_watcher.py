"""The sign-out watcher and the focus hook end to end: a sign-out made in another process clears
this shell's browsing data and reloads its start address, once per new stamp, within the
watcher's period or at once when window "main" gains focus; the watcher thread ends with the
window."""

import time
import unittest

from e2e import APP_ORIGIN, wait_for

from driven_page import process_windows, set_driver, xdotool
from signin_support import (SIGNED_OUT_ELSEWHERE, WATCHER_THREAD, SigninShellTest, now_ms, settle,
                            thread_names, wait_page)

PERIOD = 1.5


class WatcherTest(SigninShellTest):
    def before_start(self):
        self.arg = APP_ORIGIN + "/app/brenvale?k=main&from=arg"
        self.shell_args = (self.arg,)

    def wait_acted(self, count, timeout):
        """Waits until the line has been logged `count` times; returns when it was seen."""
        wait_for(lambda: self.log_count(SIGNED_OUT_ELSEWHERE) >= count, timeout, 0.02,
                 "%d x %r" % (count, SIGNED_OUT_ELSEWHERE))
        return time.monotonic()

    def test_sign_out_from_the_command_line(self):
        self.write_record()
        self.set_cookie(self.main)
        settle(0.4)
        status, out, _ = self.cli("--talvo-signout")
        signed_out = time.monotonic()
        self.assertEqual((status, out), (0, "shared sign-in: signed out (record removed)\n"))
        acted = self.wait_acted(1, PERIOD + 2.0)
        # One watcher period, plus what a loaded machine adds to a check.
        self.assertLess(acted - signed_out, PERIOD + 0.6)
        # The start address chosen at start-up (the first argument), its cookies gone.
        reloaded = wait_page("main", seen={self.main.doc})
        self.assertEqual(reloaded.loaded["href"], self.arg)
        self.assertNotIn("x", self.cookies(reloaded))
        # Once per stamp.
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)
        self.assertEqual(self.log_count(SIGNED_OUT_ELSEWHERE), 1)

    def test_only_a_greater_stamp_acts(self):
        self.write_marker(-5)
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)
        stamp = now_ms()
        self.write_marker(stamp)
        self.wait_acted(1, PERIOD + 2.0)
        for smaller in (stamp - 10, stamp, "junk", ""):
            self.write_marker(smaller)
            self.assert_quiet(SIGNED_OUT_ELSEWHERE, seconds=PERIOD + 0.3)
        self.write_marker(stamp + 1)
        self.wait_acted(2, PERIOD + 2.0)
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)

    def test_focus_checks_at_once(self):
        win = self.main_window()
        # The first stamp is found by the watcher; that fixes the phase of its checks.
        first = now_ms()
        self.write_marker(first)
        acted = self.wait_acted(1, PERIOD + 2.0)
        reloaded = wait_page("main", seen={self.main.doc})
        # A new stamp, then focus away and back, well before the watcher's next check.
        settle(0.1)
        self.write_marker(first + 1)
        xdotool("windowminimize", "--sync", win["id"])
        xdotool("windowactivate", "--sync", win["id"])
        again = self.wait_acted(2, PERIOD + 2.0)
        self.assertLess(again - acted, PERIOD - 0.3,
                        "acted %.2f s after the watcher's check: not at focus" % (again - acted))
        wait_page("main", seen={self.main.doc, reloaded.doc})
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)
        self.assertEqual(self.log_count(SIGNED_OUT_ELSEWHERE), 2)

    def test_watcher_thread_ends_with_window_main(self):
        self.assertIn(WATCHER_THREAD, thread_names(self.shell.pid))
        # A second window keeps the event loop going once "main" is closed.
        set_driver("/app/brenvale/side")
        reply = self.main.call("talvo_open_window", {"url": APP_ORIGIN + "/app/brenvale/side?k=side",
                                                     "label": "talvo-battle-side", "title": "Side"})
        self.assertEqual(reply, {"ok": True, "value": None})
        side = wait_page("side")
        wait_for(lambda: len(process_windows(self.shell.pid)) == 2, 10, 0.1, "two windows")
        self.main.post("return await e2e.call('talvo_window_ctl', {op: 'close'});")
        wait_for(lambda: len(process_windows(self.shell.pid)) == 1, 10, 0.1, "main closed")
        # The next check finds the window gone and the thread ends; the shell itself goes on.
        wait_for(lambda: WATCHER_THREAD not in thread_names(self.shell.pid), 2 * PERIOD + 1.5, 0.1,
                 "the watcher thread to end")
        self.assertTrue(self.shell.running())
        self.assertEqual(side.call("tts_available")["ok"], True)
        # A sign-out now has no window to act on.
        self.write_marker(now_ms() + 1000)
        self.assert_quiet(SIGNED_OUT_ELSEWHERE)


if __name__ == "__main__":
    unittest.main()
