"""Benchmark inputs: generated from fixed seeds at run time, plus the
fixtures the tests carry and the world map fetched into the cache.

Every input is a list of passes, a pass a list of rings, a ring an (n, 2)
float32 array. `write` stores one input in the file layout every benchmark
program reads (little-endian):

    "OVB1", uint32 passes,
    per pass: uint32 rings, uint32 points of each ring, then the float32
    (x, y) pairs of all its rings in order.
"""
import json
import math
import os
import struct

import numpy as np

MAGIC = b"OVB1"


def write(path, passes):
    with open(path + ".tmp", "wb") as out:
        out.write(MAGIC + struct.pack("<I", len(passes)))
        for rings in passes:
            out.write(struct.pack("<I", len(rings)))
            out.write(np.array([len(r) for r in rings], dtype="<u4").tobytes())
            for r in rings:
                out.write(np.ascontiguousarray(r, dtype="<f4").tobytes())
    os.replace(path + ".tmp", path)


def read(path):
    data = open(path, "rb").read()
    if data[:4] != MAGIC:
        raise ValueError(path + ": not a benchmark input")
    (count,), at = struct.unpack_from("<I", data, 4), 8
    passes = []
    for _ in range(count):
        (rings,) = struct.unpack_from("<I", data, at)
        sizes = np.frombuffer(data, dtype="<u4", count=rings, offset=at + 4)
        at += 4 + 4 * rings
        pass_rings = []
        for n in sizes:
            pass_rings.append(np.frombuffer(data, dtype="<f4", count=2 * int(n), offset=at).reshape(-1, 2))
            at += 8 * int(n)
        passes.append(pass_rings)
    return passes


def vertex_count(passes):
    return sum(len(r) for rings in passes for r in rings)


def ring(xs, ys):
    return np.stack([np.asarray(xs, dtype=np.float64), np.asarray(ys, dtype=np.float64)], axis=1).astype(np.float32)


# ---- generated shapes ----------------------------------------------------

def circle(n, radius=1.0, cx=0.0, cy=0.0, reverse=False):
    """n points on one circle, rounded to float; counter-clockwise unless reverse."""
    t = 2.0 * math.pi * np.arange(n) / n
    if reverse:
        t = -t
    return ring(cx + radius * np.cos(t), cy + radius * np.sin(t))


def star(n, rng, scale=1000.0):
    """A simple polygon: n points at increasing angles, random radii in [0.5, 1)."""
    t = 2.0 * math.pi * np.arange(n) / n
    r = scale * rng.uniform(0.5, 1.0, n)
    return ring(r * np.cos(t), r * np.sin(t))


def square_with_holes(k):
    """A square of side 3k with k x k unit square holes, one per 3 x 3 cell."""
    s = 3.0 * k
    rings = [ring([0, s, s, 0], [0, 0, s, s])]
    for i in range(k):
        for j in range(k):
            x, y = 3.0 * i + 1.0, 3.0 * j + 1.0
            rings.append(ring([x, x, x + 1, x + 1], [y, y + 1, y + 1, y]))
    return [rings]


def small_polygons(total, rng):
    """Stars of 3 to 30 points at random places, one pass each, `total` points in all."""
    passes, left = [], total
    while left > 0:
        n = min(left, int(rng.integers(3, 31)))
        if left - n in (1, 2):
            n = left
        p = star(n, rng, scale=float(rng.uniform(1.0, 100.0)))
        p += rng.uniform(-1000.0, 1000.0, 2).astype(np.float32)
        passes.append([p])
        left -= n
    return passes


def random_polygon(n, rng, span=1000.0):
    """One contour through n uniform random points: crosses itself about n^2/10 times."""
    return ring(rng.uniform(0.0, span, n), rng.uniform(0.0, span, n))


def lattice_square(per_side):
    """The boundary of a square through every integer point on its sides."""
    a = np.arange(per_side, dtype=np.float64)
    s = float(per_side)
    xs = np.concatenate([a, np.full(per_side, s), s - a, np.zeros(per_side)])
    ys = np.concatenate([np.zeros(per_side), a, np.full(per_side, s), s - a])
    return ring(xs, ys)


def integer_circle_points(r):
    """Every integer point on the circle x^2 + y^2 = r^2, by angle."""
    pts = []
    for x in range(-r, r + 1):
        y2 = r * r - x * x
        y = math.isqrt(y2)
        if y * y == y2:
            pts.append((x, y))
            if y:
                pts.append((x, -y))
    pts.sort(key=lambda p: math.atan2(p[1], p[0]))
    return pts


