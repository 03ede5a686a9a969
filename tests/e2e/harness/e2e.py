"""Helpers for end-to-end tests that run inside the sandbox (see sandbox.py and README.md).

    from e2e import platform, start, screenshot, standin_calls

Everything here reads the sandbox's environment (E2E_*); outside the sandbox, `in_sandbox()`
is false and the helpers that need the sandbox raise unittest.SkipTest.
"""

import json
import os
import re
import signal
import ssl
import subprocess
import sys
import time
import unittest
import urllib.error
import urllib.request
import warnings

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"

# The hosts of the build under test; the tests take every host name from here.
from hosts import (APP_HOST, APP_LOOKALIKE_HOST, APP_ORIGIN, FOREIGN_HOST, LOOKALIKE_HOST,  # noqa: E402,F401
                   NOCERT_HOST, OTHER_HOST, PLATFORM_DOMAIN, SIGNIN_SERVICE, START_URL, SUB_HOST)


def in_sandbox():
    return os.environ.get("E2E_SANDBOX") == "1"


def require_sandbox():
    if not in_sandbox():
        raise unittest.SkipTest("needs the e2e sandbox (run through tests/e2e/harness/sandbox.py)")


def shell_binary():
    """Path of the shell under test (E2E_SHELL); skips the test when it is not built."""
    path = os.environ.get("E2E_SHELL", "")
    if not path or not os.path.exists(path):
        raise unittest.SkipTest("E2E_SHELL is not set or not built")
    return path


def wait_for(pred, timeout=10.0, interval=0.05, message="condition"):
    """Poll pred() until it returns a true value, which is returned; AssertionError on timeout."""
    deadline = time.monotonic() + timeout
    last_exc = None
    while True:
        try:
            value = pred()
            if value:
                return value
        except Exception as e:  # noqa: BLE001 - a predicate may fail while things settle
            last_exc = e
        if time.monotonic() >= deadline:
            extra = " (last error: %r)" % last_exc if last_exc else ""
            raise AssertionError("timed out after %.1f s waiting for %s%s" % (timeout, message, extra))
        time.sleep(interval)


# ------------------------------------------------------------------------------------------
# the fake platform
# ------------------------------------------------------------------------------------------

class Platform:
    """Client of the fake platform's /__test/* control endpoints."""

    def __init__(self, base=None):
        self._base = base
        self._ctx = None
        self._opener = None

    @property
    def base(self):
        base = self._base or os.environ.get("E2E_CONTROL_URL")
        if not base:
            raise unittest.SkipTest("no fake platform (E2E_CONTROL_URL unset)")
        return base.rstrip("/")

    def _open(self, method, path, body=None, timeout=10):
        if self._opener is None:
            self._ctx = ssl.create_default_context(cafile=SYSTEM_BUNDLE)
            self._opener = urllib.request.build_opener(
                urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=self._ctx))
        data = None
        headers = {}
        if body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        req = urllib.request.Request(self.base + path, data=data, method=method, headers=headers)
        try:
            with self._opener.open(req, timeout=timeout) as resp:
                raw = resp.read()
        except urllib.error.HTTPError as e:
            raise AssertionError("fake platform %s %s: %s %s" % (method, path, e.code, e.read()[:500])) from None
        return json.loads(raw) if raw else None

    def url(self, path="/", host=APP_HOST, scheme="https"):
        return "%s://%s%s" % (scheme, host, path)

    # faults
    def set_fault(self, path, fault):
        """fault: {"status": n[, "json"|"raw"|"body": ...]} or {"mode": "no-head"|"stall-body"|"drop"};
        optional "once": true, "delay": seconds, "headers": {...}. None removes the path's fault."""
        self._open("POST", "/__test/faults", {path: fault})

    def set_faults(self, faults):
        self._open("POST", "/__test/faults", faults)

    def faults(self):
        return self._open("GET", "/__test/faults")

    def clear_faults(self):
        self._open("DELETE", "/__test/faults")

    # requests
    def requests(self, path=None, method=None, host=None):
        out = self._open("GET", "/__test/requests")
        return [r for r in out
                if (path is None or r["path"] == path)
                and (method is None or r["method"] == method)
                and (host is None or r["host"] == host)]

    def wait_requests(self, path, count=1, timeout=10.0, **kw):
        """Wait until at least `count` requests to `path` were recorded; returns them."""
        try:
            return wait_for(lambda: (lambda rs: rs if len(rs) >= count else None)(self.requests(path, **kw)),
                            timeout, 0.05, "%d request(s) to %s" % (count, path))
        except AssertionError as e:
            seen = [(r["method"], r["host"], r["path"]) for r in self.requests()]
            raise AssertionError("%s; recorded: %s" % (e, seen)) from None

    def clear_requests(self):
        self._open("DELETE", "/__test/requests")

    # reports posted by pages
    def reports(self):
        return self._open("GET", "/__test/reports")

    def wait_report(self, pred=None, timeout=20.0):
        """Poll until a report with pred(report) true arrives and return it. A predicate that raises
        (a missing key, say) counts as no match."""
        pred = pred or (lambda r: True)
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            seen = self.reports()
            for r in seen:
                try:
                    if pred(r):
                        return r
                except Exception:  # noqa: BLE001
                    pass
            if time.monotonic() >= deadline:
                raise AssertionError("no matching report after %.1f s; arrived: %s" % (
                    timeout, json.dumps(seen, indent=1)[:4000]))
            time.sleep(0.1)

    def clear_reports(self):
        self._open("DELETE", "/__test/reports")

    # pages
    def set_page(self, path, html, host=None, headers=None, status=200):
        body = {"path": path, "html": html, "headers": headers or {}, "status": status}
        if host:
            body["host"] = host
        self._open("POST", "/__test/page", body)

    def reset_pages(self):
        self._open("DELETE", "/__test/page")

    def reset(self):
        """Forget requests, reports, faults and pages."""
        self._open("POST", "/__test/reset", {})


