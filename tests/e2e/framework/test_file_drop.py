"""The framework's own file drag-and-drop: with it on, dropped files become a window event and the
page event "loom://files-dropped"; with it off, the drop is the web engine's and the page's."""

import os
import subprocess
import time
import unittest

import e2e
from e2e import platform
from loom_pages import assert_clean_stderr, APP, dump, page, report_for, start_app

HERE = os.path.dirname(os.path.abspath(__file__))

DROP_PAGE = page("""
  var out = {page: "drop-page", framework: [], dom: []};
  document.addEventListener("dragover", function (e) { e.preventDefault(); });
  document.addEventListener("drop", function (e) {
    e.preventDefault();
    var names = [];
    for (var i = 0; i < e.dataTransfer.files.length; i++) names.push(e.dataTransfer.files[i].name);
    out.dom.push(names);
    report({page: "dom-drop", names: names, types: Array.from(e.dataTransfer.types),
            uris: e.dataTransfer.getData("text/uri-list")});
  });
  try {
    await window.__LOOM__.subscribe("loom://files-dropped", function (e) {
      out.framework.push(e.payload);
      report({page: "framework-drop", payload: e.payload});
    });
    out.listening = true;
  } catch (e) { out.listening = String(e); }
  await report({page: "drop-ready", listening: out.listening});
""", extra_html="<div style='position:fixed;inset:0;background:#345'></div>")


# A link to drag and a place to drop it, in page pixels (the web view fills the window).
LINK_PAGE = page("""
  document.addEventListener("dragover", function (e) { e.preventDefault(); });
  document.addEventListener("drop", function (e) {
    e.preventDefault();
    report({page: "link-drop", types: Array.from(e.dataTransfer.types),
            uris: e.dataTransfer.getData("text/uri-list")});
  });
  try {
    await window.__LOOM__.subscribe("loom://files-dropped", function (e) {
      report({page: "framework-drop", payload: e.payload});
    });
  } catch (e) {}
  await report({page: "link-ready"});
""", extra_html=(
    "<a id='link' href='" + APP + "/fw/linked' style='position:fixed;left:40px;top:40px;"
    "width:300px;height:80px;display:block;font-size:40px;background:#cde'>drag me</a>"
    "<div style='position:fixed;left:400px;top:300px;width:400px;height:300px;background:#345'></div>"))


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, stdout=subprocess.DEVNULL)


def drag(from_xy, to_xy, steps=12):
    xdotool("mousemove", *from_xy)
    time.sleep(0.2)
    xdotool("mousedown", 1)
    fx, fy = from_xy
    tx, ty = to_xy
    for i in range(1, steps + 1):
        xdotool("mousemove", fx + (tx - fx) * i // steps, fy + (ty - fy) * i // steps)
        time.sleep(0.05)
    time.sleep(0.3)
    xdotool("mousemove", tx + 3, ty + 3)
    time.sleep(0.3)
    xdotool("mouseup", 1)


class FileDropTest(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        platform.reset()
        platform.set_page("/fw/drop", DROP_PAGE, host=e2e.APP_HOST)
        self.dir = os.path.join(os.environ.get("E2E_SANDBOX_TMP", "/tmp"), "drops")
        os.makedirs(self.dir, exist_ok=True)
        self.file = os.path.join(self.dir, "dropped file.txt")
        with open(self.file, "w") as f:
            f.write("hello\n")
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.stop()
            assert_clean_stderr(self, p)

    def run_drop(self, env=None):
        app = start_app(APP + "/fw/drop", env=env)
        self.procs.append(app)
        self.assertIs(report_for("drop-ready")["listening"], True)
        win = e2e.find_window(r"^loom test main$")
        source = e2e.start(["/usr/bin/python3", os.path.join(HERE, "drag_source.py"), self.file], name="drag_source")
        self.procs.append(source)
        m = source.wait_stdout(r"^ready (\d+) (\d+)$", 15)
        target = (win["x"] + win["width"] // 2, win["y"] + win["height"] // 2)
        drag((int(m.group(1)), int(m.group(2))), target)
        return app, source

    def test_dropped_files_become_framework_events(self):
        app, source = self.run_drop()
        source.wait_stdout(r"^sent$", 15)
        payload = report_for("framework-drop")["payload"]
        self.assertEqual(payload["paths"], [self.file], dump(payload))
        self.assertIn("x", payload["position"])
        app.wait_stdout(r"^window main files-dropped %s$" % self.file.replace(" ", " "))
        time.sleep(0.5)
        self.assertFalse([r for r in platform.reports() if r["body"]["page"] == "dom-drop"],
                         "the page does not see the framework's drop")

    def test_with_the_switch_off_the_drop_is_the_pages(self):
        app, source = self.run_drop(env={"LOOM_TEST_NO_FILE_DROP": "1"})
        drop = report_for("dom-drop")
        # The engine hands the page the drop (what it shows of the file is the engine's business).
        self.assertIn("text/uri-list", drop["types"], dump(drop))
        time.sleep(0.5)
        self.assertNotIn("files-dropped", app.stdout_text())
        self.assertFalse([r for r in platform.reports() if r["body"]["page"] == "framework-drop"])


class InPageDragTest(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()
        platform.reset()
        platform.set_page("/fw/link", LINK_PAGE, host=e2e.APP_HOST)
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.stop()
            assert_clean_stderr(self, p)

    def test_a_drag_that_starts_in_the_page_stays_the_pages(self):
        # A link carries text/uri-list too; with file drops on, the page must still get its own drag.
        app = start_app(APP + "/fw/link")
        self.procs.append(app)
        report_for("link-ready")
        win = e2e.find_window(r"^loom test main$")
        time.sleep(0.5)
        drag((win["x"] + 150, win["y"] + 80), (win["x"] + 600, win["y"] + 450))
        drop = report_for("link-drop")
        self.assertIn("text/uri-list", drop["types"], dump(drop))
        self.assertIn(APP + "/fw/linked", drop["uris"])
        time.sleep(0.5)
        self.assertFalse([r for r in platform.reports() if r["body"]["page"] == "framework-drop"])
        self.assertNotIn("files-dropped", app.stdout_text())


if __name__ == "__main__":
    unittest.main()
