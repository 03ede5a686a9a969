"""Gate, readiness and app windows end to end: the own-page rule as pages meet it, and a second
instance of the shell started by talvo_open_app_window."""

import os
import signal
import unittest

import e2e
from e2e import APP_ORIGIN, wait_for

from driven_page import ShellTest, cmdline, process_windows, set_driver, settle, wait_page, zombie
from proc_tree import children_of

GATE_REFUSED = "gate: not the application's own page"
READY_REFUSED = "ready: not the application's own page"


class GateTest(ShellTest):
    def gate_replies(self, page):
        return [page.call(name) for name in ("talvo_gate_open", "talvo_gate_show", "talvo_app_ready")]

    def test_own_page_in_main(self):
        ok = {"ok": True, "value": None}
        self.assertEqual(self.gate_replies(self.main), [ok, ok, ok])

        # Another path on the app host in "main" is still the own page.
        set_driver("/other-panel")
        self.main.post("location.href = '/other-panel?k=main'; return true;")
        moved = wait_page("main", seen={self.main.doc})
        self.assertEqual(moved.loaded["href"], APP_ORIGIN + "/other-panel?k=main")
        self.assertEqual(self.gate_replies(moved), [ok, ok, ok])

    def test_frame_of_another_platform_host_inside_the_own_page_is_refused(self):
        """The tables admit the other host, and the window shows the own page; the frame is still
        not the own page."""
        set_driver("/frame-driver", host=e2e.OTHER_HOST)
        frame_url = "https://%s/frame-driver?k=frame" % e2e.OTHER_HOST
        self.main.post("var f = document.createElement('iframe');"
                       "f.src = '%s';"
                       "document.body.appendChild(f); return true;" % frame_url)
        frame = wait_page("frame")
        self.assertEqual(frame.loaded["href"], frame_url)
        self.assertEqual(self.gate_replies(frame), [
            {"ok": False, "error": GATE_REFUSED},
            {"ok": False, "error": GATE_REFUSED},
            {"ok": False, "error": READY_REFUSED},
        ])
        # The page around it still is.
        self.assertEqual(self.main.call("talvo_app_ready"), {"ok": True, "value": None})

    def test_http_page_in_main_is_refused(self):
        """An http page in "main" gets no gate: the command tables refuse its calls before the gate runs."""
        self.main.post("location.href = 'http://%s/app/brenvale?k=plain'; return true;" % e2e.APP_HOST)
        plain = wait_page("plain")
        # The tables admit only https pages, so no call reaches the gate and nothing is shown.
        for reply in self.gate_replies(plain):
            self.assertFalse(reply["ok"], reply)

    def test_other_label_is_refused(self):
        set_driver("/app/brenvale/side")
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/side?k=side", label="talvo-battle-side"))
        side = wait_page("side")
        self.assertEqual(self.gate_replies(side), [
            {"ok": False, "error": GATE_REFUSED},
            {"ok": False, "error": GATE_REFUSED},
            {"ok": False, "error": READY_REFUSED},
        ])


class OpenAppWindowTest(ShellTest):
    def shell_children(self):
        """Children of the shell that run the shell itself (its web engine's processes aside)."""
        binary = os.path.realpath(e2e.shell_binary())
        out = []
        for pid in children_of(self.shell.pid):
            try:
                if os.path.realpath("/proc/%d/exe" % pid) == binary:
                    out.append(pid)
            except OSError:
                pass
        return out

    def test_second_instance_at_the_normalised_address(self):
        typed = "HTTPS://%s:443/app/brenvale?k=second" % e2e.APP_HOST.upper()
        reply = self.main.call("talvo_open_app_window", {"url": typed})
        self.assertReply(reply)
        second = wait_page("second", timeout=40)
        normalised = APP_ORIGIN + "/app/brenvale?k=second"
        self.assertEqual(second.loaded["href"], normalised)
        # Its start address is the argument as it was given, i.e. as this process wrote it.
        self.assertEqual(second.loaded["panel"], normalised)

        children = self.shell_children()
        self.assertEqual([cmdline(p)[1:] for p in children], [[normalised]])
        child = children[0]
        wait_for(lambda: process_windows(child), 15, 0.1, "the second instance's window")
        # The first instance is no own page of the second's: the second has its own "main".
        self.assertEqual(second.call("talvo_app_ready"), {"ok": True, "value": None})

        # When it ends, the first instance collects it.
        os.kill(child, signal.SIGTERM)
        # A zombie stays a child (and has no executable to read) until it is collected.
        wait_for(lambda: child not in children_of(self.shell.pid), 15, 0.1, "the second instance collected")
        self.assertFalse(zombie(child))
        self.assertTrue(self.shell.running())

    def test_refusals_from_any_window(self):
        set_driver("/app/brenvale/side")
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/side?k=side", label="private-side"))
        side = wait_page("side")
        cases = [
            ("/app/brenvale", "bad address"),
            (e2e.APP_HOST + "/app/brenvale", "bad address"),
            ("http://%s/app/brenvale" % e2e.APP_HOST, "foreign host refused"),
            ("https://%s/app/brenvale" % e2e.FOREIGN_HOST, "foreign host refused"),
            ("https://%s/app/brenvale" % e2e.SUB_HOST, "foreign host refused"),
        ]
        for page in (self.main, side):
            for url, text in cases:
                self.assertRefused(page.call("talvo_open_app_window", {"url": url}), text)
        self.assertRefused(self.main.call("talvo_open_app_window", {}), contains="url")
        settle(1.0)
        self.assertEqual(self.shell_children(), [])


if __name__ == "__main__":
    unittest.main()
