"""The window commands end to end: talvo_window_ctl on the calling window as the window
manager sees it, and talvo_open_window's further panel windows."""

import unittest

import e2e
from e2e import APP_ORIGIN, START_URL, wait_for, wm_state, window_info

from driven_page import (ShellTest, docs, process_windows, set_driver, settle, wait_page, xdotool)

PANEL_TITLE = "\u062a\u0627\u0644\u0648\u0648"


class WindowCtlTest(ShellTest):
    def ctl(self, page, op, **sizes):
        sizes["op"] = op
        return page.call("talvo_window_ctl", sizes)

    def wait_inner(self, page, width, height):
        return wait_for(lambda: (lambda s: s if s == [width, height] else None)(page.size()), 10, 0.1,
                        "inner size %dx%d (have %r)" % (width, height, page.size()))

    def test_size_bounds_on_a_window_without_a_minimum(self):
        # "main" has a minimum size of its own; a further panel window has none.
        set_driver("/app/brenvale/small")
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/small?k=small", label="talvo-battle-s"))
        small = wait_page("small")
        self.assertReply(self.ctl(small, "size", width=100, height=100))
        self.wait_inner(small, 320, 240)
        self.assertReply(self.ctl(small, "size", width=-5, height=250.5))
        wait_for(lambda: (lambda s: s if s[0] == 320 and abs(s[1] - 250.5) <= 1 else None)(small.size()), 10, 0.1,
                 "320 by about 250.5")

    def test_size_does_not_go_below_the_minimum_of_main(self):
        # The command's own bounds make 100 by 100 into 320 by 240; "main" keeps 480 by 360.
        win = self.main_window()
        self.assertReply(self.ctl(self.main, "size", width=100, height=100))
        wait_for(lambda: not wm_state(win)["maximized"], 10, 0.1, "not maximised")
        wait_for(lambda: (lambda s: s if s[0] < 1280 else None)(self.main.size()), 10, 0.1, "the resize applied")
        settle(1.0)
        inner = self.main.size()
        self.assertGreaterEqual(inner[0], 480, inner)
        self.assertGreaterEqual(inner[1], 360, inner)

    def test_size_with_and_without_sizes(self):
        win = self.main_window()
        self.assertReply(self.ctl(self.main, "size", width=1000.5, height=700))
        inner = wait_for(lambda: (lambda s: s if abs(s[0] - 1000.5) <= 1 and s[1] == 700 else None)(
            self.main.size()), 10, 0.1, "about 1000.5 by 700")
        self.assertLessEqual(abs(inner[0] - 1000.5), 1)

        # Out of maximised and full-screen state, back to the default size, centred.
        self.assertReply(self.ctl(self.main, "maximize"))
        wait_for(lambda: wm_state(win)["maximized"], 10, 0.1, "maximised")
        self.assertReply(self.ctl(self.main, "size"))
        wait_for(lambda: not wm_state(win)["maximized"], 10, 0.1, "not maximised")
        self.wait_inner(self.main, 1280, 800)

        self.assertReply(self.ctl(self.main, "fullscreen"))
        wait_for(lambda: wm_state(win)["fullscreen"], 10, 0.1, "full screen")
        self.assertReply(self.ctl(self.main, "size"))
        wait_for(lambda: not wm_state(win)["fullscreen"], 10, 0.1, "not full screen")
        self.wait_inner(self.main, 1280, 800)

        # A size written as a text changes nothing.
        self.assertRefused(self.ctl(self.main, "size", width="640", height=480), contains="width")
        settle(0.5)
        self.assertEqual(self.main.size(), [1280, 800])

    def test_size_centres_the_resized_window(self):
        # "main" starts maximised: the resize takes it out of that state, and the
        # centring is for the new size on the 1920 by 1080 screen.
        win = self.main_window()
        for width, height in ((1000, 700), (1280, 800)):
            self.assertReply(self.ctl(self.main, "size", width=width, height=height))
            self.wait_inner(self.main, width, height)
            settle(1.0)
            info = window_info(win)
            self.assertLessEqual(abs(info["x"] + info["width"] / 2 - 960), 40, info)
            self.assertLessEqual(abs(info["y"] + info["height"] / 2 - 540), 60, info)

    def test_unknown_ops(self):
        for op in ("Size", " size", "resize", "minimize", ""):
            self.assertRefused(self.ctl(self.main, op), "talvo_window_ctl: unknown op")
        self.assertRefused(self.main.call("talvo_window_ctl", {"width": 5}), contains="op")

    def test_frameless_and_framed(self):
        win = self.main_window()
        wait_for(lambda: any(wm_state(win)["frame_extents"] or []), 10, 0.1, "a frame")
        self.assertReply(self.ctl(self.main, "frameless"))
        wait_for(lambda: not any(wm_state(win)["frame_extents"] or [1]), 10, 0.1, "no frame")
        self.assertReply(self.ctl(self.main, "framed"))
        wait_for(lambda: any(wm_state(win)["frame_extents"] or []), 10, 0.1, "a frame again")

    def test_front_shows_a_hidden_window(self):
        win = self.main_window()
        # The step waits before it calls, so the window can be hidden meanwhile.
        n = self.main.post("await e2e.report({kind: 'armed'}); await e2e.sleep(2000);"
                           "return await e2e.call('talvo_window_ctl', {op: 'front'});")
        e2e.platform.wait_report(lambda r: r["body"]["kind"] == "armed")
        xdotool("windowunmap", win["id"])
        wait_for(lambda: window_info(win)["map_state"] != "IsViewable", 5, 0.05, "the window hidden")
        self.assertEqual(self.main.result(n), {"ok": True, "value": None})
        wait_for(lambda: window_info(win)["map_state"] == "IsViewable", 10, 0.1, "the window shown")
        wait_for(lambda: wm_state(win)["focused"], 10, 0.1, "the window focused")

    def test_close_on_a_second_window(self):
        set_driver("/app/brenvale/second")
        url = APP_ORIGIN + "/app/brenvale/second?k=second"
        self.assertReply(self.open_window(url, label="talvo-battle-2", title="Second"))
        second = wait_page("second")
        e2e.find_window("^Second$")
        second.post("return await e2e.call('talvo_window_ctl', {op: 'close'});")
        wait_for(lambda: not [w for w in e2e.x_windows() if w["title"] == "Second"], 10, 0.1, "second closed")
        self.assertEqual(len(process_windows(self.shell.pid)), 1)
        # The label is free again: the same call builds a new window.
        self.assertReply(self.open_window(url, label="talvo-battle-2", title="Second"))
        wait_page("second", seen={second.doc})
        e2e.find_window("^Second$")


