"""What the sign-in end-to-end tests share: a sign-in directory of their own, the shared record
as a sibling application writes and reads it (secret-tool), recognisable tokens issued through the
fake platform, a lock holder, the shell's sign-in log lines, and the check that no token, ticket or
refresh token ever reaches the shell's standard output or error.

Every token a test puts in play is registered with `watch`; at the end of every test the whole
output of every process the test started (the shell and each command-line run) is searched for
each of them, raw and percent-encoded, together with every token the shell sent to the platform
(request bodies, bearer headers, query strings), which the test harvests from the fake platform's
request log.
"""

import json
import os
import re
import secrets
import string
import threading
import time
import urllib.parse

import e2e
from e2e import platform

from driven_page import ShellTest, settle, wait_page  # noqa: F401  (re-exported for the tests)

SERVICE = e2e.SIGNIN_SERVICE
RECORD_ATTRS = {"service": SERVICE, "username": "shared", "target": "default"}
# What every sibling finds the item by, with or without the target attribute.
LOOKUP_ATTRS = {"service": SERVICE, "username": "shared"}
PREFIX = "[talvo-signin] "
SIGNED_OUT_ELSEWHERE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
CLEARS_HERE = "forget: this app clears its cookies now"
HANDOFF_OK = "start: shared session \u2192 ticket hand-off"
BUILTIN_NEXT = "%2Fapp%2Fbrenvale%3Fstandalone%3D1%26sv%3D1.3.0.12"
WATCHER_THREAD = "talvo-signout"

ALNUM = string.ascii_letters + string.digits
_dir_count = [0]


def rand(n):
    return "".join(secrets.choice(ALNUM) for _ in range(n))


def encode(text):
    """The hand-off address's percent-encoding: all but A-Z a-z 0-9 - . _ ~, upper-case hex."""
    return urllib.parse.quote(text, safe="-._~")


def now_ms():
    return int(time.time() * 1000)


def thread_names(pid):
    names = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return names
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names.append(f.read().strip())
        except (FileNotFoundError, ProcessLookupError):
            pass
    return names