platform = Platform()


# ------------------------------------------------------------------------------------------
# processes
# ------------------------------------------------------------------------------------------

class Proc:
    """A started process whose stdout and stderr go to files that can be read while it runs."""

    _count = 0

    def __init__(self, cmd, env=None, cwd=None, name=None):
        Proc._count += 1
        tmp = os.environ.get("E2E_SANDBOX_TMP") or os.environ.get("TMPDIR") or "/tmp"
        logdir = os.path.join(tmp, "procs")
        os.makedirs(logdir, exist_ok=True)
        stem = "%s-%d-%d" % (name or os.path.basename(cmd[0]), os.getpid(), Proc._count)
        self.stdout_path = os.path.join(logdir, stem + ".out")
        self.stderr_path = os.path.join(logdir, stem + ".err")
        full_env = dict(os.environ)
        if env:
            for k, v in env.items():
                if v is None:
                    full_env.pop(k, None)
                else:
                    full_env[k] = str(v)
        self.cmd = list(cmd)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.popen = subprocess.Popen(self.cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                          env=full_env, cwd=cwd, start_new_session=True)
        self.pid = self.popen.pid

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    @property
    def returncode(self):
        return self.popen.returncode

    def poll(self):
        return self.popen.poll()

    def running(self):
        return self.popen.poll() is None

    @staticmethod
    def _read(path):
        with open(path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def stdout_text(self):
        return self._read(self.stdout_path)

    def stderr_text(self):
        return self._read(self.stderr_path)

    def stdout_lines(self):
        return self.stdout_text().splitlines()

    def stderr_lines(self):
        return self.stderr_text().splitlines()

    def _wait_line(self, which, regex, timeout):
        rx = re.compile(regex)
        reader = self.stderr_lines if which == "stderr" else self.stdout_lines
        deadline = time.monotonic() + timeout
        while True:
            for line in reader():
                m = rx.search(line)
                if m:
                    return m
            exited = self.popen.poll() is not None
            if exited:
                # one more look: the last line may have landed just before the exit
                for line in reader():
                    m = rx.search(line)
                    if m:
                        return m
            if exited or time.monotonic() >= deadline:
                if exited:
                    why = "process exited with %s" % self.popen.returncode
                else:
                    why = "timed out after %.1f s" % timeout
                raise AssertionError("%s: no %s line matching %r; %s:\n%s" % (
                    self.cmd[0], which, regex, which, "\n".join(reader()[-60:])) + "\n(" + why + ")")
            time.sleep(0.05)

    def wait_stderr(self, regex, timeout=20.0):
        """Wait for a stderr line matching regex (re.search); returns the match object."""
        return self._wait_line("stderr", regex, timeout)

    def wait_stdout(self, regex, timeout=20.0):
        return self._wait_line("stdout", regex, timeout)

    def wait(self, timeout=20.0):
        """Wait for the exit and return the exit status (negative: killed by that signal)."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s still running after %.1f s; stderr:\n%s" % (
                self.cmd[0], timeout, "\n".join(self.stderr_lines()[-60:]))) from None

    def signal(self, signum):
        if self.popen.poll() is None:
            os.killpg(self.pid, signum)

    def stop(self, grace=5.0):
        """SIGTERM to the process group, SIGKILL after `grace` seconds; returns the exit status."""
        if self.popen.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.popen.wait()
        else:
            # children left behind in the group go too
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        return self.popen.returncode


def start(cmd, env=None, cwd=None, name=None):
    """Start cmd (a list) with the sandbox's environment plus env (a value None removes a variable)."""
    return Proc(cmd, env=env, cwd=cwd, name=name)


# ------------------------------------------------------------------------------------------
# the X screen
# ------------------------------------------------------------------------------------------

def _x(cmd):
    # A UTF-8 locale makes xprop print titles as they are rather than as octal escapes.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    res = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    return res.returncode, res.stdout.decode("utf-8", errors="replace")


def _imagemagick(tool):
    # Prefer the distribution's binaries over anything earlier on PATH.
    for path in ("/usr/bin/" + tool,):
        if os.path.exists(path):
            return path
    return tool


def screenshot(name, timeout=5.0, settle=0.0, warn=True):
    """Save the whole X screen as E2E_ARTIFACTS/<name>.png once it is not a single colour.
    Returns the path, or None (with a warning unless warn=False; the blank image is kept) if it
    stays blank. settle: seconds to wait first (a page just loaded often paints a moment later)."""
    if not os.environ.get("DISPLAY"):
        raise unittest.SkipTest("no X display (run the sandbox with --x11)")
    artifacts = os.environ.get("E2E_ARTIFACTS") or os.environ.get("TMPDIR") or "/tmp"
    os.makedirs(artifacts, exist_ok=True)
    safe = re.sub(r"[^A-Za-z0-9._-]+", "_", name)
    path = os.path.join(artifacts, safe if safe.endswith(".png") else safe + ".png")
    if settle:
        time.sleep(settle)
    deadline = time.monotonic() + timeout
    while True:
        rc, _ = _x([_imagemagick("import"), "-window", "root", path])
        if rc == 0:
            rc, colours = _x([_imagemagick("identify"), "-format", "%k", path])
            if rc == 0 and colours.strip().isdigit() and int(colours.strip()) > 1:
                return path
        if time.monotonic() >= deadline:
            break
        time.sleep(0.25)
    if warn:
        msg = "screenshot %s is still blank after %.1f s" % (path, timeout)
        warnings.warn(msg)
        sys.stderr.write("warning: " + msg + "\n")
    return None


def _parse_xprop(out):
    # "NAME(TYPE) = value", "NAME(WINDOW): window id # 0x..", or "NAME:  not found."
    m = re.match(r"^[^\s(:=]+(\([^)]*\))?\s*(=|:)\s*(.*)$", out.strip(), re.S)
    if not m or m.group(1) is None:
        return None
    return m.group(3).strip()


def _prop(window, name):
    rc, out = _x(["xprop", "-id", str(window), name])
    return _parse_xprop(out) if rc == 0 else None


def _root_prop(name):
    rc, out = _x(["xprop", "-root", name])
    return _parse_xprop(out) if rc == 0 else None


def _window_id(window):
    if isinstance(window, dict):
        window = window["id"]
    if isinstance(window, int):
        return "0x%x" % window
    return str(window)


def _strip_quotes(value):
    """Decode one quoted xprop string value (backslash escapes, octal bytes, raw UTF-8)."""
    if value is None:
        return None
    m = re.match(r'^"(.*)"', value, re.S)
    if not m:
        return value
    body, out, i = m.group(1), bytearray(), 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            nxt = body[i + 1]
            octal = re.match(r"[0-7]{1,3}", body[i + 1:])
            if octal:
                out.append(int(octal.group(0), 8) & 0xFF)
                i += 1 + len(octal.group(0))
                continue
            out += {"n": b"\n", "t": b"\t"}.get(nxt, nxt.encode("utf-8"))
            i += 2
            continue
        out += c.encode("utf-8")
        i += 1
    return out.decode("utf-8", errors="replace")


def window_info(window):
    """Title, class, pid, geometry and map state of one window (id as int, '0x..' or a dict)."""
    wid = _window_id(window)
    rc, out = _x(["xwininfo", "-id", wid])
    if rc != 0:
        return None
    def field(label):
        m = re.search(r"^\s*%s:\s*(.+)$" % re.escape(label), out, re.M)
        return m.group(1).strip() if m else None
    title = _prop(wid, "_NET_WM_NAME") or _prop(wid, "WM_NAME")
    wm_class = _prop(wid, "WM_CLASS")
    pid = _prop(wid, "_NET_WM_PID")
    return {
        "id": wid,
        "title": _strip_quotes(title) if title else "",
        "class": [c.strip().strip('"') for c in wm_class.split(",")] if wm_class else [],
        "pid": int(pid) if pid and pid.isdigit() else None,
        "x": int(field("Absolute upper-left X") or 0),
        "y": int(field("Absolute upper-left Y") or 0),
        "width": int(field("Width") or 0),
        "height": int(field("Height") or 0),
        "map_state": field("Map State"),
    }


def x_windows(include_unmapped=False):
    """Top-level client windows: the window manager's client list when one runs, else the
    root's mapped children. Each is a dict as window_info() gives."""
    ids = []
    clients = _root_prop("_NET_CLIENT_LIST")
    if clients is not None and os.environ.get("E2E_WM"):
        ids = re.findall(r"0x[0-9a-fA-F]+", clients)
    else:
        rc, out = _x(["xwininfo", "-root", "-children"])
        if rc == 0:
            ids = re.findall(r"^\s+(0x[0-9a-fA-F]+)", out, re.M)
    out = []
    for wid in ids:
        info = window_info(wid)
        if info is None:
            continue
        if not include_unmapped and info["map_state"] != "IsViewable":
            continue
        out.append(info)
    return out


def find_window(title_regex, timeout=10.0):
    """Wait for a top-level window whose title matches (re.search); returns its dict."""
    rx = re.compile(title_regex)
    try:
        return wait_for(lambda: next((w for w in x_windows() if rx.search(w["title"])), None), timeout,
                        0.1, "a window titled %r" % title_regex)
    except AssertionError as e:
        raise AssertionError("%s; windows: %s" % (e, [(w["title"], w["id"]) for w in x_windows()])) from None


def wm_state(window):
    """What the window manager says of a window: maximised, fullscreen, hidden, focused, the raw
    _NET_WM_STATE atoms and the frame extents (all zero for an undecorated window)."""
    wid = _window_id(window)
    raw = _prop(wid, "_NET_WM_STATE") or ""
    states = re.findall(r"_NET_WM_STATE_[A-Z_]+", raw)
    active = _root_prop("_NET_ACTIVE_WINDOW") or ""
    m = re.search(r"0x[0-9a-fA-F]+", active)
    extents = _prop(wid, "_NET_FRAME_EXTENTS")
    ext = [int(v) for v in re.findall(r"\d+", extents)] if extents else None
    return {
        "maximized": "_NET_WM_STATE_MAXIMIZED_VERT" in states and "_NET_WM_STATE_MAXIMIZED_HORZ" in states,
        "fullscreen": "_NET_WM_STATE_FULLSCREEN" in states,
        "hidden": "_NET_WM_STATE_HIDDEN" in states,
        "focused": bool(m) and int(m.group(0), 16) == int(wid, 16),
        "states": states,
        "frame_extents": ext,
    }


# ------------------------------------------------------------------------------------------
# stand-ins for outside programs
# ------------------------------------------------------------------------------------------

def standin_calls(prog=None):
    """Calls recorded by the stand-ins, oldest first: {"prog", "argv" (arguments after the
    program name), "argv0", "time", "pid", "ppid"}."""
    path = os.environ.get("E2E_STANDINS_LOG")
    if not path:
        raise unittest.SkipTest("no stand-ins (not in the sandbox)")
    calls = []
    try:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line:
                    calls.append(json.loads(line))
    except FileNotFoundError:
        return []
    return [c for c in calls if prog is None or c["prog"] == prog]


def clear_standin_calls():
    path = os.environ.get("E2E_STANDINS_LOG")
    if path:
        open(path, "w").close()


def set_standin_behaviour(prog, exit=0, sleep=0.0, stdout=""):
    """Make a stand-in exit with `exit` after printing `stdout` and sleeping `sleep` seconds."""
    d = os.environ["E2E_STANDINS_BEHAVIOUR"]
    with open(os.path.join(d, prog + ".json"), "w") as f:
        json.dump({"exit": exit, "sleep": sleep, "stdout": stdout}, f)


def remove_standin(prog):
    """Take a stand-in off PATH (the program is then missing); restore_standin() brings it back."""
    path = os.path.join(os.environ["E2E_STANDINS_BIN"], prog)
    if os.path.exists(path):
        os.rename(path, path + ".removed")


def restore_standin(prog):
    path = os.path.join(os.environ["E2E_STANDINS_BIN"], prog)
    if os.path.exists(path + ".removed"):
        os.rename(path + ".removed", path)


# ------------------------------------------------------------------------------------------
# the secret store, as sibling applications use it
# ------------------------------------------------------------------------------------------

def _attr_args(attrs):
    out = []
    for k, v in attrs.items():
        out += [str(k), str(v)]
    return out


def secret_tool_store(attrs, secret, label="e2e item"):
    res = subprocess.run(["secret-tool", "store", "--label=" + label, *_attr_args(attrs)],
                         input=secret.encode("utf-8"), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=20)
    if res.returncode != 0:
        raise AssertionError("secret-tool store failed: %s" % res.stderr.decode(errors="replace"))


def secret_tool_lookup(attrs):
    """The secret (text) of the item with these attributes, or None when there is none."""
    res = subprocess.run(["secret-tool", "lookup", *_attr_args(attrs)], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    if res.returncode != 0:
        return None
    return res.stdout.decode("utf-8", errors="replace")


def secret_tool_clear(attrs):
    subprocess.run(["secret-tool", "clear", *_attr_args(attrs)], stdin=subprocess.DEVNULL,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)


def secret_tool_search(attrs):
    """All items matching attrs: a list of {"label", "secret", "attributes"}."""
    res = subprocess.run(["secret-tool", "search", "--all", "--unlock", *_attr_args(attrs)],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    items, cur = [], None
    text = res.stdout.decode("utf-8", errors="replace") + "\n" + res.stderr.decode("utf-8", errors="replace")
    for line in text.splitlines():
        if line.startswith("[/"):
            cur = {"path": line.strip("[]"), "attributes": {}}
            items.append(cur)
        elif cur is not None and " = " in line:
            k, v = line.split(" = ", 1)
            if k.startswith("attribute."):
                cur["attributes"][k[len("attribute."):]] = v
            elif k in ("label", "secret"):
                cur[k] = v
    return items


def keyring_backend():
    """python3-keyring's Secret Service backend (another real client of the store)."""
    from keyring.backends import SecretService  # Debian's python3-keyring
    kr = SecretService.Keyring()
    if kr.priority <= 0:
        raise unittest.SkipTest("python3-keyring's Secret Service backend is not usable here")
    return kr


def keyring_set(service, username, secret):
    keyring_backend().set_password(service, username, secret)


def keyring_get(service, username):
    return keyring_backend().get_password(service, username)


def keyring_delete(service, username):
    import keyring.errors
    try:
        keyring_backend().delete_password(service, username)
    except keyring.errors.PasswordDeleteError:
        pass
