#!/usr/bin/env python3
"""Writes tests/data/incircle-signs.txt: four float points and the exact sign
of their in-circle determinant, computed with rational arithmetic.

Each line: eight float bit patterns in hex (a.u a.v b.u b.v c.u c.v d.u d.v)
and the sign (-1, 0, 1) of
  (cu^2 + cv^2)(au bv - av bu) + (av cu - au cv)(bu^2 + bv^2) + (au^2 + av^2)(bu cv - bv cu)
with au = a.u - d.u and so on, all exact. The cases are chosen where a
predicate goes wrong: exactly cocircular lattice points (at every scale from
subnormals to beyond 2^60, and far from the origin), the same moved by one
unit in the last place, float-rounded circles, huge and tiny spans in one
quadruple, repeated and collinear points, plain random floats, and spans
around the width where the exact integer arithmetic changes method.

Run: python3 tests/geometry/make_incircle_signs.py > tests/data/incircle-signs.txt
(seeded: the same file every time).
"""

import math
import random
import struct
from fractions import Fraction

rng = random.Random(20261224)

FLOAT_MAX_EXPONENT = 127


def to_float(x):
    """x rounded to the nearest float32 (as a Python float), or None on overflow."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return None


def bits(f):
    return struct.unpack("<I", struct.pack("<f", f))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b & 0xFFFFFFFF))[0]


def next_float(f, up):
    """The neighbouring float32 above (up) or below f."""
    if f == 0:
        return from_bits(1) if up else -from_bits(1)
    b = bits(f)
    positive = f > 0
    return from_bits(b + 1 if positive == up else b - 1)


def exact_sign(p):
    a, b, c, d = [(Fraction(x), Fraction(y)) for x, y in p]
    au, av = a[0] - d[0], a[1] - d[1]
    bu, bv = b[0] - d[0], b[1] - d[1]
    cu, cv = c[0] - d[0], c[1] - d[1]
    value = ((cu * cu + cv * cv) * (au * bv - av * bu) + (av * cu - au * cv) * (bu * bu + bv * bv)) + (
        au * au + av * av
    ) * (bu * cv - bv * cu)
    return (value > 0) - (value < 0)


def valid(p):
    return all(x is not None and math.isfinite(x) for q in p for x in q)


# Integer points on circles x^2 + y^2 = r^2 with many lattice points.
def lattice_circle(r):
    pts = []
    for x in range(-r, r + 1):
        y2 = r * r - x * x
        y = math.isqrt(y2)
        if y * y == y2:
            pts.append((x, y))
            if y:
                pts.append((x, -y))
    return pts


# The small circles give exact float products; the large one (radius about
# 2^20, 21-bit coordinates) makes double-precision terms round, so that only
# an error bound tells their exact zero from noise.
LATTICE = {r: lattice_circle(r) for r in (5, 25, 65, 325, 1105, 1185665)}

cases = []


def add(p):
    p = [(to_float(x), to_float(y)) for x, y in p]
    if valid(p):
        cases.append(p)


def scaled(p, k, dx=0.0, dy=0.0):
    """p times 2^k plus an offset, only when every coordinate stays exact."""
    out = []
    for x, y in p:
        sx, sy = math.ldexp(x, k) + dx, math.ldexp(y, k) + dy
        fx, fy = to_float(sx), to_float(sy)
        if fx is None or fy is None or fx != sx or fy != sy:
            return None
        out.append((fx, fy))
    return out


def pick_lattice(r):
    return rng.sample(LATTICE[r], 4)


# 1. Cocircular lattice points at every scale: exact zeros.
for _ in range(250):
    r = rng.choice(list(LATTICE))
    p = pick_lattice(r)
    k = rng.randint(-149, 110)
    q = scaled(p, k)
    if q:
        add(q)

# 2. The same, far from the origin (offset by a power of two whose float has
#    room for the lattice), so that float products overflow or vanish.
for _ in range(200):
    r = rng.choice([5, 25, 65])
    p = pick_lattice(r)
    k = rng.randint(-140, 100)
    offset = math.ldexp(1.0, k + rng.randint(8, 22)) * rng.choice([1, -1])
    q = scaled(p, k, offset, -offset if rng.random() < 0.5 else offset)
    if q:
        add(q)

# 3. Lattice or offset-lattice quadruples with one coordinate moved by one
#    unit in the last place (either way): tiny non-zero values of either sign.
base = list(cases)
for _ in range(500):
    p = [list(pt) for pt in rng.choice(base)]
    i, j = rng.randrange(4), rng.randrange(2)
    p[i][j] = next_float(p[i][j], rng.random() < 0.5)
    if rng.random() < 0.3:
        i, j = rng.randrange(4), rng.randrange(2)
        p[i][j] = next_float(p[i][j], rng.random() < 0.5)
    add([tuple(pt) for pt in p])

# 4. Points of a circle rounded to float: signs decided far below float
#    precision. Small arcs (neighbours on a fine circle) and whole circles.
for _ in range(300):
    k = rng.randint(-120, 100)
    radius = math.ldexp(rng.uniform(1, 2), k)
    cx = math.ldexp(rng.uniform(-4, 4), k) if rng.random() < 0.5 else 0.0
    cy = math.ldexp(rng.uniform(-4, 4), k) if rng.random() < 0.5 else 0.0
    if rng.random() < 0.5:
        start, step = rng.uniform(0, 2 * math.pi), 2 * math.pi / rng.choice([1000, 10**5, 10**6])
        angles = [start + step * m for m in sorted(rng.sample(range(8), 4))]
    else:
        angles = [rng.uniform(0, 2 * math.pi) for _ in range(4)]
    rng.shuffle(angles)
    add([(cx + radius * math.cos(t), cy + radius * math.sin(t)) for t in angles])

# 5. Huge and tiny spans in one quadruple: subnormals next to 2^60 and more.
def random_float(lo, hi):
    return math.ldexp(rng.uniform(1, 2), rng.randint(lo, hi)) * rng.choice([1, -1])


for _ in range(250):
    p = []
    for _ in range(4):
        scale = rng.choice([(-149, -127), (-30, 30), (55, 61), (100, 126)])
        p.append((random_float(*scale), random_float(*scale)))
    add(p)

# 6. Subnormal lattice points moved by the smallest step, and mixed
#    subnormal/zero coordinates.
for _ in range(100):
    p = [(rng.randint(-40, 40) * math.ldexp(1, -149), rng.randint(-40, 40) * math.ldexp(1, -149)) for _ in range(4)]
    add(p)

# 7. Repeated and collinear points (zero), and right-angle corners of a
#    square with a corner nudged.
for _ in range(60):
    k = rng.randint(-149, 100)
    x0, y0 = random_float(k, k), random_float(k, k)
    step = math.ldexp(1, rng.randint(-149, k)) if k > -149 else math.ldexp(1, -149)
    line = [(x0 + m * step, y0 + 2 * m * step) for m in rng.sample(range(-5, 6), 4)]
    if scaled(line, 0):
        add(line)
    pt = (x0, y0)
    add([pt, pt, (x0 + step, y0), (x0, y0 + step)])

# 8. Plain random floats of one moderate scale.
for _ in range(200):
    k = rng.randint(-20, 20)
    add([(random_float(k - 3, k), random_float(k - 3, k)) for _ in range(4)])

# 9. Spans of 58 to 64 bits between the largest coordinate and the finest
#    bit of the smallest, across the change from 64- and 128-bit integers to
#    the arbitrary-width path: one coordinate 2^36 to 2^40 below the others.
for _ in range(200):
    k = rng.randint(-60, 60)
    p = [(random_float(k - 1, k), random_float(k - 1, k)) for _ in range(4)]
    i, j = rng.randrange(4), rng.randrange(2)
    shift = rng.randint(34, 40)
    tiny = random_float(k - shift, k - shift)
    p[i] = (tiny, p[i][1]) if j == 0 else (p[i][0], tiny)
    add(p)

counts = {-1: 0, 0: 0, 1: 0}
lines = []
for p in cases:
    s = exact_sign(p)
    counts[s] += 1
    lines.append(" ".join("%08x" % bits(x) for q in p for x in q) + " %d" % s)
print("# in-circle signs by exact rational arithmetic; written by tests/geometry/make_incircle_signs.py")
print("# %d cases: %d negative, %d zero, %d positive" % (len(lines), counts[-1], counts[0], counts[1]))
print("\n".join(lines))
