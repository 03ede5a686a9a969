#!/usr/bin/python3
"""Run the shell for real against the local demo platform.

    demo.py --shell PATH [--screenshot-only] [-- SHELL ARGS...]

The real platform is out of reach from here, so the shell runs inside the hermetic sandbox
against the fake platform's demo panel. With a usable X display the window opens there and the
demo lasts until the window is closed; without one the shell runs under Xvfb, a screenshot is
saved once the panel has loaded, and its path is printed.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"


def display_usable():
    if not os.environ.get("DISPLAY"):
        return False
    try:
        return subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=5).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def outside(argv):
    shell = None
    screenshot_only = False
    rest = []
    i = 0
    while i < len(argv):
        if argv[i] == "--shell" and i + 1 < len(argv):
            shell = os.path.abspath(argv[i + 1])
            i += 2
            continue
        if argv[i] == "--screenshot-only":
            screenshot_only = True
        elif argv[i] == "--":
            rest = argv[i + 1:]
            break
        i += 1
    if not shell or not os.path.exists(shell):
        sys.exit("demo: the shell is not built (expected --shell PATH)")
    artifacts = os.path.join(os.path.dirname(shell), "demo-artifacts")
    on_desktop = display_usable() and not screenshot_only
    opts = ["--host-display"] if on_desktop else ["--x11", "--wm"]
    # The shell lies at the top of its build directory, beside the settings it was built with.
    settings = os.path.join(os.path.dirname(shell), "generated", "talvo", "build_settings.json")
    env = dict(os.environ, E2E_SHELL=shell, E2E_BUILD_SETTINGS=settings,
               DEMO_ON_DESKTOP="1" if on_desktop else "0")
    cmd = [PYTHON, os.path.join(HERE, "sandbox.py")] + opts + [
        "--keyring", "--artifacts", artifacts, "--", PYTHON, os.path.abspath(__file__), "--inside"] + rest
    sys.exit(subprocess.call(cmd, env=env))


def inside(shell_args):
    sys.path.insert(0, HERE)
    import e2e

    shell = os.environ["E2E_SHELL"]
    proc = e2e.start([shell] + shell_args)
    platform = e2e.Platform()
    try:
        platform.wait_report(lambda r: isinstance(r.get("body"), dict), timeout=60)
    except AssertionError as e:
        proc.stop()
        print("demo: the panel did not load: %s" % e, file=sys.stderr)
        return 1
    if os.environ.get("DEMO_ON_DESKTOP") == "1":
        print("demo: the shell is running on your display; close its window to end the demo")
        return proc.wait(None) or 0
    path = e2e.screenshot("demo", settle=1.0)
    proc.stop()
    if not path:
        print("demo: the window stayed blank", file=sys.stderr)
        return 1
    print("demo: no display here; screenshot of the running shell: %s" % path)
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--inside":
        sys.exit(inside(sys.argv[2:]))
    outside(sys.argv[1:])
