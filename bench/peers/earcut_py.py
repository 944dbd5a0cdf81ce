"""Times one benchmark input through earcut's C++ implementation (earcut.hpp,
through Debian's python3-mapbox-earcut): one triangulate_float32 call per
pass, on numpy arrays built before the clock starts. The first ring of a pass
is the outer one, the others are holes (earcut's model; it does not resolve
crossings). Prints one line of JSON, with the protocol of timing.h.

The cost of a call from Python into the wrapper and back (argument checks,
the copy of the points into the wrapper's own vector, the result array) is
measured on an empty input and taken off every call's time: best_s and
median_s are net of it, raw_best_s and raw_median_s are not.

    python3 earcut_py.py INPUT.ovb [--min-time S] [--max-reps N]
"""
import json
import math
import os
import sys
import time

import mapbox_earcut
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import inputs  # noqa: E402


def time_repetitions(rep, min_seconds, max_reps):
    """The protocol of timing.h: (best, median) seconds per run, repetitions."""
    t0 = time.perf_counter()
    rep()
    first = time.perf_counter() - t0
    if first > 2 * min_seconds:
        return first, first, 1
    if first < 0.1:
        t0 = time.perf_counter()
        rep()
        first = time.perf_counter() - t0
    batch = 1 if first >= 1e-3 else min(100_000, math.ceil(1e-3 / max(first, 1e-8)))
    times, start = [], time.perf_counter()
    while True:
        t0 = time.perf_counter()
        for _ in range(batch):
            rep()
        times.append((time.perf_counter() - t0) / batch)
        if len(times) >= max_reps or (len(times) >= 3 and time.perf_counter() - start >= min_seconds):
            break
    times.sort()
    m = len(times) // 2
    median = times[m] if len(times) % 2 else (times[m - 1] + times[m]) / 2
    return times[0], median, len(times)


def main():
    args = sys.argv[1:]
    options = dict(zip(args[1::2], args[2::2]))
    passes = inputs.read(args[0])
    prepared = []
    for rings in passes:
        verts = np.ascontiguousarray(np.concatenate(rings), dtype=np.float32)
        ends = np.cumsum([len(r) for r in rings]).astype(np.uint32)
        prepared.append((verts, ends))
    triangulate = mapbox_earcut.triangulate_float32
    triangles = sum(len(triangulate(v, e)) // 3 for v, e in prepared)

    def rep():
        for v, e in prepared:
            triangulate(v, e)

    best, median, reps = time_repetitions(rep, float(options.get("--min-time", 0.5)), int(options.get("--max-reps", 50)))
    overhead = call_overhead(triangulate) * len(prepared)
    print(json.dumps({"library": "earcut.hpp 2.2.4", "ok": True, "reps": reps, "best_s": max(best - overhead, 0.0),
                      "median_s": max(median - overhead, 0.0), "raw_best_s": best, "raw_median_s": median,
                      "call_overhead_s": overhead / len(prepared), "points": inputs.vertex_count(passes),
                      "triangles": triangles}))


def call_overhead(triangulate):
    """Seconds of one call on an empty input, best of 20 loops of 2,000."""
    empty_points, empty_rings = np.zeros((0, 2), dtype=np.float32), np.zeros(0, dtype=np.uint32)
    best = math.inf
    for _ in range(20):
        t0 = time.perf_counter()
        for _ in range(2000):
            triangulate(empty_points, empty_rings)
        best = min(best, (time.perf_counter() - t0) / 2000)
    return best


if __name__ == "__main__":
    main()
