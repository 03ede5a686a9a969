"""Web content in the engine's sandbox: the web process in namespaces of its own, and where the
sandbox cannot start, pages that run all the same and one line that says so."""

import os
import unittest

import e2e
from e2e import platform, wait_for
from proc_tree import descendants
from loom_pages import APP, QUIET_LEAKS, app_binary, assert_clean_stderr, page, report_for, start_app

# What the engine confines its web process with. Not the IPC namespace on X11 (shared memory with
# the X server), and a user namespace only where the sandbox is not root already (inside the e2e
# sandbox it is).
OWN_NAMESPACES = ["pid", "net", "uts", "mnt"]
NO_SANDBOX = "loom: web content runs without the engine's sandbox: "


def web_processes(pid):
    """The engine's web processes below pid (not the sandbox's own bwrap processes around them)."""
    out = []
    for child in descendants(pid):
        try:
            with open("/proc/%d/cmdline" % child, "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if os.path.basename(argv0) == "WebKitWebProcess":
            out.append(child)
    return out


def namespace(pid, kind):
    return os.readlink("/proc/%d/ns/%s" % (pid, kind))


def own_namespaces(web, app):
    return [kind for kind in OWN_NAMESPACES if namespace(web, kind) != namespace(app, kind)]


class WebSandboxTest(unittest.TestCase):
    def setUp(self):
        e2e.require_sandbox()

    def run_page(self, proc):
        """Web processes of proc once its page has called a command and had the reply."""
        self.addCleanup(lambda: (proc.stop(), assert_clean_stderr(self, proc)))
        r = report_for("sandboxed")
        self.assertEqual(r["echo"], {"ok": {"n": 1}})
        return wait_for(lambda: web_processes(proc.pid), 10, message="the engine's web process")

    @staticmethod
    def serve_page():
        platform.reset()
        platform.set_page("/fw/sandboxed", page("""
          await report({page: "sandboxed", echo: await call("echo", {n: 1})});
        """), host=e2e.APP_HOST)

    def test_the_web_process_runs_in_namespaces_of_its_own(self):
        self.serve_page()
        proc = start_app(APP + "/fw/sandboxed")
        for web in self.run_page(proc):
            self.assertEqual(own_namespaces(web, proc.pid), OWN_NAMESPACES)
            # Its own pid namespace, nested in ours.
            with open("/proc/%d/status" % web) as f:
                nspid = [line.split()[1:] for line in f if line.startswith("NSpid:")][0]
            self.assertEqual(len(nspid), 2, nspid)
        self.assertNotIn(NO_SANDBOX, proc.stderr_text())

    def test_where_the_sandbox_cannot_start_pages_run_and_the_app_says_so_once(self):
        # In a mount namespace of the app's own: the sandbox's program gone, or one that fails
        # as it does where the kernel refuses it namespaces.
        cases = [
            ("mount --bind /bin/false /usr/bin/bwrap",
             "/usr/bin/bwrap cannot set up its namespaces here: exit status 1"),
            ("mount -t tmpfs none /usr/bin", "no /usr/bin/bwrap (No such file or directory)"),
        ]
        for mount, why in cases:
            with self.subTest(mount):
                self.serve_page()
                proc = e2e.start(["unshare", "-m", "--propagation", "private", "sh", "-c",
                                  mount + ' && exec "$@"', "sh", app_binary(), APP + "/fw/sandboxed"],
                                 env=dict(QUIET_LEAKS), name="loom_test_app")
                for web in self.run_page(proc):
                    self.assertEqual(own_namespaces(web, proc.pid), [])
                lines = [line for line in proc.stderr_lines() if line.startswith(NO_SANDBOX)]
                self.assertEqual(lines, [NO_SANDBOX + why])
                proc.stop()


if __name__ == "__main__":
    unittest.main()
