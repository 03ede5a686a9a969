#!/usr/bin/python3
"""The command channel beside its floor, a bare custom-scheme POST of the same bodies.

    run_bench.py [--runs N] [--calls N] [--json] LOOM_BENCH BARE_WINDOW

Runs in the end-to-end sandbox (tests/e2e/harness/sandbox.py: Xvfb, a private /tmp and HOME,
the fake platform). Both programs load bench_page.html from the app host: loom_bench
(?mode=loom) calls through the command channel; bench/bare's window (?mode=bare) POSTs the same
bodies to a custom scheme registered as the framework registers its own, whose handler reads each
body the way the command channel does and answers; the same page also times the engine's script
message channel with reply, a transport of its own, for context. The two programs take turns
(which goes first alternates), and each pair of runs gives one ratio. The page is served with
Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy, so that it is cross-origin isolated
and its clock ticks in 20 us steps (1 ms otherwise). Not part of ctest.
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
MIB = 1048576.0


def run_one(e2e, cmd, name):
    proc = e2e.start(cmd, name=name)
    code = proc.wait(600)
    if code != 0:
        sys.stderr.write(proc.stderr_text()[-3000:])
        raise SystemExit("%s failed with %s" % (name, code))
    out = json.loads(proc.stdout_text())
    if "error" in out:
        raise SystemExit("%s: %s" % (name, out["error"]))
    return out


def inside(args):
    sys.path.insert(0, HARNESS)
    import e2e

    with open(os.path.join(HERE, "bench_page.html")) as f:
        e2e.platform.set_page("/bench/channel", f.read(), host=e2e.APP_HOST, headers=ISOLATED)
    page = e2e.APP_ORIGIN + "/bench/channel?calls=%d&mode=" % args.calls
    pairs = []
    for i in range(args.runs):
        sides = {}
        order = ("bare", "loom") if i % 2 == 0 else ("loom", "bare")
        for side in order:
            if side == "loom":
                sides[side] = run_one(e2e, [args.loom, page + "loom"], "loom_bench")
            else:
                sides[side] = run_one(e2e, [args.bare, "--channel", page + "bare"], "bare_window")
        pairs.append(sides)
    report(pairs, args)


def spread(values):
    values = sorted(values)
    return "%.2f-%.2f" % (values[0], values[-1])


def report(pairs, args):
    if args.json:
        print(json.dumps(pairs, indent=1))
    runs = [p[s] for p in pairs for s in ("loom", "bare")]
    if not all(r.get("isolated") for r in runs):
        print("warning: a page was not cross-origin isolated; its clock has 1 ms steps")
    print("page clock step: %.3f ms; %d pairs of runs (command channel in loom_bench, floor in bench/bare),"
          " which goes first alternates" % (min(r["timer_resolution_ms"] for r in runs), len(pairs)))
    print("floor: a bare custom-scheme POST of the same body, read into one kept buffer as the command channel"
          " reads it; script message: the engine's script message channel with reply (another transport)")
    print()
    print("cheap command round trip (page call to settled promise), %d calls per channel and run, median;" % args.calls)
    print("cmd/floor = command channel / floor per pair of runs; cmd/script = command channel / script message in"
          " loom_bench's own run; script msg is timed in both runs (a check that the two ran alike)")
    print("%6s %11s %11s %19s %10s %10s" % ("run", "command", "floor", "script msg (l / b)", "cmd/floor",
                                             "cmd/script"))
    rows = []
    for i, p in enumerate(pairs, 1):
        loom, bare = p["loom"]["small"], p["bare"]["small"]
        row = (loom["channel"]["median_ms"], bare["channel"]["median_ms"], loom["script"]["median_ms"],
               bare["script"]["median_ms"])
        rows.append(row)
        print("%6d %8.3f ms %8.3f ms %7.3f / %.3f ms %9.2fx %9.2fx" % (i, row[0], row[1], row[2], row[3],
                                                                     row[0] / row[1], row[0] / row[2]))
    ratios = [r[0] / r[1] for r in rows]
    print("%6s %8.3f ms %8.3f ms %7.3f / %.3f ms %9.2fx %9.2fx   (cmd/floor range %s)" % (
        "median", statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows),
        statistics.median(r[2] for r in rows), statistics.median(r[3] for r in rows), statistics.median(ratios),
        statistics.median(r[0] / r[2] for r in rows), spread(ratios)))
    print("p99: command %.3f ms, floor %.3f ms, script message %.3f ms (medians over runs)" % (
        statistics.median(p["loom"]["small"]["channel"]["p99_ms"] for p in pairs),
        statistics.median(p["bare"]["small"]["channel"]["p99_ms"] for p in pairs),
        statistics.median(p[s]["small"]["script"]["p99_ms"] for p in pairs for s in ("loom", "bare"))))
    print()
    print("bulk strings page -> native, reply its size; MiB/s = 1,048,576 bytes per second; each run's median call,"
          " median over runs; ratio = command channel / floor throughput per pair")
    print("%10s %13s %13s %13s %16s" % ("size", "command", "floor", "script msg", "ratio (range)"))
    for i, row in enumerate(pairs[0]["loom"]["bulk"]):
        size = row["bytes"]
        rate = lambda ms: size / MIB / (ms / 1000.0)  # noqa: E731
        loom = [rate(p["loom"]["bulk"][i]["channel_ms"]) for p in pairs]
        bare = [rate(p["bare"]["bulk"][i]["channel_ms"]) for p in pairs]
        script = [rate(p[s]["bulk"][i]["script_ms"]) for p in pairs for s in ("loom", "bare")]
        ratios = [a / b for a, b in zip(loom, bare)]
        print("%6d KiB %7.0f MiB/s %7.0f MiB/s %7.0f MiB/s %6.2fx %s" % (
            size // 1024, statistics.median(loom), statistics.median(bare), statistics.median(script),
            statistics.median(ratios), spread(ratios)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--calls", type=int, default=2000)
    ap.add_argument("--json", action="store_true", help="also print every run's numbers")
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("loom")
    ap.add_argument("bare")
    args = ap.parse_args()
    args.loom, args.bare = os.path.abspath(args.loom), os.path.abspath(args.bare)
    if args.inside:
        return inside(args)
    cmd = [PYTHON, os.path.join(HARNESS, "sandbox.py"), "--x11", "--", PYTHON, os.path.abspath(__file__),
           "--inside", "--runs", str(args.runs), "--calls", str(args.calls)] + (["--json"] if args.json else []) + [
           args.loom, args.bare]
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    raise SystemExit(subprocess.call(cmd, env=env))


if __name__ == "__main__":
    main()
