#!/usr/bin/python3
"""Installer bytes per second through the whole update path (a page's base64 chunks through
talvo_update_chunk into the download file) beside its floor, the engine's bare channel carrying
the same strings (bench/bare's window: a custom-scheme POST whose handler reads each body into one
kept buffer, as the command channel reads it, and answers its length).
Both pages come from the fake platform's app host. Run inside the e2e sandbox:

    tests/e2e/harness/sandbox.py --x11 -- /usr/bin/python3 bench/shell/run_updater_bench.py \
        --shell <build>/talvo-brenvale --bare <build>/bench/bare/bare_window \
        [--mib 64] [--min-calls 16] [--rounds 5] [--runs 5]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "tests", "e2e", "harness")))

import e2e  # noqa: E402
from e2e import platform  # noqa: E402

PAGE_PATH = "/app/brenvale/bench-updater"
BARE_PATH = "/bench/updater-floor"
MIB = 1048576.0


SIZES_KIB = [64, 128, 256, 512, 1024, 2048, 4096, 8192]


def page(mode, args, sizes):
    with open(os.path.join(HERE, "updater_bench_page.html")) as f:
        text = f.read()
    return (text.replace("%MODE%", mode).replace("%MIB%", str(args.mib)).replace("%ROUNDS%", str(args.rounds))
            .replace("%MIN_CALLS%", str(args.min_calls))
            .replace("%SIZES%", json.dumps(sizes)).replace("%PROGRESS%", "false" if args.no_progress else "true"))


def run_bare(args, sizes):
    platform.reset()
    platform.set_page(BARE_PATH, page("raw", args, sizes))
    out = subprocess.run([args.bare, "--channel", platform.url(BARE_PATH)], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=600, check=True).stdout.decode()
    return json.loads(out.strip().splitlines()[-1])


def run_shell(args, sizes):
    platform.reset()
    platform.set_page(PAGE_PATH, page("shell", args, sizes))
    with e2e.start([args.shell, platform.url(PAGE_PATH)], name="bench-shell") as proc:
        try:
            return platform.wait_report(lambda r: r["body"]["bench"] == "updater", timeout=600)["body"]
        except AssertionError:
            sys.stderr.write(proc.stderr_text()[-3000:])
            raise


def mibps(r):
    return r["bytes"] / (r["ms"] / 1000.0) / MIB


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--shell", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--mib", type=int, default=64, help="at least this many MiB per round")
    ap.add_argument("--min-calls", type=int, default=16, help="and at least this many chunks per round")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default=",".join(str(k) for k in SIZES_KIB),
                    help="chunk sizes in KiB, comma-separated")
    ap.add_argument("--no-progress", action="store_true",
                    help="the page does not listen to the progress events")
    args = ap.parse_args()
    e2e.require_sandbox()

    # The two sides take turns at each chunk size (which goes first
    # alternates), and each pair of runs gives one ratio: the machine's speed
    # drifts, but seldom within a pair. Reported: the median ratio over the
    # pairs and its range.
    print("installer bytes per second (MiB/s = 1,048,576 B/s): per chunk size and run, a round of at least %d MiB"
          " and %d chunks, one warm-up round, then the median of %d rounds;" % (args.mib, args.min_calls, args.rounds))
    print("%d pairs of runs (floor and whole path) per chunk size; ratio = whole path / floor per pair" % args.runs)
    print("floor: the same page POSTs the same strings to a bare custom scheme whose handler reads each body into"
          " one kept buffer (the command channel's reader) and answers its length")
    print("%10s %8s %10s %14s %14s %8s %12s" % ("chunk", "calls", "MiB/round", "floor", "whole path", "ratio",
                                                "range"))
    for size in [int(k) for k in args.sizes.split(",")]:
        pairs = []
        for i in range(args.runs):
            pair = {}
            for name, run in ((("bare", run_bare), ("shell", run_shell)) if i % 2 == 0 else
                              (("shell", run_shell), ("bare", run_bare))):
                r = run(args, [size])
                if "error" in r:
                    sys.exit("%s: %s" % (r["mode"], r["error"]))
                pair[name] = r["results"][0]
            pairs.append((pair["bare"], pair["shell"]))
        ratios = sorted(mibps(b) / mibps(a) for a, b in pairs)
        print("%7d KiB %8d %10.0f %8.0f MiB/s %8.0f MiB/s %7.2f %5.2f-%.2f" % (
            size, pairs[0][1]["calls"], pairs[0][1]["bytes"] / MIB, statistics.median(mibps(a) for a, _ in pairs),
            statistics.median(mibps(b) for _, b in pairs), statistics.median(ratios), ratios[0], ratios[-1]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
