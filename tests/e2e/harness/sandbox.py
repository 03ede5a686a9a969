#!/usr/bin/python3
"""Run a command inside a fresh, hermetic end-to-end sandbox.

    sandbox.py [--x11] [--wm] [--keyring] [--no-platform] [--artifacts DIR] [--keep PATH]...
               [--screen WxHxD] -- CMD ARGS...

The command runs in its own user, network, mount and pid namespaces with a private /tmp, a hosts
file that sends the platform's names to 127.0.0.1, a throwaway CA added to the system bundle, the
fake platform on 127.0.0.1:443 and :80, a session bus and, on request, Xvfb (+ openbox) and an
unlocked gnome-keyring. The exit status is the command's; 125 means the sandbox itself could not
be set up (the reason is on stderr). Everything started inside dies when the command ends.

Stages: the outer process (stage 1) checks the tools and enters the namespaces through
`unshare`; stage 2 runs as pid 1 of the new pid namespace and builds the sandbox; with --keyring,
stage 3 runs inside `dbus-run-session` and starts the keyring before the command.
"""

import ctypes
import json
import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.normpath(os.path.join(HERE, "..", "pages"))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

sys.path.insert(0, HERE)  # the later stages run with -I, which leaves the script's directory out
import hosts  # noqa: E402

# Names in the server certificate. The foreign look-alikes are there for origin checks that
# compare suffixes: they must be reachable and trusted, or such a test would prove nothing.
CERT_HOSTS = [
    hosts.APP_HOST,
    hosts.OTHER_HOST,
    hosts.SUB_HOST,
    hosts.PLATFORM_DOMAIN,
    hosts.FOREIGN_HOST,
    hosts.LOOKALIKE_HOST,
    hosts.APP_LOOKALIKE_HOST,
]
# Mapped to the fake platform but left out of the certificate: the negative control.
UNCERTIFIED_HOSTS = [hosts.NOCERT_HOST]

PLATFORM_URL = hosts.APP_ORIGIN
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
SANDBOX_TMP = "/tmp/talvo-e2e-sandbox"
KEYRING_PASSWORD = "e2e-keyring-password"
SETUP_FAILED = 125

# Variables that would point the command at the caller's session or bypass the sandbox's trust.
DROPPED_ENV = [
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER",
    "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK", "XDG_SESSION_ID", "XDG_SESSION_TYPE", "XDG_SESSION_CLASS",
    "XDG_SESSION_DESKTOP", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_SEAT", "XDG_VTNR",
    "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
    "NO_PROXY", "ftp_proxy", "FTP_PROXY",
    "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE", "REQUESTS_CA_BUNDLE",
]

INTERNAL = "E2E__SANDBOX"  # prefix of variables that carry state between the stages

STANDIN_SOURCE = r'''#!/usr/bin/python3 -I
# Stand-in for an outside program: records its arguments, then behaves as told.
import json, os, sys, time
LOG = %(log)r
BEHAVIOUR = %(behaviour)r
prog = os.path.basename(sys.argv[0])
entry = {"prog": prog, "argv": sys.argv[1:], "argv0": sys.argv[0], "time": time.time(),
         "pid": os.getpid(), "ppid": os.getppid()}
fd = os.open(LOG, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
os.write(fd, (json.dumps(entry) + "\n").encode())
os.close(fd)
try:
    with open(os.path.join(BEHAVIOUR, prog + ".json")) as f:
        how = json.load(f)
except (OSError, ValueError):
    how = {}
if how.get("stdout"):
    sys.stdout.write(how["stdout"])
    sys.stdout.flush()
if how.get("sleep"):
    time.sleep(float(how["sleep"]))
sys.exit(int(how.get("exit", 0)))
'''

OPENSSL_CONFIG = """\
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = %(sans)s
"""


class SetupError(Exception):
    pass


def log(msg):
    sys.stderr.write("sandbox: %s\n" % msg)
    sys.stderr.flush()