def tied_tiles(total):
    """Polygons through the 36 integer points of the circle of radius 65, on a
    grid: any four corners of one tile are exactly cocircular, so every
    in-circle value inside a tile is an exact tie."""
    tile = integer_circle_points(65)
    count = -(-total // len(tile))
    side = math.ceil(math.sqrt(count))
    rings = []
    for k in range(count):
        ox, oy = 140 * (k % side), 140 * (k // side)
        rings.append(ring([ox + x for x, _ in tile], [oy + y for _, y in tile]))
    return [rings]


def back_and_forth(n):
    """A contour running along one line and back over the same points."""
    half = n // 2
    t = np.concatenate([np.arange(half), np.arange(half - 1, half - 1 - (n - half), -1)]).astype(np.float64)
    return ring(t, 2.0 * t)


def collinear(n):
    """n points on one line, in order; the closing edge runs back over all of them."""
    t = np.arange(n, dtype=np.float64)
    return ring(t, 3.0 * t + 1.0)


# ---- data from files -----------------------------------------------------

def earcut_fixture(data_dir, name, scale=1.0):
    with open(os.path.join(data_dir, "earcut", name + ".json")) as f:
        rings = json.load(f)
    return [[(np.asarray(r, dtype=np.float64) * scale).astype(np.float32) for r in rings if len(r)]]


def geojson_polygons(path):
    """Every polygon of a GeoJSON feature collection as its own pass (outer
    ring and holes, without the repeated closing point)."""
    with open(path) as f:
        features = json.load(f)["features"]
    passes = []
    for feature in features:
        geometry = feature.get("geometry") or {}
        polygons = geometry.get("coordinates", [])
        if geometry.get("type") == "Polygon":
            polygons = [polygons]
        elif geometry.get("type") != "MultiPolygon":
            continue
        for polygon in polygons:
            rings = []
            for r in polygon:
                r = np.asarray(r, dtype=np.float64)
                if len(r) > 1 and (r[0] == r[-1]).all():
                    r = r[:-1]
                if len(r) >= 3:
                    rings.append(r.astype(np.float32))
            if rings:
                passes.append(rings)
    return passes


# ---- the two input sets --------------------------------------------------

def peer_inputs(data_dir, world_geojson):
    """(name, family, passes) for the comparison with the other libraries."""
    rng = np.random.default_rng(20261224)
    out = [("triangle", "triangle", [[ring([0, 1, 0], [0, 0, 1])]])]
    if world_geojson:
        out.append(("world-50m countries", "world", geojson_polygons(world_geojson)))
    out.append(("small polygons 10^5", "small polygons", small_polygons(100_000, rng)))
    for e in (3, 4, 5, 6):
        out.append((f"circle 10^{e}", "circle", [[circle(10 ** e)]]))
    out.append(("annulus 10^4 + 5*10^3", "annulus", [[circle(10_000), circle(5_000, 0.5, reverse=True)]]))
    for e in (3, 4, 5):
        out.append((f"star 10^{e}", "star", [[star(10 ** e, rng)]]))
    for k in (10, 30, 100):
        out.append((f"square with {k}x{k} holes", "holes", square_with_holes(k)))
    out.append(("self-crossing random 10^3", "self-crossing", [[random_polygon(1000, rng)]]))
    for name in ("water", "water2", "water-huge", "water-huge2", "water-huge3"):
        out.append((name, "water", earcut_fixture(data_dir, name)))
    return out


def cost_inputs(data_dir):
    """(name, passes) for the cost table: the inputs that used to run for
    minutes, and the largest circles."""
    rng = np.random.default_rng(9)
    out = []
    for n, label in ((10_000, "10^4"), (30_000, "3*10^4"), (100_000, "10^5"), (1_000_000, "10^6")):
        out.append((f"circle {label}, radius 1000", [[circle(n, 1000.0)]]))
    out.append(("annulus 10^5 + 5*10^4", [[circle(100_000, 1000.0), circle(50_000, 500.0, reverse=True)]]))
    out.append(("square, 25,000 lattice points per side", [[lattice_square(25_000)]]))
    out.append(("exactly tied in-circle tiles 9*10^3", tied_tiles(9_000)))
    out.append(("exactly tied in-circle tiles 2*10^4", tied_tiles(20_000)))
    for n, label in ((5_000, "5*10^3"), (20_000, "2*10^4"), (100_000, "10^5")):
        out.append((f"back and forth along a line {label}", [[back_and_forth(n)]]))
    out.append(("10^5 collinear points", [[collinear(100_000)]]))
    copy = star(100, rng)
    out.append(("1,000 copies of a 100-point contour", [[copy] * 1000]))
    out.append(("water scaled x2^30", earcut_fixture(data_dir, "water", 2.0 ** 30)))
    out.append(("random tangle of 2,000 points", [[random_polygon(2000, rng)]]))
    return out
