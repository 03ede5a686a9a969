#!/usr/bin/python3
"""Runs a program on a private X display.

Inside fresh user, mount, pid and network namespaces (when the machine allows
them) with a private /tmp: Xvfb's lock files and sockets live in /tmp, and a
shared one lets parallel runs take over each other's displays. Xvfb picks its
own display number (-displayfd). Everything started here ends with it.

Usage: run_under_xvfb.py PROGRAM [ARG...]
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile

SANDBOX_MARK = "TALVO_URL_DIFF_SANDBOXED"
UNSHARE = ["unshare", "-r", "-n", "-m", "-p", "-f", "--mount-proc"]


def sandbox_available():
    if shutil.which("unshare") is None:
        return False
    probe = subprocess.run(UNSHARE + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x800x24"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 15)
        if not ready:
            break
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not report a display")
    return xvfb, ":" + number.strip().decode()


def entries_under_tmp(argv):
    """Top-level entries of /tmp that the program and its arguments name."""
    names = set()
    for item in argv + [os.getcwd()]:
        for part in item.split("="):
            path = os.path.abspath(part) if part.startswith("/") else None
            if path and path.startswith("/tmp/"):
                names.add(path.split("/")[2])
    return sorted(names)


def make_tmp_private(argv):
    """Mounts a fresh /tmp and binds back the entries of the old one in use.

    The old /tmp stays reachable through a directory descriptor opened
    before the new one covers it.
    """
    keep = entries_under_tmp(argv)
    cwd = os.getcwd()
    old_tmp = os.open("/tmp", os.O_RDONLY | os.O_DIRECTORY)
    try:
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp"], check=True)
        for name in keep:
            source = "/proc/self/fd/%d/%s" % (old_tmp, name)
            target = os.path.join("/tmp", name)
            if os.path.isdir(source):
                os.mkdir(target)
            else:
                open(target, "w").close()
            # Without --no-canonicalize, mount would resolve the source to
            # "/tmp/<name>" again, which is now the new, empty /tmp.
            subprocess.run(["mount", "--no-canonicalize", "--bind", source, target], check=True,
                           pass_fds=(old_tmp,))
    finally:
        os.close(old_tmp)
    # Re-enter the working directory through the new mounts.
    os.chdir(cwd)


def run_inside(argv, private_tmp):
    if private_tmp:
        make_tmp_private(argv)
        subprocess.run(["ip", "link", "set", "lo", "up"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    home = tempfile.mkdtemp(prefix="url-diff-")
    runtime = os.path.join(home, "run")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        "NO_AT_BRIDGE": "1",
        "GDK_BACKEND": "x11",
    })
    env.pop("WAYLAND_DISPLAY", None)
    xvfb, display = start_xvfb()
    env["DISPLAY"] = display
    try:
        return subprocess.run(argv, env=env).returncode
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    argv = sys.argv[1:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get(SANDBOX_MARK) == "1":
        return run_inside(argv, private_tmp=True)
    if sandbox_available():
        env = dict(os.environ, **{SANDBOX_MARK: "1"})
        return subprocess.run(UNSHARE + [sys.executable, os.path.abspath(__file__)] + argv, env=env).returncode
    print("run_under_xvfb: no namespaces here; running on the shared /tmp", file=sys.stderr)
    return run_inside(argv, private_tmp=False)


if __name__ == "__main__":
    sys.exit(main())
