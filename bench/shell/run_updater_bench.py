#!/usr/bin/python3
"""Installer bytes per second through the whole update path (a page's base64 chunks through
talvo_update_chunk into the download file) beside the engine's bare channel carrying the same
strings, and the native part alone. Run inside the e2e sandbox from the build directory:

    tests/e2e/harness/sandbox.py --x11 -- /usr/bin/python3 bench/shell/run_updater_bench.py \
        --shell <build>/talvo-brenvale --raw <build>/bench/shell/raw_channel_bench \
        [--native <build>/bench/shell/updater_native] [--mib 32] [--rounds 3] [--runs 3]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "tests", "e2e", "harness")))

import e2e  # noqa: E402
from e2e import platform  # noqa: E402

PAGE_PATH = "/app/brenvale/bench-updater"


def page(mode, mib, rounds):
    with open(os.path.join(HERE, "updater_bench_page.html")) as f:
        text = f.read()
    return text.replace("%MODE%", mode).replace("%MIB%", str(mib)).replace("%ROUNDS%", str(rounds))


def run_raw(raw, mib, rounds):
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as f:
        f.write(page("raw", mib, rounds))
    try:
        out = subprocess.run([raw, f.name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=600, check=True).stdout.decode()
    finally:
        os.unlink(f.name)
    return json.loads(out.strip().splitlines()[-1])


def run_shell(shell, mib, rounds):
    platform.reset()
    platform.set_page(PAGE_PATH, page("shell", mib, rounds))
    with e2e.start([shell, platform.url(PAGE_PATH)], name="bench-shell") as proc:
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
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    e2e.require_sandbox()

    # The two sides take turns, so that a slow spell of the machine falls
    # on both; each chunk size keeps its best run of either side.
    best = {"raw": {}, "shell": {}}
    for _ in range(args.runs):
        for mode, run, program in (("raw", run_raw, args.raw), ("shell", run_shell, args.shell)):
            r = run(program, args.mib, args.rounds)
            if "error" in r:
                sys.exit("%s: %s" % (r["mode"], r["error"]))
            for item in r["results"]:
                kept = best[mode].get(item["chunk"])
                if kept is None or mbps(item) > mbps(kept):
                    best[mode][item["chunk"]] = item

    print("installer bytes per second (MB/s = 1e6 B/s), %d MiB per chunk size, best of %d x %d runs"
          % (args.mib, args.rounds, args.runs))
    print("%10s %8s %14s %14s %8s" % ("chunk", "calls", "bare channel", "whole path", "ratio"))
    for chunk in sorted(best["raw"]):
        a, b = best["raw"][chunk], best["shell"][chunk]
        print("%7d KiB %8d %9.0f MB/s %9.0f MB/s %7.2f" % (
            chunk // 1024, b["calls"], mbps(a), mbps(b), mbps(b) / mbps(a)))
    if args.native:
        print()
        sys.stdout.flush()
        subprocess.run([args.native, "--mib", str(min(args.mib * 3, 96))], check=True)


if __name__ == "__main__":
    main()