class LockHolder:
    """Another application holding device.lock: the file exists and is kept fresh by touching it."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "device.lock")
        self._stop = threading.Event()
        self._thread = None

    def __enter__(self):
        with open(self.path, "x") as f:
            f.write("%d\n" % os.getpid())
        self._thread = threading.Thread(target=self._touch, daemon=True)
        self._thread.start()
        return self

    def _touch(self):
        while not self._stop.wait(0.5):
            try:
                os.utime(self.path)
            except FileNotFoundError:
                return

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass


class SecretStoreCalls:
    """Method calls that reach the secret store while it runs (dbus-monitor on the session bus)."""

    def __init__(self):
        self.proc = e2e.start(["dbus-monitor", "--session",
                               "type='method_call',destination='org.freedesktop.secrets'"], name="dbus-monitor")
        # The monitor announces itself with a signal once it is in place.
        e2e.wait_for(lambda: "NameAcquired" in self.proc.stdout_text() or "NameLost" in self.proc.stdout_text(),
                     10, 0.05, "dbus-monitor to start")

    def stop(self):
        """The members of the Secret Service interfaces that were called."""
        time.sleep(0.2)
        self.proc.stop()
        members = []
        for line in self.proc.stdout_lines():
            m = re.search(r"interface=org\.freedesktop\.Secret\.\w+; member=(\w+)", line)
            if line.startswith("method call") and m:
                members.append(m.group(1))
        return members


class SigninMixin:
    """Sign-in state of one test: its own directory, an empty secret store, tokens to watch."""

    # Extra environment of the shell (a value None removes a variable).
    signin_env = {}

    def signin_setup(self):
        _dir_count[0] += 1
        base = os.environ.get("E2E_SANDBOX_TMP") or os.environ.get("TMPDIR") or "/tmp"
        self.signin_dir = os.path.join(base, "signin-%d-%d" % (os.getpid(), _dir_count[0]))
        os.makedirs(self.signin_dir, mode=0o700)
        self.env = {"TALVO_SIGNIN_DIR": self.signin_dir, "TALVO_SHARED_SIGNIN": None}
        self.env.update(self.signin_env)
        self.watched = set()
        self.procs = []
        e2e.secret_tool_clear(LOOKUP_ATTRS)
        self.addCleanup(self.assert_no_token_in_output)

    # ---- tokens -------------------------------------------------------------------------------

    def token(self, kind, extra=""):
        """A fresh recognisable token (record, access token, ticket), watched from now on."""
        text = "LK%s%s%s" % (kind, rand(36), extra)
        self.watch(text)
        return text

    def watch(self, *texts):
        for t in texts:
            if t and len(t) >= 12:
                self.watched.add(t)

    def issue(self, user_id="user-e2e-1"):
        """Make the fake platform issue tokens of this test for every sign-on call."""
        issued = {
            "access": self.token("acc"),
            "refresh": self.token("rt"),
            # Characters the hand-off address has to encode.
            "ticket": self.token("tk", "/+="),
            "session_access": self.token("sacc"),
            "session_refresh": self.token("srt"),
            "user_id": user_id,
        }
        platform.set_faults({
            "/api/auth/refresh": {"status": 200, "json": {"token": issued["access"],
                                                          "refreshToken": issued["refresh"]}},
            "/api/sso/ticket": {"status": 200, "json": {"ticket": issued["ticket"]}},
            "/api/sso/client-session": {"status": 200, "json": {
                "user": {"id": user_id}, "token": issued["session_access"],
                "refreshToken": issued["session_refresh"]}},
        })
        self.issued = issued
        return issued

    def harvest_requests(self):
        """Every token the shell sent to the platform is one it must never print."""
        for r in platform.requests():
            if not r["path"].startswith("/api/"):
                continue
            auth = r["headers"].get("Authorization") or r["headers"].get("authorization") or ""
            if auth.startswith("Bearer "):
                self.watch(auth[len("Bearer "):])
            try:
                body = json.loads(r["body"]) if r["body"] else {}
            except ValueError:
                body = {}
            if isinstance(body, dict):
                self.watch(*[v for v in body.values() if isinstance(v, str)])
            for key, value in urllib.parse.parse_qsl(r["query"] or ""):
                if key == "ticket":
                    self.watch(value)

    def assert_no_token_in_output(self):
        self.harvest_requests()
        record = self.read_record()
        if record:
            self.watch(record.get("refresh_token"))
        texts = []
        for proc in self.procs + ([self.shell] if getattr(self, "shell", None) else []):
            texts.append(proc.stdout_text() + proc.stderr_text())
        output = "\n".join(texts)
        self.assertTrue(self.watched, "no token was watched")
        for secret in sorted(self.watched):
            for form in {secret, encode(secret), json.dumps(secret)[1:-1]}:
                self.assertNotIn(form, output, "a token reached the output")

    # ---- the shared record, as siblings see it -------------------------------------------------

    def write_record(self, user_id="user-e2e-0", refresh_token=None, v=1, updated_at=1700000000000, raw=None):
        """Store the shared record as a sibling application would; returns its refresh token."""
        if refresh_token is None:
            refresh_token = self.token("old")
        self.watch(refresh_token)
        text = raw if raw is not None else json.dumps(
            {"v": v, "user_id": user_id, "refresh_token": refresh_token, "updated_at": updated_at},
            separators=(",", ":"))
        e2e.secret_tool_store(RECORD_ATTRS, text, label="shared sign-in (sibling)")
        return refresh_token

    def record_text(self):
        return e2e.secret_tool_lookup(LOOKUP_ATTRS)

    def read_record(self):
        text = self.record_text()
        if text is None:
            return None
        try:
            return json.loads(text)
        except ValueError:
            return {"unparsed": text}

    # ---- the sign-in directory ------------------------------------------------------------------

    def path(self, name):
        return os.path.join(self.signin_dir, name)

    def write_marker(self, value):
        # Replaced in one rename, so the shell never reads a half-written stamp.
        tmp = self.path(".marker.tmp")
        with open(tmp, "w") as f:
            f.write("%s\n" % value)
        os.rename(tmp, self.path("signed-out-at"))

    def marker(self):
        try:
            with open(self.path("signed-out-at")) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def hold_lock(self):
        return LockHolder(self.signin_dir)

    # ---- processes ------------------------------------------------------------------------------

    def cli(self, *args, env=None, timeout=30):
        """Run the shell's command-line mode; (exit status, stdout, stderr)."""
        full = dict(self.env)
        full.update(env or {})
        proc = e2e.start([e2e.shell_binary(), *args], env=full, name="cli")
        self.procs.append(proc)
        status = proc.wait(timeout)
        return status, proc.stdout_text(), proc.stderr_text()

    def api_requests(self, path=None):
        return [r for r in platform.requests(path=path) if r["path"].startswith("/api/")]


def signin_lines(proc):
    return [line[len(PREFIX):] for line in proc.stderr_lines() if line.startswith(PREFIX)]


def wait_log(proc, message, timeout=20.0):
    return proc.wait_stderr("^" + re.escape(PREFIX + message) + "$", timeout)


class SigninShellTest(SigninMixin, ShellTest):
    """The shell at the built-in start address (or `shell_args`) with a driven page, its own
    sign-in directory and the platform issuing this test's tokens."""

    def extra_setup(self):
        self.signin_setup()
        self.issue()
        self.before_start()
        self.shell_env = dict(self.env)

    def before_start(self):
        """What a test prepares before the shell starts (a record, a marker, a held lock)."""

    def cookies(self, page):
        return page.run("var r = await fetch('/__test/cookies', {cache: 'no-store'});"
                        "return (await r.json()).cookies;")

    def set_cookie(self, page):
        page.run("await fetch('/__test/cookie-set?x=1', {cache: 'no-store'}); return true;")
        self.assertEqual(self.cookies(page).get("x"), "1")

    def log_count(self, message):
        return signin_lines(self.shell).count(message)

    def assert_quiet(self, message, seconds=3.3):
        """`message` is not logged (again) within `seconds`: two and more watcher periods."""
        before = self.log_count(message)
        settle(seconds)
        self.assertEqual(self.log_count(message), before, signin_lines(self.shell))