def run(cmd, what, **kw):
    kw.setdefault("stdin", subprocess.DEVNULL)
    try:
        res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    except OSError as e:
        raise SetupError("%s: cannot run %s: %s" % (what, cmd[0], e)) from None
    if res.returncode != 0:
        raise SetupError("%s failed (%s exited %d): %s" % (
            what, cmd[0], res.returncode, res.stderr.decode(errors="replace").strip()))
    return res


def exit_code(status):
    """An exit status for os.waitpid()'s status or Popen's returncode."""
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


# ------------------------------------------------------------------------------------------
# stage 1: outside
# ------------------------------------------------------------------------------------------

USAGE = ("usage: sandbox.py [--x11] [--wm] [--host-display] [--keyring] [--no-platform] [--artifacts DIR] "
         "[--keep PATH]... [--screen WxHxD] -- CMD ARGS...")


def parse_args(argv):
    opts = {"x11": False, "wm": False, "keyring": False, "platform": True, "artifacts": None,
            "keep": [], "screen": "1920x1080x24"}
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--":
            cmd = argv[i + 1:]
            if not cmd:
                raise SystemExit(USAGE)
            return opts, cmd
        if a == "--x11":
            opts["x11"] = True
        elif a == "--wm":
            opts["wm"] = opts["x11"] = True
        elif a == "--keyring":
            opts["keyring"] = True
        elif a == "--no-platform":
            opts["platform"] = False
        elif a == "--host-display":
            # The caller's own X display (for the demo); the socket directory and the
            # authority file are mounted back into the private /tmp.
            opts["host_display"] = os.environ.get("DISPLAY", "")
            opts["xauthority"] = os.environ.get("XAUTHORITY", "")
        elif a in ("--artifacts", "--keep", "--screen") and i + 1 < len(argv):
            i += 1
            if a == "--keep":
                opts["keep"].append(argv[i])
            else:
                opts[a[2:]] = argv[i]
        elif a.startswith("--artifacts="):
            opts["artifacts"] = a.split("=", 1)[1]
        elif a in ("-h", "--help"):
            print(__doc__)
            raise SystemExit(0)
        else:
            raise SystemExit("sandbox: unknown option %r\n%s" % (a, USAGE))
        i += 1
    raise SystemExit(USAGE)


def ensure_std_fds():
    # CI may start us with fd 0 closed; a later open() must not land on it.
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            null = os.open("/dev/null", os.O_RDWR)
            if null != fd:
                os.dup2(null, fd)
                os.close(null)


def set_parent_death_signal():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG


