#!/usr/bin/env python3
"""How fast the page runs the whole show unpaced (?bench) in headless
Chromium, against the native build's headless run of the same show.

    bench_web_page.py --page DIR --native-build DIR [--rounds N] [--query Q]

Runs a native headless run and a page run in turn, ROUNDS times (pairs
interleaved, so that a change in the machine's load reaches both), and
prints the medians with their spread: the page's speed in times real time,
the native run's, and the page's time as a multiple of native's. The page's
time is its run's own (from power-on to the end, as the page measures it);
the native time is the whole process. --query adds URL options (e.g.
"mixing"). Exits 77 without Chromium or a native build.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

# The shared part is imported from beside this file, leaving no compiled
# copy in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_harness  # noqa: E402

CLOCK = "12:00:00.00"
PAGE_TIMEOUT_S = 300


def spread(values, fmt):
    return "%s (%s .. %s)" % (fmt % statistics.median(values), fmt % min(values), fmt % max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--native-build", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--query", default="")
    options = parser.parse_args()
    chromium = page_harness.find_chromium()
    native = os.path.join(options.native_build, "sandglass")
    if not chromium or not os.path.exists(native):
        print("SKIPPED: needs chromium and a native build")
        return page_harness.SKIPPED

    page_rt, native_rt, ratio = [], [], []
    query = "bench&report&clock=" + CLOCK + ("&" + options.query if options.query else "")
    with tempfile.TemporaryDirectory(prefix="sandglass-web-bench-") as work:
        for round_index in range(options.rounds):
            started = time.perf_counter()
            subprocess.run([native, "--headless", "--clock", CLOCK], check=True, stdout=subprocess.DEVNULL)
            native_s = time.perf_counter() - started
            with page_harness.PageServer(options.page) as server:
                report = page_harness.run_page(chromium, server, query,
                                               os.path.join(work, "profile-%d" % round_index), PAGE_TIMEOUT_S)
            if report.get("status") != 0:
                print("the page's run ended with status %s: %s" % (report.get("status"), report.get("message")))
                return 1
            virtual_s = report["virtualSeconds"]
            page_s = report["hostMs"] / 1000
            page_rt.append(virtual_s / page_s)
            native_rt.append(virtual_s / native_s)
            ratio.append(page_s / native_s)
            print("round %d: page %.2f s (%.1fx real time), native %.2f s" % (round_index + 1, page_s,
                                                                             page_rt[-1], native_s))
    print("page ?%s: %sx real time" % (query, spread(page_rt, "%.1f")))
    print("native headless: %sx real time" % spread(native_rt, "%.1f"))
    print("page time / native time: %s" % spread(ratio, "%.2f"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
