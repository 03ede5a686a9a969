"""Window operations asked for from a worker thread, as the window commands do, and what the window
manager then sees; window events."""

import json
import re
import subprocess
import unittest

import e2e
from e2e import platform
from loom_pages import assert_clean_stderr, APP, dump, page, report_for, start_app

# The page runs the operations the test hands it, one after another: it polls for
# /fw/op/<label>/<n> (a JSON object) and reports each outcome as "op-<label>-<n>".
DRIVER = page("""
  var label = location.search.slice(1);
  for (var n = 1; ; n++) {
    var args = null;
    while (args === null) {
      try {
        var r = await fetch("/fw/op/" + label + "/" + n + "?t=" + Date.now(), {cache: "no-store"});
        var text = await r.text();
        // Paths the platform does not know may still answer with a page.
        if (r.ok && text.charAt(0) === "{") { args = JSON.parse(text); break; }
      } catch (e) {
        await report({page: "driver-error", error: String(e)});
      }
      await new Promise(function (res) { setTimeout(res, 50); });
    }
    await report({page: "op-" + label + "-" + n, result: await call("window_op", args)});
  }
""")


def screen_size():
    out = subprocess.run(["xwininfo", "-root"], stdout=subprocess.PIPE, text=True).stdout
    return (int(re.search(r"Width:\s*(\d+)", out).group(1)), int(re.search(r"Height:\s*(\d+)", out).group(1)))


class WindowOpsTest(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        platform.reset()
        platform.set_page("/fw/driver", DRIVER, host=e2e.APP_HOST)
        self.counters = {}
        self.proc = None

    def tearDown(self):
        if self.proc:
            self.proc.stop()
            assert_clean_stderr(self, self.proc)

    def start(self, *args, env=None):
        self.proc = start_app(*args, env=env)
        return self.proc

    def op(self, on, **args):
        n = self.counters[on] = self.counters.get(on, 0) + 1
        platform.set_page("/fw/op/%s/%d" % (on, n), json.dumps(args), host=e2e.APP_HOST)
        result = report_for("op-%s-%d" % (on, n))["result"]
        self.assertEqual(result, {"ok": None}, "%s on %s: %s" % (args, on, dump(result)))

    def settle(self, pred, message):
        return e2e.wait_for(pred, 10, 0.1, message)

    def test_sizes_states_and_frame(self):
        self.start(APP + "/fw/driver?main", env={"LOOM_TEST_MIN_WIDTH": "480", "LOOM_TEST_MIN_HEIGHT": "360"})
        win = e2e.find_window(r"^loom test main$")
        self.assertEqual((win["width"], win["height"]), (900, 700))
        # The configuration's default icon (16 by 16 pixels in the test application).
        icon = subprocess.run(["xprop", "-id", win["id"], "_NET_WM_ICON"], stdout=subprocess.PIPE, text=True).stdout
        self.assertIn("Icon (16 x 16)", icon)

        # Fractions are rounded to whole logical pixels.
        self.op("main", op="size", width=1000.4, height=700.6)
        self.settle(lambda: (lambda i: (i["width"], i["height"]) == (1000, 701))(e2e.window_info(win)), "1000x701")
        # The minimum size holds, each side on its own.
        self.op("main", op="size", width=300, height=500)
        self.settle(lambda: (lambda i: (i["width"], i["height"]) == (480, 500))(e2e.window_info(win)), "480x500")

        self.op("main", op="size", width=600, height=400)
        self.op("main", op="center")
        sw, sh = screen_size()

        def centred():
            i = e2e.window_info(win)
            return abs(i["x"] + i["width"] / 2 - sw / 2) <= 40 and abs(i["y"] + i["height"] / 2 - sh / 2) <= 40
        self.settle(centred, "a centred window")

        self.op("main", op="maximize")
        self.settle(lambda: e2e.wm_state(win)["maximized"], "maximised")
        self.op("main", op="unmaximize")
        self.settle(lambda: not e2e.wm_state(win)["maximized"], "restored")
        self.op("main", op="fullscreen")
        self.settle(lambda: e2e.wm_state(win)["fullscreen"], "full screen")
        self.op("main", op="unfullscreen")
        self.settle(lambda: not e2e.wm_state(win)["fullscreen"], "out of full screen")

        self.op("main", op="frameless")
        self.settle(lambda: e2e.wm_state(win)["frame_extents"] in (None, [0, 0, 0, 0]), "no frame")
        self.op("main", op="framed")
        self.settle(lambda: any(e2e.wm_state(win)["frame_extents"] or []), "a frame")

        self.op("main", op="hide")
        self.settle(lambda: e2e.window_info(win)["map_state"] != "IsViewable", "hidden")
        self.op("main", op="show")
        self.settle(lambda: e2e.window_info(win)["map_state"] == "IsViewable", "shown")

    def test_maximised_from_the_start(self):
        self.start(APP + "/fw/driver?main", env={"LOOM_TEST_MAXIMIZED": "1"})
        win = e2e.find_window(r"^loom test main$")
        self.settle(lambda: e2e.wm_state(win)["maximized"], "maximised")
        self.op("main", op="unmaximize")
        # Restored to the inner size it was built with.
        self.settle(lambda: (lambda i: (i["width"], i["height"]) == (900, 700))(e2e.window_info(win)), "900x700")

        # Out of the maximised state, resized and centred at once: the centring is for the new
        # size, which the window manager applies after the call has returned.
        self.op("main", op="maximize")
        self.settle(lambda: e2e.wm_state(win)["maximized"], "maximised again")
        self.op("main", op="restore_resize_center", width=700, height=500)
        sw, sh = screen_size()

        def centred():
            i = e2e.window_info(win)
            return ((i["width"], i["height"]) == (700, 500) and abs(i["x"] + i["width"] / 2 - sw / 2) <= 40
                    and abs(i["y"] + i["height"] / 2 - sh / 2) <= 40)
        self.settle(centred, "700x500 in the middle of the screen")

    def test_focus_moves_between_windows_and_is_reported(self):
        p = self.start(APP + "/fw/driver?main", "private-1", APP + "/fw/driver?private-1")
        main = e2e.find_window(r"^loom test main$")
        other = e2e.find_window(r"^loom test private-1$")
        self.op("main", op="focus", label="private-1")
        self.settle(lambda: e2e.wm_state(other)["focused"], "private-1 focused")
        p.wait_stdout(r"^window private-1 focus in$")
        self.op("private-1", op="focus", label="main")
        self.settle(lambda: e2e.wm_state(main)["focused"], "main focused")
        p.wait_stdout(r"^window main focus in$")
        p.wait_stdout(r"^window private-1 focus out$")

    def test_operations_on_a_closed_window_fail(self):
        p = self.start(APP + "/fw/driver?main", "private-2", APP + "/fw/driver?private-2")
        e2e.find_window(r"^loom test private-2$")
        self.op("main", op="close", label="private-2")
        p.wait_stdout(r"^window private-2 gone$")
        n = self.counters["main"] = self.counters["main"] + 1
        platform.set_page("/fw/op/main/%d" % n, json.dumps({"op": "show", "label": "private-2"}),
                          host=e2e.APP_HOST)
        self.assertEqual(report_for("op-main-%d" % n)["result"]["err"], "no window `private-2`")


if __name__ == "__main__":
    unittest.main()
