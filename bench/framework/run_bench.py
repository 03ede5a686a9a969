#!/usr/bin/python3
"""The command channel beside the engine's own script message channel with reply.

    run_bench.py [--runs N] [--calls N] [--json] PATH/TO/loom_bench

Runs loom_bench in the end-to-end sandbox (tests/e2e/harness/sandbox.py: Xvfb, a private /tmp
and HOME, the fake platform). The fake platform serves bench_page.html on the app host with
Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy, so that the page is cross-origin
isolated and its clock ticks in 20 us steps; elsewhere the engine gives pages 1 ms steps, too
coarse for round trips of a fraction of a millisecond. Not part of ctest.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "e2e", "harness"))
PYTHON = "/usr/bin/python3"
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}


def inside(args):
    sys.path.insert(0, HARNESS)
    import e2e

    with open(os.path.join(HERE, "bench_page.html")) as f:
        e2e.platform.set_page("/bench/loom", f.read(), host="app.talvo.example", headers=ISOLATED)
    runs = []
    for _ in range(args.runs):
        proc = e2e.start([args.binary, "https://app.talvo.example/bench/loom?calls=%d" % args.calls], name="loom_bench")
        code = proc.wait(600)
        if code != 0:
            sys.stderr.write(proc.stderr_text())
            raise SystemExit("loom_bench failed with %s" % code)
        runs.append(json.loads(proc.stdout_text()))
    report(runs, args)


def report(runs, args):
    if args.json:
        print(json.dumps(runs, indent=1))
    for r in runs:
        if not r.get("isolated"):
            print("warning: the page was not cross-origin isolated; its clock has 1 ms steps")
    print("page clock step: %.3f ms" % min(r["timer_resolution_ms"] for r in runs))
    print("small command round trip (page call to resolved promise), %d calls per channel per run:" % args.calls)
    for i, r in enumerate(runs, 1):
        s = r["small"]
        print("  run %d: command channel median %.3f ms p99 %.3f ms | engine channel median %.3f ms p99 %.3f ms"
              " | ratio median %.2fx p99 %.2fx" % (i, s["loom"]["median_ms"], s["loom"]["p99_ms"],
                                                   s["raw"]["median_ms"], s["raw"]["p99_ms"],
                                                   s["ratio_median"], s["ratio_p99"]))
    print("  ratio of the medians, median over %d runs: %.2fx" % (
        len(runs), statistics.median(r["small"]["ratio_median"] for r in runs)))
    print("bulk strings page -> native, reply its size (median over runs of each run's median):")
    for i, row in enumerate(runs[0]["bulk"]):
        loom = statistics.median(r["bulk"][i]["loom_mb_s"] for r in runs)
        raw = statistics.median(r["bulk"][i]["raw_mb_s"] for r in runs)
        print("  %8d bytes: command channel %7.1f MB/s | engine channel %7.1f MB/s | %.2fx" % (
            row["bytes"], loom, raw, loom / raw))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--calls", type=int, default=2000)
    ap.add_argument("--json", action="store_true", help="also print every run's numbers")
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("binary")
    args = ap.parse_args()
    args.binary = os.path.abspath(args.binary)
    if args.inside:
        return inside(args)
    cmd = [PYTHON, os.path.join(HARNESS, "sandbox.py"), "--x11", "--", PYTHON, os.path.abspath(__file__),
           "--inside", "--runs", str(args.runs), "--calls", str(args.calls)] + (["--json"] if args.json else []) + [
           args.binary]
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    raise SystemExit(subprocess.call(cmd, env=env))


if __name__ == "__main__":
    main()
