#!/usr/bin/python3
"""Installer bytes per second through the whole update path (a page's base64 chunks through
talvo_update_chunk into the download file) beside the engine's bare channel carrying the same
strings, and the native part alone. Run inside the e2e sandbox from the build directory:

    tests/e2e/harness/sandbox.py --x11 -- /usr/bin/python3 bench/shell/run_updater_bench.py \
        --shell <build>/talvo-brenvale --raw <build>/bench/shell/raw_channel_bench \
        [--native <build>/bench/shell/updater_native] [--mib 32] [--rounds 3] [--runs 5]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "tests", "e2e", "harness")))

import e2e  # noqa: E402
from e2e import platform  # noqa: E402

PAGE_PATH = "/app/brenvale/bench-updater"


SIZES_KIB = [64, 128, 256, 512, 1024, 2048, 4096, 8192]


def page(mode, args, sizes):
    with open(os.path.join(HERE, "updater_bench_page.html")) as f:
        text = f.read()
    return (text.replace("%MODE%", mode).replace("%MIB%", str(args.mib)).replace("%ROUNDS%", str(args.rounds))
            .replace("%SIZES%", json.dumps(sizes)).replace("%PROGRESS%", "false" if args.no_progress else "true"))


def run_raw(args, sizes):
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as f:
        f.write(page("raw", args, sizes))
    try:
        out = subprocess.run([args.raw, f.name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=600, check=True).stdout.decode()
    finally:
        os.unlink(f.name)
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


def mbps(r):
    return r["bytes"] / (r["ms"] / 1000.0) / 1e6


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--shell", required=True)
    ap.add_argument("--raw", required=True)
    ap.add_argument("--native")
    ap.add_argument("--mib", type=int, default=32)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default=",".join(str(k) for k in SIZES_KIB),
                    help="chunk sizes in KiB, comma-separated")
    ap.add_argument("--no-progress", action="store_true",
                    help="the page does not listen to the progress events")
    args = ap.parse_args()
    e2e.require_sandbox()

    # The two sides take turns at each chunk size, and each pair of runs
    # gives one ratio: the machine's speed drifts, but seldom within a
    # pair. Reported: the median ratio over the pairs and its range.
    print("installer bytes per second (MB/s = 1e6 B/s), %d MiB per chunk size and run, best of %d rounds;"
          % (args.mib, args.rounds))
    print("%d pairs of runs (bare channel, then whole path) per chunk size" % args.runs)
    print("%10s %8s %14s %14s %8s %12s" % ("chunk", "calls", "bare channel", "whole path", "ratio", "range"))
    for size in [int(k) for k in args.sizes.split(",")]:
        pairs = []
        for _ in range(args.runs):
            pair = []
            for run in (run_raw, run_shell):
                r = run(args, [size])
                if "error" in r:
                    sys.exit("%s: %s" % (r["mode"], r["error"]))
                pair.append(r["results"][0])
            pairs.append(pair)
        ratios = sorted(mbps(b) / mbps(a) for a, b in pairs)
        print("%7d KiB %8d %9.0f MB/s %9.0f MB/s %7.2f %5.2f-%.2f" % (
            size, pairs[0][1]["calls"], statistics.median(mbps(a) for a, _ in pairs),
            statistics.median(mbps(b) for _, b in pairs), statistics.median(ratios), ratios[0], ratios[-1]))
        sys.stdout.flush()
    if args.native:
        print()
        sys.stdout.flush()
        subprocess.run([args.native, "--mib", str(min(args.mib * 3, 96))], check=True)


if __name__ == "__main__":
    main()
