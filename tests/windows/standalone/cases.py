#!/usr/bin/python3
"""Case files for dll_check, and the comparison of its outputs.

  cases.py convert DATA_DIR OUT.txt
      Writes every case of DATA_DIR/expected/*.json, the earcut
      corpus DATA_DIR/earcut/*.json and a few edge cases in the
      text format that dll_check reads:

          case NAME RINGCOUNT
          COUNT XBITS YBITS XBITS YBITS ...      (one line per ring)

      Coordinates are the hexadecimal bit patterns of 32-bit floats, so that
      neither side has to parse decimals. A negative COUNT carries no points
      and is passed to AddContour as it is.

  cases.py compare DATA_DIR LINUX.txt WINDOWS.txt
      The two outputs must be identical line for line. Every expected case
      must also match its fixture bit for bit (ok flag, vertices, triangles).
"""
import glob
import json
import math
import os
import struct
import sys


def f32_bits(x):
    """Bit pattern of x rounded to a 32-bit float, as 8 hex digits."""
    return "%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


def bits_f32(b):
    return struct.pack("<I", b)


def ring_line(ring):
    if isinstance(ring, int):  # a bare count, for AddContour's argument checks
        return str(ring)
    parts = [str(len(ring))]
    for x, y in ring:
        parts.append(f32_bits(x))
        parts.append(f32_bits(y))
    return " ".join(parts)


def raw_ring_line(pairs):
    """A ring given directly as bit patterns (for values JSON cannot hold)."""
    parts = [str(len(pairs))]
    for x, y in pairs:
        parts.append("%08x" % x)
        parts.append("%08x" % y)
    return " ".join(parts)


