#!/usr/bin/python3
"""Start-up time and memory of the shell beside a bare GTK + WebKitGTK window.

    run_startup_bench.py [--rounds N] [--settle S] [--bare-sandbox auto|on|off] [--json] SHELL BARE_WINDOW

Runs in the end-to-end sandbox (tests/e2e/harness/sandbox.py --x11 --keyring: Xvfb, a session
bus, an unlocked keyring, the fake platform). Four sides, interleaved (one of each per round, the
order rotating from round to round, after one warm-up round that is not counted):

  bare       bench/bare's window: GTK, one web view, nothing else, loading the start address
  off        the shell with shared sign-in off (TALVO_SHARED_SIGNIN=0)
  no-record  the shell with shared sign-in on and no shared record in the secret store
  record     the shell with shared sign-in on and a record: the ticket hand-off against the fake
             platform, then the start address

Every side gets the same engine variables (WEBKIT_DISABLE_DMABUF_RENDERER=1,
WEBKIT_DISABLE_COMPOSITING_MODE=1; the shell sets them itself when absent) and loads the same page
(startup_page.html at the start address). Time: from just before exec to the page's load event,
which the page reports to the fake platform (the arrival time of that report; the same signal on
every side). Memory: 1 s after the load event, the process tree of the started program (itself,
the engine's processes and any helper they start): RSS, PSS and PSS of anonymous memory (see
MEMORY_NOTE). Not part of ctest.
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "e2e", "harness"))
sys.path.insert(0, HARNESS)
from proc_tree import descendants  # noqa: E402 - the harness folder first
PYTHON = "/usr/bin/python3"
START_PATH = "/app/brenvale"
ENGINE_ENV = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
SIDES = ("bare", "off", "no-record", "record")
KIB = 1024.0

MEMORY_NOTE = """\
memory: the process tree of the started program, 1 s after the load event, summed over its
processes from /proc/<pid>/smaps_rollup. The bench runs in the sandbox's own pid namespace, so
every process it sees is the sandbox's (Xvfb, the bus, the keyring, the fake platform: never
counted) or this tree's, and no other WebKit process is ever counted in. RSS counts a page once
per process that maps it (the engine's libraries count in each of the tree's processes). PSS
splits each page among the processes mapping it: the tree's own pages count once in total, but a
library page also mapped by WebKit processes elsewhere on the machine is split with them too, so
PSS falls as more run outside (the same goes for "private" pages, which is why they are not
shown). PSS anon is the part of PSS in anonymous memory (heaps, stacks, the engine's caches):
shared, if at all, only between a process and its forks in the same tree, so it holds whatever
else runs on the machine."""


# ---- outside the sandbox ------------------------------------------------------------------------

def webkit_processes_here():
    """WebKit processes on this machine now (they share library pages with the tree's)."""
    count = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid) as f:
                if f.read().startswith("WebKit"):
                    count += 1
        except OSError:
            pass
    return count


def outside(args):
    print("WebKit processes on this machine outside the benchmark as it starts: %d" % webkit_processes_here())
    sys.stdout.flush()
    cmd = [PYTHON, os.path.join(HARNESS, "sandbox.py"), "--x11", "--keyring", "--", PYTHON,
           os.path.abspath(__file__), "--inside", "--rounds", str(args.rounds), "--settle", str(args.settle),
           "--bare-sandbox", args.bare_sandbox] + (["--json"] if args.json else []) + [args.shell, args.bare]
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.call(cmd, env=env)


# ---- the process tree ---------------------------------------------------------------------------

def tree(root):
    return [root] + descendants(root)


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_memory(root):
    total = {"rss": 0, "pss": 0, "pss_anon": 0}
    names = []
    for pid in tree(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                fields = {}
                for line in f:
                    parts = line.split()
                    if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                        fields[parts[0][:-1]] = int(parts[1])
        except OSError:
            continue
        if "Rss" not in fields:  # a kernel thread or a process on its way out
            continue
        names.append(comm(pid))
        total["rss"] += fields["Rss"]
        total["pss"] += fields.get("Pss", 0)
        total["pss_anon"] += fields.get("Pss_Anon", 0)
    total["processes"] = sorted(names)
    return total


def gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return True
    return stat[stat.rindex(")") + 2] in "ZX"


def stop_tree(proc):
    pids = tree(proc.pid)
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    # The next start must not share the machine with this one's leftovers.
    deadline = time.monotonic() + 10
    while not all(gone(pid) for pid in pids):
        if time.monotonic() >= deadline:
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            break
        time.sleep(0.01)


# ---- inside the sandbox -------------------------------------------------------------------------

class Bench:
    def __init__(self, args):
        sys.path.insert(0, HARNESS)
        import e2e
        from e2e import platform

        sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "tests", "e2e", "shell")))
        from signin_support import LOOKUP_ATTRS, RECORD_ATTRS

        self.e2e, self.platform, self.args = e2e, platform, args
        self.lookup_attrs, self.record_attrs = LOOKUP_ATTRS, RECORD_ATTRS
        e2e.require_sandbox()
        with open(os.path.join(HERE, "startup_page.html")) as f:
            platform.set_page(START_PATH, f.read())
        base = os.environ["E2E_SANDBOX_TMP"]
        self.logs = os.path.join(base, "startup-bench")
        os.makedirs(self.logs, exist_ok=True)
        self.bare_sandbox = args.bare_sandbox == "on"
        self.count = 0

    def side_command(self, side):
        if side == "bare":
            return [self.args.bare] + (["--sandbox"] if self.bare_sandbox else []) + [self.e2e.START_URL]
        return [self.args.shell]

    def side_env(self, side):
        env = dict(os.environ, **ENGINE_ENV)
        env.pop("TALVO_SHARED_SIGNIN", None)
        if side != "bare":
            signin = os.path.join(self.logs, "signin-" + side)
            os.makedirs(signin, mode=0o700, exist_ok=True)
            env["TALVO_SIGNIN_DIR"] = signin
        if side == "off":
            env["TALVO_SHARED_SIGNIN"] = "0"
        return env

    def prepare(self, side):
        """The secret store as the side needs it: a sibling's record, or none."""
        if side == "record":
            record = json.dumps({"v": 1, "user_id": "user-bench", "refresh_token": "rt-bench-%06d-" % self.count + "x" * 24,
                                 "updated_at": 1700000000000}, separators=(",", ":"))
            self.e2e.secret_tool_store(self.record_attrs, record, label="shared sign-in (sibling)")
        elif side == "no-record":
            self.e2e.secret_tool_clear(self.lookup_attrs)

    def run(self, side):
        self.count += 1
        self.prepare(side)
        self.platform.clear_reports()
        self.platform.clear_requests()
        env = self.side_env(side)
        cmd = self.side_command(side)
        stem = os.path.join(self.logs, "%s-%d" % (side, self.count))
        time.sleep(0.3)  # let the keyring and the last run's exit settle
        with open(stem + ".out", "wb") as out, open(stem + ".err", "wb") as err:
            t0 = time.time()
            proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                    start_new_session=True)
        try:
            report = self.wait_load(proc, stem)
            # Memory once things have settled after the load.
            delay = report["time"] + self.args.settle - time.time()
            if delay > 0:
                time.sleep(delay)
            memory = tree_memory(proc.pid)
        finally:
            stop_tree(proc)
        body = report["body"]
        requests = self.platform.requests()
        # Each side must have started the way it is named.
        handed_off = any(r["path"] == "/api/sso/session" for r in requests)
        if handed_off != (side == "record"):
            with open(stem + ".err", errors="replace") as f:
                sys.stderr.write(f.read()[-3000:])
            raise SystemExit("%s: the start %s the ticket hand-off" % (side, "made" if handed_off else "missed"))
        gets = [r for r in requests if r["method"] == "GET"]
        first_request = min((r["time"] for r in requests), default=report["time"])
        return {
            "side": side,
            "load_ms": (report["time"] - t0) * 1000.0,
            "to_first_request_ms": (first_request - t0) * 1000.0,
            "to_page_get_ms": ((gets[0]["time"] - t0) * 1000.0) if gets else None,
            "to_navigation_ms": body["time_origin_ms"] - t0 * 1000.0,
            "navigation_to_load_ms": body["load_ms"],
            "href": body["href"],
            "redirects": body["redirects"],
            "memory": memory,
        }

    def wait_load(self, proc, stem):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for r in self.platform.reports():
                body = r.get("body")
                if isinstance(body, dict) and body.get("bench") == "startup":
                    return r
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        with open(stem + ".err", errors="replace") as f:
            sys.stderr.write(f.read()[-3000:])
        raise SystemExit("%s: no load report (exit status %s)" % (proc.args[0], proc.poll()))