class OpenWindowTest(ShellTest):
    def test_new_window(self):
        set_driver("/app/other")
        reply = self.open_window(APP_ORIGIN + ":443/app/other?k=w1", label="talvo-battle-w1",
                                 title="Battle One", width=900, height=600)
        self.assertReply(reply)
        page = wait_page("w1")
        self.assertEqual(page.loaded["href"], APP_ORIGIN + "/app/other?k=w1")
        # The built-in start address, and no boot language, unlike "main".
        self.assertEqual(page.loaded["panel"], START_URL)
        self.assertEqual(page.loaded["bootLangType"], "undefined")
        self.assertEqual(self.main.loaded["bootLangType"], "string")
        win = e2e.find_window("^Battle One$")
        self.assertEqual(page.size(), [900, 600])
        self.assertEqual((win["width"], win["height"]), (900, 600))
        wait_for(lambda: wm_state(win)["focused"], 10, 0.1, "the new window focused")
        # Its pages may call what the tables allow for its label.
        self.assertEqual(page.call("tts_available")["ok"], True)

        # The same label again: shown and focused, nothing loaded, no new window.
        before = len(process_windows(self.shell.pid))
        self.assertReply(self.open_window(APP_ORIGIN + "/elsewhere?k=w1", label="talvo-battle-w1",
                                          title="Other", width=400, height=400))
        self.assertReply(self.open_window(APP_ORIGIN + "/elsewhere?k=x", label="main"))
        settle(1.5)
        self.assertEqual(docs("w1"), {page.doc})
        self.assertEqual(docs("main"), {self.main.doc})
        self.assertEqual(len(process_windows(self.shell.pid)), before)
        self.assertEqual(page.size(), [900, 600])

    def test_default_label_and_title(self):
        set_driver("/app/brenvale/game")
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/game?k=game", label="!!! ..."))
        game = wait_page("game")
        win = e2e.find_window("^%s$" % PANEL_TITLE)
        self.assertEqual(game.size(), [1280, 800])
        self.assertEqual((win["width"], win["height"]), (1280, 800))
        # "talvo-game" is in none of the tables' window patterns.
        self.assertFalse(game.call("tts_available")["ok"])
        self.assertFalse(game.call("talvo_window_ctl", {"op": "size"})["ok"])
        # The filtered label names the same window.
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/game?k=game2", label="talvo-game"))
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/game?k=game2"))
        settle(1.0)
        self.assertEqual(docs("game2"), set())

    def test_empty_title(self):
        set_driver("/app/brenvale/untitled")
        self.assertReply(self.open_window(APP_ORIGIN + "/app/brenvale/untitled?k=u", label="private-u", title=""))
        wait_page("u")
        wait_for(lambda: [w for w in process_windows(self.shell.pid) if w["title"] == ""], 10, 0.1,
                 "a window with an empty title")

    def test_refused_addresses(self):
        cases = [
            ("https://%s/app/brenvale" % e2e.FOREIGN_HOST, "talvo_open_window: foreign host refused"),
            ("http://%s/app/brenvale" % e2e.APP_HOST, "talvo_open_window: foreign host refused"),
            ("https://sub.%s/app/brenvale" % e2e.APP_HOST, "talvo_open_window: foreign host refused"),
            ("https://%s/app/brenvale" % e2e.OTHER_HOST, "talvo_open_window: foreign host refused"),
            ("/app/brenvale", "talvo_open_window: bad address"),
            (e2e.APP_HOST + "/app/brenvale", "talvo_open_window: bad address"),
        ]
        before = len(process_windows(self.shell.pid))
        for url, text in cases:
            self.assertRefused(self.open_window(url, label="talvo-battle-r"), text)
        self.assertRefused(self.main.call("talvo_open_window", {"url": APP_ORIGIN + "/", "width": "900"}),
                           contains="width")
        settle(1.0)
        self.assertEqual(len(process_windows(self.shell.pid)), before)


if __name__ == "__main__":
    unittest.main()