def edge_cases():
    """Inputs where a Windows runtime could part from Linux: non-finite and
    out-of-range coordinates, subnormals (no flush-to-zero may be in force),
    products that overflow, and AddContour counts of 0 or less."""
    nan = 0x7FC00000
    inf = 0x7F800000
    one = 0x3F800000
    zero = 0
    square = [[0, 0], [1, 0], [1, 1], [0, 1]]
    cases = []
    cases.append(("edge-nan-coordinate", [raw_ring_line([(zero, zero), (one, zero), (nan, one)])]))
    cases.append(("edge-infinite-coordinate", [raw_ring_line([(zero, zero), (inf, zero), (one, one)])]))
    cases.append(("edge-beyond-2e60", [ring_line([[0, 0], [2.0 ** 61, 0], [0, 1]])]))
    cases.append(("edge-at-2e60", [ring_line([[0, 0], [2.0 ** 60, 0], [0, 2.0 ** 60]])]))
    # Smallest subnormals: every difference and product underflows.
    cases.append(("edge-subnormal-square", [raw_ring_line([(0, 0), (1, 0), (1, 1), (0, 1)])]))
    cases.append(("edge-subnormal-crossing", [raw_ring_line([(0, 0), (0x10, 0x10), (0x10, 0), (0, 0x10)])]))
    cases.append(("edge-tiny-square", [ring_line([[x * 1e-30, y * 1e-30] for x, y in square])]))
    cases.append(("edge-huge-crossing", [ring_line([[0, 0], [1e18, 1e18], [1e18, 0], [0, 1e18]])]))
    cases.append(("edge-mixed-scale", [ring_line([[0, 0], [1e15, 0], [1e15, 1e-15], [0.5, 3e-7]])]))
    # Flip passes that run past 2^22 in-circle tests into the exact rule:
    # rounding noise on a circle (at an ordinary scale, and at 2^-30 where
    # the single-precision values fall into subnormals), and exact ties.
    for name, scale in (("edge-circle-3000", 1000.0), ("edge-small-circle-3000", 2.0 ** -30)):
        circle = [[scale * math.cos(2 * math.pi * i / 3000), scale * math.sin(2 * math.pi * i / 3000)] for i in range(3000)]
        cases.append((name, [ring_line(circle)]))
    gon = [[5, 0], [4, 3], [3, 4], [0, 5], [-3, 4], [-4, 3], [-5, 0], [-4, -3], [-3, -4], [0, -5], [3, -4], [4, -3]]
    cases.append(("edge-tied-12-gons", [ring_line([[x + 20 * (c % 39), y + 20 * (c // 39)] for x, y in gon]) for c in range(1500)]))
    cases.append(("edge-zero-count", [ring_line(0)]))
    cases.append(("edge-negative-count", [ring_line(-4), ring_line(square)]))
    cases.append(("edge-no-rings", []))
    return cases


def convert(data, out_path):
    cases = []
    for path in sorted(glob.glob(os.path.join(data, "expected", "*.json"))):
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path) as f:
            rings = json.load(f)["rings"]
        cases.append(("expected/" + name, [ring_line(r) for r in rings]))
    for path in sorted(glob.glob(os.path.join(data, "earcut", "*.json"))):
        name = os.path.splitext(os.path.basename(path))[0]
        if name == "expected":  # earcut's own figures, not a shape
            continue
        with open(path) as f:
            rings = json.load(f)
        cases.append(("earcut/" + name, [ring_line(r) for r in rings]))
    cases.extend(edge_cases())
    with open(out_path, "w", newline="\n") as out:
        for name, lines in cases:
            out.write("case %s %d\n" % (name, len(lines)))
            for line in lines:
                out.write(line + "\n")
    print("%d cases written to %s" % (len(cases), out_path))


def parse_case_line(line):
    """'case NAME ok=B vp=B ep=B nv=N nt=N V x y ... T i j k ...'"""
    fields = line.split()
    result = {"name": fields[1]}
    i = 2
    while i < len(fields) and "=" in fields[i]:
        key, value = fields[i].split("=", 1)
        result[key] = int(value)
        i += 1
    assert fields[i] == "V"
    t = fields.index("T", i)
    result["V"] = [int(b, 16) for b in fields[i + 1 : t]]
    result["T"] = [int(k) for k in fields[t + 1 :]]
    return result


def check_expected(data, lines):
    """Compares the expected/* cases of one output with their fixtures."""
    failures = []
    seen = 0
    for line in lines:
        if not line.startswith("case expected/"):
            continue
        got = parse_case_line(line)
        name = got["name"].split("/", 1)[1]
        with open(os.path.join(data, "expected", name + ".json")) as f:
            want = json.load(f)
        seen += 1
        want_v = [int(f32_bits(c), 16) for v in want["vertices"] for c in v]
        want_t = [k for t in want["triangles"] for k in t]
        problems = []
        if bool(got["ok"]) != bool(want["ok"]):
            problems.append("ok %d, expected %d" % (got["ok"], want["ok"]))
        if got["V"] != want_v:
            problems.append("vertices differ (%d floats, expected %d)" % (len(got["V"]), len(want_v)))
        if got["T"] != want_t:
            problems.append("triangles differ (%d indices, expected %d)" % (len(got["T"]), len(want_t)))
        if problems:
            failures.append("%s: %s" % (name, "; ".join(problems)))
    return seen, failures


def compare(data, linux_path, windows_path):
    with open(linux_path, "rb") as f:
        linux = f.read().decode("ascii").split("\n")
    with open(windows_path, "rb") as f:
        windows = f.read().decode("ascii").split("\n")
    status = 0
    if linux != windows:
        status = 1
        print("Linux and Windows outputs differ:")
        shown = 0
        for i in range(max(len(linux), len(windows))):
            a = linux[i] if i < len(linux) else "<missing>"
            b = windows[i] if i < len(windows) else "<missing>"
            if a != b:
                print("  line %d\n    linux:   %.200s\n    windows: %.200s" % (i + 1, a, b))
                shown += 1
                if shown == 20:
                    print("  ...")
                    break
    cases = sum(1 for line in linux if line.startswith("case "))
    checks = sum(1 for line in linux if line.startswith("check "))
    bad_checks = [line for line in linux + windows if line.startswith("check ") and not line.endswith(" ok")]
    for line in bad_checks:
        print("failed: " + line)
    if bad_checks:
        status = 1
    seen, failures = check_expected(data, linux)
    for failure in failures:
        print("differs from fixture: " + failure)
    if failures:
        status = 1
    print("%d cases and %d checks compared; %d of %d expected cases match their fixtures; %s"
          % (cases, checks, seen - len(failures), seen,
             "outputs identical" if linux == windows else "OUTPUTS DIFFER"))
    return status


def main(argv):
    if len(argv) == 4 and argv[1] == "convert":
        convert(argv[2], argv[3])
        return 0
    if len(argv) == 5 and argv[1] == "compare":
        return compare(argv[2], argv[3], argv[4])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