def stage1(argv):
    ensure_std_fds()
    opts, cmd = parse_args(argv)

    needed = ["unshare", "ip", "openssl", "dbus-run-session"]
    if opts["x11"]:
        needed += ["Xvfb", "xprop"]
    if opts["wm"]:
        needed.append("openbox")
    if opts["keyring"]:
        needed += ["gnome-keyring-daemon", "dbus-send"]
    missing = [p for p in needed if shutil.which(p) is None]
    if missing:
        log("cannot set up: missing program(s): " + ", ".join(missing))
        return SETUP_FAILED
    if not os.path.isfile(SYSTEM_BUNDLE):
        log("cannot set up: no system CA bundle at " + SYSTEM_BUNDLE)
        return SETUP_FAILED

    if opts["artifacts"]:
        artifacts = os.path.abspath(opts["artifacts"])
        os.makedirs(artifacts, exist_ok=True)
    else:
        artifacts = tempfile.mkdtemp(prefix="talvo-e2e-artifacts-")
    opts["artifacts"] = os.path.realpath(artifacts)

    # Paths that must stay reachable once /tmp is replaced.
    keep = [os.getcwd(), HERE, PAGES, opts["artifacts"]] + [os.path.abspath(k) for k in opts["keep"]]
    if os.sep in cmd[0]:
        keep.append(os.path.dirname(os.path.abspath(cmd[0])))
    if opts.get("host_display"):
        keep.append("/tmp/.X11-unix")
        if opts.get("xauthority"):
            keep.append(opts["xauthority"])
    for var in ("E2E_BUILD_DIR", "E2E_SOURCE_DIR", "E2E_SHELL"):
        if os.environ.get(var):
            keep.append(os.environ[var])
    keep.append(os.path.dirname(os.path.abspath(os.environ["E2E_BUILD_SETTINGS"])))
    opts["keep"] = keep

    rfd, wfd = os.pipe()
    env = dict(os.environ)
    env[INTERNAL + "_OPTS"] = json.dumps(opts)
    env[INTERNAL + "_CMD"] = json.dumps(cmd)
    env[INTERNAL + "_VERDICT_FD"] = str(wfd)
    env[INTERNAL + "_T0"] = repr(time.time())
    try:
        child = subprocess.Popen(
            ["unshare", "-r", "-n", "-m", "-p", "-f", "--kill-child", "--mount-proc",
             PYTHON, "-I", os.path.abspath(__file__), "--stage2"],
            env=env, pass_fds=(wfd,), stdin=subprocess.DEVNULL, preexec_fn=set_parent_death_signal)
    except OSError as e:
        log("cannot start unshare: %s" % e)
        return SETUP_FAILED
    os.close(wfd)

    # unshare ignores SIGTERM and SIGINT while it waits, so a stop request (a ctest time-out, say)
    # kills it instead; --kill-child then takes the whole pid namespace with it.
    stopped = []

    def stop(signum, _frame):
        stopped.append(signum)
        try:
            child.kill()
        except OSError:
            pass

    for s in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(s, stop)

    chunks = []
    while True:
        data = os.read(rfd, 4096)
        if not data:
            break
        chunks.append(data)
    os.close(rfd)
    rc = child.wait()
    if stopped:
        log("stopped by signal %d; everything inside was killed" % stopped[0])
        return 128 + stopped[0]
    verdict = b"".join(chunks).decode(errors="replace").strip()
    if not verdict:
        log("could not enter the namespaces (unshare exited %d); unprivileged user namespaces "
            "must be allowed (sysctl kernel.unprivileged_userns_clone=1 / user.max_user_namespaces)" % rc)
        return SETUP_FAILED
    if verdict != "ok":
        return SETUP_FAILED
    return 128 - rc if rc < 0 else rc


# ------------------------------------------------------------------------------------------
# stage 2: pid 1 inside the namespaces
# ------------------------------------------------------------------------------------------

MS_BIND = 4096
MS_REC = 16384


def mount(source, target, fstype=None, flags=0, data=None):
    libc = ctypes.CDLL(None, use_errno=True)
    enc = lambda s: s.encode() if isinstance(s, str) else s  # noqa: E731
    if libc.mount(enc(source), enc(target), enc(fstype), ctypes.c_ulong(flags), enc(data)) != 0:
        err = ctypes.get_errno()
        raise SetupError("mount %s on %s: %s" % (source, target, os.strerror(err)))


def write_file(path, text, mode=0o644):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, mode)
    with os.fdopen(fd, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def topmost_under_tmp(paths):
    """The paths below /tmp that must be re-bound, without ones nested in another."""
    out = []
    for p in sorted({os.path.realpath(p) for p in paths if p}):
        if not p.startswith("/tmp/") or not os.path.exists(p):
            continue
        if any(p == q or p.startswith(q + "/") for q in out):
            continue
        out.append(p)
    return out


def private_tmp(keep):
    rebind = topmost_under_tmp(keep)
    old_tmp = os.open("/tmp", os.O_PATH | os.O_DIRECTORY)
    mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777")
    for p in rebind:
        rel = os.path.relpath(p, "/tmp")
        src = "/proc/self/fd/%d/%s" % (old_tmp, rel)
        if os.path.isdir(src):
            os.makedirs(p, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(p), exist_ok=True)
            open(p, "a").close()
        mount(src, p, None, MS_BIND | MS_REC)
    os.close(old_tmp)
    # Every sandbox's Xvfb is display :0 and writes its compiled keymap as
    # /var/lib/xkb/server-0.xkm; sandboxes starting together would race on it.
    if os.path.isdir("/var/lib/xkb"):
        mount("tmpfs", "/var/lib/xkb", "tmpfs", 0, "mode=0755")


def make_ca(d):
    sans = ",".join("DNS:" + h for h in CERT_HOSTS)
    conf = os.path.join(d, "openssl.cnf")
    write_file(conf, OPENSSL_CONFIG % {"sans": sans})
    env = dict(os.environ, OPENSSL_CONF=conf)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "7"]
    run(["openssl", "req", "-config", conf, "-x509", *ec, "-keyout", d + "/ca.key", "-out", d + "/ca.crt",
         "-subj", "/CN=Talvo e2e throwaway CA " + os.urandom(6).hex(), "-extensions", "ca"], "making the CA", env=env)
    run(["openssl", "req", "-config", conf, "-x509", "-CA", d + "/ca.crt", "-CAkey", d + "/ca.key", *ec,
         "-keyout", d + "/server.key", "-out", d + "/server.crt", "-subj", "/CN=" + CERT_HOSTS[0],
         "-extensions", "server"], "making the server certificate", env=env)
    with open(SYSTEM_BUNDLE) as f:
        bundle = f.read()
    with open(d + "/ca.crt") as f:
        ca = f.read()
    if not bundle.endswith("\n"):
        bundle += "\n"
    write_file(d + "/ca-certificates.crt", bundle + "\n# Talvo e2e throwaway CA\n" + ca)
    mount(d + "/ca-certificates.crt", os.path.realpath(SYSTEM_BUNDLE), None, MS_BIND)


