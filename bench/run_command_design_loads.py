#!/usr/bin/python3
"""Times alternating design loads in the run command beside busy loops: each switch between the
LUT and Velia personalities from the PUT of the transform mode until the system status shows it
settled, with the manager operating, the card on the design and a picture on SDI output 2.

    bench/run_command_design_loads.py [--build BUILD_DIR] [--loads 20] [--busy 2] [--limit 25]

Prints each switch's time and the images the FPGA manager loaded for it, then the mean and the
longest; ends with status 1 when a switch took longer than the limit (seconds) or loaded other
than one image."""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts", "test"))
import run_design_loads as rdl  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(rdl.ROOT, "build"))
    parser.add_argument("--loads", type=int, default=20)
    parser.add_argument("--busy", type=int, default=2)
    parser.add_argument("--limit", type=float, default=25.0)
    args = parser.parse_args()
    run = rdl.Run(os.path.abspath(args.build), busy=args.busy)
    try:
        if not run.started():
            print(run.read("run.out").decode(errors="replace"))
            return 1

        def report(n, mode, took, images):
            shown = "did not settle" if took is None else "%.1f s" % took
            print("%2d %-5s %-15s %s" % (n + 1, mode, shown, images), flush=True)

        results = rdl.alternate(run, args.loads, timeout=max(60.0, 3 * args.limit), report=report)
        times = [took for _, took, _ in results if took is not None]
        bad = [r for r in results
               if r[1] is None or r[1] > args.limit or r[2] != [(rdl.MODES[r[0]][1], "operating")]]
        if times:
            print("switches %d, mean %.1f s, longest %.1f s, limit %.0f s, beside %d busy loops"
                  % (len(times), sum(times) / len(times), max(times), args.limit, args.busy))
        if bad or len(results) < args.loads:
            print("outside the limit or not one image a switch:", bad)
            print(run.log("fpga-manager.out"))
            return 1
        return 0
    finally:
        run.close()


if __name__ == "__main__":
    sys.exit(main())
