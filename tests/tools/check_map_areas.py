#!/usr/bin/env python3
"""Checks the orvanel tool on a multi-feature GeoJSON file of real map data.

usage: check_map_areas.py TOOL GEOJSON WORKDIR

Runs TOOL on GEOJSON with --stats on several threads and checks, against
an independent computation with shapely (GEOS):
- the counts it prints (features, contours, points; vertices and triangles
  against the JSON it writes);
- per feature, the area of its triangles against the area inside its rings
  under the odd rule;
- the total inside area printed by --stats against the same sum;
- that the GeoJSON, OBJ and SVG outputs parse and agree with the JSON;
- that one thread writes the same JSON as four.

The odd-rule area of a feature: for valid polygons (the usual case) it is
shapely's area; otherwise the rings are noded into faces (unary_union +
polygonize) and a face is inside when a point in it lies inside an odd
number of rings. Coordinates are rounded to 32-bit floats first, as the
tool does.
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

try:
    import numpy as np
    from shapely.geometry import LineString, MultiPolygon, Polygon
    from shapely.ops import polygonize, unary_union
except ImportError as error:
    sys.exit(f"FAIL: {error}: the map data check needs shapely and numpy "
             f"(Debian: apt-get install python3-shapely python3-numpy) for {sys.executable}")

# Per-feature agreement where no rings cross: the tool's triangles have the
# input's float corners, so its area and GEOS's agree to rounding in double.
RELATIVE = 1e-6
ABSOLUTE = 1e-9


def polygon_rings(geometry):
    """The rings of a geometry as float32-rounded (n, 2) arrays, closing
    point dropped, in the order the tool reads them."""
    if geometry is None:
        return None
    kind = geometry["type"]
    if kind == "Polygon":
        polygons = [geometry["coordinates"]]
    elif kind == "MultiPolygon":
        polygons = geometry["coordinates"]
    else:
        return None
    rings = []
    for polygon in polygons:
        for ring in polygon:
            xy = np.array([p[:2] for p in ring], dtype=np.float64).astype(np.float32)
            if len(xy) >= 2 and (xy[0] == xy[-1]).all():
                xy = xy[:-1]
            rings.append(xy.astype(np.float64))
    return rings


def inside_odd(point, rings):
    """Whether `point` is inside an odd number of rings (crossing number)."""
    px, py = point
    crossings = 0
    for xy in rings:
        if len(xy) < 3:
            continue
        x0, y0 = xy[:, 0], xy[:, 1]
        x1, y1 = np.roll(x0, -1), np.roll(y0, -1)
        straddles = (y0 > py) != (y1 > py)
        with np.errstate(divide="ignore", invalid="ignore"):
            at = x0 + (py - y0) * (x1 - x0) / (y1 - y0)
        crossings += int(np.count_nonzero(straddles & (at > px)))
    return crossings % 2 == 1


def odd_rule_area(rings):
    """The area inside an odd number of rings, and the tolerance a float
    tessellation of them must meet."""
    usable = [xy for xy in rings if len(xy) >= 3]
    if not usable:
        return 0.0, ABSOLUTE
    # Valid polygons: shells and holes as GeoJSON nests them.
    candidate = MultiPolygon([Polygon(xy) for xy in usable]) if len(usable) > 1 else Polygon(usable[0])
    # Rings of a feature do not say which holes belong to which shell, so
    # use the plain sum only when no ring touches or contains another.
    if candidate.is_valid:
        area = candidate.area if len(usable) == 1 else sum(Polygon(xy).area for xy in usable)
        return area, RELATIVE * area + ABSOLUTE
    lines = unary_union([LineString(np.vstack([xy, xy[:1]])) for xy in usable])
    area = 0.0
    for face in polygonize(lines):
        if inside_odd(face.representative_point().coords[0], usable):
            area += face.area
    # Where rings cross or touch, the tessellator rounds each crossing to
    # the float grid: a corner moves by up to half a unit in the last place
    # in x and y, which changes the area by at most that times the length
    # of the edges at the corner; summed, less than one unit times the
    # perimeter.
    ulp = float(np.spacing(np.float32(max(np.abs(xy).max() for xy in usable))))
    perimeter = sum(LineString(np.vstack([xy, xy[:1]])).length for xy in usable)
    return area, ulp * perimeter + RELATIVE * area + ABSOLUTE


def triangle_areas(vertices, triangles):
    # The file's decimals convert back to the tool's floats only through
    # float32 (9 digits identify a float, not the double).
    v = np.asarray(vertices, dtype=np.float64).astype(np.float32).astype(np.float64).reshape(-1, 2)
    t = np.asarray(triangles, dtype=np.int64).reshape(-1, 3)
    if len(t) == 0:
        return np.zeros(0)
    a, b, c = v[t[:, 0]], v[t[:, 1]], v[t[:, 2]]
    cross = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])
    return np.abs(cross) / 2


def main():
    tool, source, work = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    work.mkdir(parents=True, exist_ok=True)
    out = {kind: work / f"{source.stem}.{kind}" for kind in ("json", "geojson", "obj", "svg")}
    run = subprocess.run(
        [tool, str(source), "--stats", "-j", "4", "-o", str(out["json"]), "--geojson",
         str(out["geojson"]), "--obj", str(out["obj"]), "--svg", str(out["svg"])],
        capture_output=True, text=True)
    print(run.stdout, end="")
    if run.returncode != 0:
        sys.exit(f"FAIL: the tool exited with {run.returncode}: {run.stderr}")

    failures = []
    def check(condition, message):
        if not condition:
            failures.append(message)

    document = json.loads(source.read_text())
    features = []  # (index in the collection, rings)
    for index, feature in enumerate(document["features"]):
        rings = polygon_rings(feature["geometry"])
        if rings is not None:
            features.append((index, rings))
    contours = sum(len(rings) for _, rings in features)
    points = sum(len(xy) for _, rings in features for xy in rings)

    stats = re.search(r"input:  (\d+) contours, (\d+) points, (\d+) features", run.stdout)
    output = re.search(r"output: (\d+) vertices, (\d+) triangles", run.stdout)
    area_line = re.search(r"area:   (\S+) inside", run.stdout)
    if not (stats and output and area_line):
        sys.exit(f"FAIL: summary lines missing from:\n{run.stdout}")
    check((int(stats[1]), int(stats[2]), int(stats[3])) == (contours, points, len(features)),
          f"input counts {stats.groups()} != {(contours, points, len(features))}")

    result = json.loads(out["json"].read_text())
    check(result["ok"] is True, "JSON result not ok")
    vertices, triangles = result["vertices"], result["triangles"]
    check((int(output[1]), int(output[2])) == (len(vertices), len(triangles)),
          f"output counts {output.groups()} != {(len(vertices), len(triangles))}")
    check([f["source"] for f in result["features"]] == [index for index, _ in features],
          "JSON features out of order")
    areas = triangle_areas(vertices, triangles)

    total_expected = total_tolerance = 0.0
    worst = (0.0, None)
    for entry, (index, rings) in zip(result["features"], features):
        first, count = entry["first_triangle"], entry["triangle_count"]
        got = float(areas[first:first + count].sum())
        want, tolerance = odd_rule_area(rings)
        total_expected += want
        total_tolerance += tolerance
        error = abs(got - want)
        if error > tolerance:
            failures.append(f"feature {index}: triangle area {got!r}, odd-rule area {want!r}")
        if want > 0 and error / want > worst[0]:
            worst = (error / want, index)
    printed = float(area_line[1])
    check(abs(printed - total_expected) <= total_tolerance,
          f"--stats area {printed!r}, independent sum {total_expected!r}")
    print(f"checked {len(features)} features: total area {printed!r} (independent {total_expected!r}),"
          f" worst relative difference {worst[0]:.3g} (feature {worst[1]})")

    # The other outputs describe the same triangles.
    collection = json.loads(out["geojson"].read_text())
    check(len(collection["features"]) == len(triangles), "GeoJSON triangle count")
    check(all(len(f["geometry"]["coordinates"][0]) == 4 for f in collection["features"]),
          "GeoJSON triangles not closed rings of 4 positions")
    obj = out["obj"].read_text().splitlines()
    check(sum(line.startswith("v ") for line in obj) == len(vertices), "OBJ vertex count")
    check(sum(line.startswith("f ") for line in obj) == len(triangles), "OBJ face count")
    svg = ElementTree.parse(out["svg"]).getroot()
    check(svg.tag.endswith("svg"), "SVG root")

    # One thread gives the same file as four.
    single = work / f"{source.stem}-1.json"
    run = subprocess.run([tool, str(source), "-q", "-j", "1", "-o", str(single)],
                         capture_output=True, text=True)
    check(run.returncode == 0 and single.read_bytes() == out["json"].read_bytes(),
          f"-j 1 and -j 4 differ ({run.stderr})")

    if failures:
        for failure in failures[:20]:
            print("FAIL:", failure)
        sys.exit(f"FAIL: {len(failures)} problems")
    print("map data: all checks passed")


if __name__ == "__main__":
    main()