def hosts_file(d):
    host = os.uname().nodename
    lines = ["127.0.0.1\tlocalhost", "::1\tlocalhost ip6-localhost ip6-loopback", "127.0.1.1\t" + host]
    lines += ["127.0.0.1\t" + h for h in CERT_HOSTS + UNCERTIFIED_HOSTS]
    write_file(d + "/hosts", "\n".join(lines) + "\n")
    mount(d + "/hosts", os.path.realpath("/etc/hosts"), None, MS_BIND)


def wait_fd_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    buf = b""
    while b"\n" not in buf:
        left = deadline - time.monotonic()
        if left <= 0:
            raise SetupError("%s: not ready after %.0f s" % (what, timeout))
        r, _, _ = select.select([fd], [], [], left)
        if r:
            chunk = os.read(fd, 256)
            if not chunk:
                raise SetupError("%s exited before it was ready (see its log in the artifacts)" % what)
            buf += chunk
    os.close(fd)
    return buf.decode().strip()


def start_logged(cmd, logpath, **kw):
    out = os.fdopen(os.open(logpath, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o644), "wb")
    try:
        return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, **kw)
    except OSError as e:
        raise SetupError("cannot start %s: %s" % (cmd[0], e)) from None
    finally:
        out.close()


def start_xvfb(screen, artifacts, env):
    rfd, wfd = os.pipe()
    proc = start_logged(["Xvfb", "-displayfd", str(wfd), "-nolisten", "tcp", "-noreset", "-br",
                         "-screen", "0", screen], os.path.join(artifacts, "sandbox-xvfb.log"),
                        pass_fds=(wfd,), env=env)
    os.close(wfd)
    return proc, rfd