def median(values):
    return statistics.median(values)


def spread(values):
    values = sorted(values)
    return "%.2f-%.2f" % (values[0], values[-1])


def inside(args):
    bench = Bench(args)
    # Warm-up: caches, the accessibility bus, the keyring's first item; and
    # whether the shell runs the engine's web-process sandbox (a bubblewrap
    # process in its tree), which the bare window then turns on too.
    warm = {side: bench.run(side) for side in SIDES[1:]}
    if args.bare_sandbox == "auto":
        bench.bare_sandbox = "bwrap" in warm["off"]["memory"]["processes"]
    warm["bare"] = bench.run("bare")
    rounds = []
    for r in range(args.rounds):
        order = SIDES[r % len(SIDES):] + SIDES[:r % len(SIDES)]
        rounds.append({side: bench.run(side) for side in order})
    if args.json:
        print(json.dumps({"warm_up": warm, "rounds": rounds}, indent=1))
    report(rounds, bench, warm)


def report(rounds, bench, warm):
    print("start-up: exec to the page's load event (the page's report reaching the fake platform);"
          " %d rounds, one of each side per round, order rotating, after a warm-up round" % len(rounds))
    shell_sandbox = "bwrap" in warm["off"]["memory"]["processes"]
    print("engine variables on every side: %s; the engine's web-process sandbox: shell %s, bare window %s%s" % (
        " ".join("%s=%s" % kv for kv in ENGINE_ENV.items()), "on" if shell_sandbox else "off",
        "on" if bench.bare_sandbox else "off", "" if shell_sandbox == bench.bare_sandbox else " (NOT MATCHED)"))
    print("processes in each tree: " + "; ".join("%s: %s" % (s, " ".join(warm[s]["memory"]["processes"]))
                                                 for s in SIDES))
    print("ratio = side / bare window of the same round (median, range)")
    print()
    print("%10s %10s %14s %14s %10s %11s %10s %10s" % ("side", "load", "ratio (range)", "first request",
                                                       "first GET", "navigation", "nav->load", "redirects"))
    for side in SIDES:
        runs = [r[side] for r in rounds]
        ratios = [r[side]["load_ms"] / r["bare"]["load_ms"] for r in rounds]
        print("%10s %7.0f ms %6.2fx %s %11.0f ms %7.0f ms %8.0f ms %7.0f ms %10d" % (
            side, median(x["load_ms"] for x in runs), median(ratios), spread(ratios),
            median(x["to_first_request_ms"] for x in runs), median(x["to_page_get_ms"] for x in runs),
            median(x["to_navigation_ms"] for x in runs),
            median(x["navigation_to_load_ms"] for x in runs), runs[0]["redirects"]))
    print("  from exec (medians): first request = the first request reaching the fake platform (the hand-off's"
          " first call, or the page); first GET = the window's first load reaching it; navigation = the page's"
          " time origin; nav->load = the page's own clock from its time origin to its load event")
    print()
    print(MEMORY_NOTE)
    print()
    print("%10s %12s %14s %12s %14s %12s %14s" % ("side", "RSS", "ratio (range)", "PSS", "ratio (range)",
                                                  "PSS anon", "ratio (range)"))
    for side in SIDES:
        cells = []
        for key in ("rss", "pss", "pss_anon"):
            values = [r[side]["memory"][key] for r in rounds]
            ratios = [r[side]["memory"][key] / r["bare"]["memory"][key] for r in rounds]
            cells.append("%8.1f MiB %6.2fx %s" % (median(values) / KIB, median(ratios), spread(ratios)))
        print("%10s %s" % (side, " ".join(cells)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--settle", type=float, default=1.0, help="seconds after the load event to measure memory")
    ap.add_argument("--bare-sandbox", choices=("auto", "on", "off"), default="auto",
                    help="the bare window's web-process sandbox (auto: as the shell runs)")
    ap.add_argument("--json", action="store_true", help="also print every run's numbers")
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("shell")
    ap.add_argument("bare")
    args = ap.parse_args()
    args.shell, args.bare = os.path.abspath(args.shell), os.path.abspath(args.bare)
    if args.rounds < 1:
        ap.error("--rounds must be at least 1")
    if args.inside:
        return inside(args)
    return outside(args)


if __name__ == "__main__":
    sys.exit(main())
