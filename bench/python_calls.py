#!/usr/bin/env python3
"""What a call costs from Python: one slot call at a time (as a method, by
name, by number) against the same calls made in one Session.batch, for
small primitives a host sends by the thousand.

    PYTHONPATH=build-rel/python python3 bench/python_calls.py [--calls N] [--repeat R]

Prints microseconds per call (best of R runs of N calls each) for each way,
and for each how much it costs over the batch.
"""
import argparse
import time

import vuv


def session():
    s = vuv.Session(board="1600x1280x4")
    s.drv_open(1)
    s.drv_set_window(0, 0, 1599, 1279)
    s.drv_set_color(15)
    return s


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=20000)
    parser.add_argument("--repeat", type=int, default=9)
    options = parser.parse_args()
    n = options.calls
    # Short lines and small rectangles: the call, not the drawing, is most of the cost.
    lines = [(k % 1500, (k * 7) % 1200, k % 1500 + 8, (k * 7) % 1200 + 3) for k in range(n)]

    def method(s):
        line = s.drv_line
        for a in lines:
            line(*a)

    def keywords(s):
        line = s.drv_line
        for x1, y1, x2, y2 in lines:
            line(x1=x1, y1=y1, x2=x2, y2=y2)

    def by_name(s):
        call = s.call
        for a in lines:
            call("drv_line", *a)

    def by_number(s):
        call = s.call
        for a in lines:
            call(28, *a)

    by_name_calls = [("drv_line",) + a for a in lines]
    by_number_calls = [(28,) + a for a in lines]

    ways = {
        "s.drv_line(x1, y1, x2, y2)": method,
        "s.drv_line(x1=..., ...)": keywords,
        's.call("drv_line", ...)': by_name,
        "s.call(28, ...)": by_number,
        's.batch([("drv_line", ...), ...])': lambda s: s.batch(by_name_calls),
        "s.batch([(28, ...), ...])": lambda s: s.batch(by_number_calls),
    }
    # The ways take turns, so that a slow spell of a shared machine falls on all of them.
    best = {what: float("inf") for what in ways}
    for _ in range(options.repeat):
        for what, run in ways.items():
            s = session()
            start = time.perf_counter()
            run(s)
            best[what] = min(best[what], (time.perf_counter() - start) / n * 1e6)
    floor = min(best.values())
    print(f"{n} calls of drv_line (8 x 3 pixels), best of {options.repeat}")
    print(f"{'way':40} {'us/call':>8} {'over the fastest':>17}")
    for what, us in best.items():
        print(f"{what:40} {us:8.3f} {us - floor:17.3f}")


if __name__ == "__main__":
    main()