def wait_openbox(env, proc, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise SetupError("openbox exited with %d (see sandbox-openbox.log)" % proc.returncode)
        res = subprocess.run(["xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"], env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if b"window id" in res.stdout:
            return
        time.sleep(0.02)
    raise SetupError("openbox: no window manager on the display after %.0f s" % timeout)


def write_standins(d):
    bin_dir = os.path.join(d, "standins", "bin")
    behaviour = os.path.join(d, "standins", "behaviour")
    os.makedirs(bin_dir)
    os.makedirs(behaviour)
    logpath = os.path.join(d, "standins", "calls.jsonl")
    open(logpath, "w").close()
    src = STANDIN_SOURCE % {"log": logpath, "behaviour": behaviour}
    for prog in ("spd-say", "xdg-open"):
        write_file(os.path.join(bin_dir, prog), src, 0o755)
    return bin_dir, logpath, behaviour


def command_env(opts, d, standins):
    env = {k: v for k, v in os.environ.items() if not k.startswith(INTERNAL) and k not in DROPPED_ENV}
    bin_dir, logpath, behaviour = standins
    dirs = {
        "HOME": "home", "XDG_RUNTIME_DIR": "runtime", "XDG_CONFIG_HOME": "home/.config",
        "XDG_DATA_HOME": "home/.local/share", "XDG_CACHE_HOME": "home/.cache",
        "XDG_STATE_HOME": "home/.local/state", "TMPDIR": "tmp",
    }
    for var, sub in dirs.items():
        path = os.path.join(d, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        os.chmod(path, 0o700)
        env[var] = path
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "/usr/local/bin:/usr/bin:/bin")
    env.update({
        "E2E_SANDBOX": "1",
        "E2E_SANDBOX_TMP": d,
        "E2E_ARTIFACTS": opts["artifacts"],
        "E2E_STANDINS_BIN": bin_dir,
        "E2E_STANDINS_LOG": logpath,
        "E2E_STANDINS_BEHAVIOUR": behaviour,
        "E2E_PLATFORM_URL": PLATFORM_URL,
        "E2E_CA_CERT": os.path.join(d, "ca", "ca.crt"),
        "E2E_HARNESS_DIR": HERE,
    })
    if opts["platform"]:
        env["E2E_CONTROL_URL"] = PLATFORM_URL
    if opts["keyring"]:
        env["E2E_KEYRING_PASSWORD"] = KEYRING_PASSWORD
    return env


def stage2():
    verdict_fd = int(os.environ[INTERNAL + "_VERDICT_FD"])
    os.set_inheritable(verdict_fd, False)
    opts = json.loads(os.environ[INTERNAL + "_OPTS"])
    cmd = json.loads(os.environ[INTERNAL + "_CMD"])
    t0 = float(os.environ[INTERNAL + "_T0"])
    procs = []

    def fail(msg):
        log(msg)
        os.write(verdict_fd, b"failed\n")
        for p in procs:
            p.kill()
        return SETUP_FAILED

    try:
        run(["ip", "-batch", "-"], "bringing up loopback",
            input=b"link set lo up\naddr add 10.255.255.1/32 dev lo\n", stdin=None)
        private_tmp(opts["keep"])
        d = SANDBOX_TMP
        while os.path.exists(d):  # a kept path of an enclosing sandbox took the name
            d = SANDBOX_TMP + "-" + str(len(d))
        os.makedirs(d, mode=0o700)
        os.makedirs(d + "/ca", mode=0o700)
        artifacts = opts["artifacts"]
        hosts_file(d)

        base_env = {k: v for k, v in os.environ.items() if not k.startswith(INTERNAL) and k not in DROPPED_ENV}
        base_env["HOME"] = d
        base_env["TMPDIR"] = d
        xvfb = None
        if opts["x11"]:
            xvfb, display_fd = start_xvfb(opts["screen"], artifacts, base_env)
            procs.append(xvfb)

        make_ca(d + "/ca")
        platform_fd = None
        if opts["platform"]:
            rfd, wfd = os.pipe()
            procs.append(start_logged(
                [PYTHON, "-I", os.path.join(HERE, "fake_platform.py"), "--cert", d + "/ca/server.crt",
                 "--key", d + "/ca/server.key", "--https", "127.0.0.1:443", "--http", "127.0.0.1:80",
                 "--pages", PAGES, "--ready-fd", str(wfd)],
                os.path.join(artifacts, "sandbox-platform.log"), pass_fds=(wfd,), env=base_env))
            os.close(wfd)
            platform_fd = rfd

        standins = write_standins(d)
        env = command_env(opts, d, standins)
        if opts.get("host_display"):
            env["DISPLAY"] = base_env["DISPLAY"] = opts["host_display"]
            if opts.get("xauthority"):
                env["XAUTHORITY"] = base_env["XAUTHORITY"] = opts["xauthority"]

        if xvfb is not None:
            display = ":" + wait_fd_line(display_fd, 15, "Xvfb")
            env["DISPLAY"] = base_env["DISPLAY"] = display
            if opts["wm"]:
                wm = start_logged(["openbox", "--sm-disable"], os.path.join(artifacts, "sandbox-openbox.log"),
                                  env=dict(env))
                procs.append(wm)
                wait_openbox(base_env, wm)
                env["E2E_WM"] = "openbox"
        if platform_fd is not None:
            wait_fd_line(platform_fd, 15, "fake platform")
    except SetupError as e:
        return fail(str(e))
    except OSError as e:
        return fail("setting up: %s" % e)

    env["E2E_SANDBOX_SETUP_SECONDS"] = "%.3f" % (time.time() - t0)
    if os.environ.get("E2E_SANDBOX_TIMING"):
        log("ready after %.3f s" % (time.time() - t0))
    # The bus daemon and what it activates (the accessibility bus, say) log to a file, not into
    # the command's stderr.
    daemon = shutil.which("dbus-daemon") or "/usr/bin/dbus-daemon"
    wrapper = os.path.join(d, "dbus-daemon-logged")
    write_file(wrapper, '#!/bin/sh\nexec %s "$@" >%s 2>&1\n' % (
        shlex.quote(daemon), shlex.quote(os.path.join(opts["artifacts"], "sandbox-dbus.log"))), 0o755)
    inner = ["dbus-run-session", "--dbus-daemon=" + wrapper, "--"]
    if opts["keyring"]:
        inner += [PYTHON, "-I", os.path.abspath(__file__), "--stage3", "--"]
    inner += cmd
    try:
        child = subprocess.Popen(inner, env=env)
    except OSError as e:
        return fail("cannot start dbus-run-session: %s" % e)
    os.write(verdict_fd, b"ok\n")
    os.close(verdict_fd)

    # As pid 1 we inherit every orphan; reap them all so none lingers as a zombie.
    def forward(signum, _frame):
        try:
            child.send_signal(signum)
        except OSError:
            pass

    for s in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(s, forward)
    while True:
        try:
            pid, status = os.waitpid(-1, 0)
        except ChildProcessError:
            return 1
        except InterruptedError:
            continue
        if pid == child.pid:
            child.returncode = exit_code(status)
            return child.returncode


# ------------------------------------------------------------------------------------------
# stage 3: inside dbus-run-session, before the command (only with --keyring)
# ------------------------------------------------------------------------------------------

def bus_call(*args):
    res = subprocess.run(["dbus-send", "--session", "--print-reply", *args], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=5)
    return res.returncode, res.stdout.decode(errors="replace")


def stage3(cmd):
    env = dict(os.environ)
    artifacts = env["E2E_ARTIFACTS"]
    try:
        logpath = os.path.join(artifacts, "sandbox-keyring.log")
        with os.fdopen(os.open(logpath, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o644), "wb") as logf:
            res = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                                 input=KEYRING_PASSWORD.encode(), stdout=subprocess.PIPE, stderr=logf,
                                 timeout=20)
    except (OSError, subprocess.TimeoutExpired) as e:
        log("cannot start gnome-keyring-daemon: %s" % e)
        return SETUP_FAILED
    for line in res.stdout.decode(errors="replace").splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            env[k.strip()] = v.strip()
    # Ask the bus, never the service name itself, until the daemon owns it: a call to the name
    # would have the bus activate a second, empty keyring.
    deadline = time.monotonic() + 10
    owned = alias = False
    while time.monotonic() < deadline:
        if not owned:
            rc, out = bus_call("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets")
            owned = rc == 0 and "boolean true" in out
        if owned:
            rc, out = bus_call("--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.Secret.Service.ReadAlias", "string:default")
            if rc == 0 and 'object path "/"' not in out and "object path" in out:
                alias = True
                break
        time.sleep(0.02)
    if not alias:
        log("gnome-keyring: %s after 10 s (exit %d; see sandbox-keyring.log)" % (
            "no default collection" if owned else "org.freedesktop.secrets has no owner", res.returncode))
        return SETUP_FAILED
    try:
        os.execvpe(cmd[0], cmd, env)
    except OSError as e:
        log("cannot run %s: %s" % (cmd[0], e))
        return 127


def main():
    argv = sys.argv[1:]
    if argv[:1] == ["--stage2"]:
        return stage2()
    if argv[:2] == ["--stage3", "--"]:
        return stage3(argv[2:])
    return stage1(argv)


if __name__ == "__main__":
    sys.exit(main())
