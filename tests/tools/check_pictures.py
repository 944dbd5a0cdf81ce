#!/usr/bin/env python3
"""Renders a few inputs with the orvanel tool and checks the pictures.

usage: check_pictures.py TOOL EXAMPLE WORKDIR [--png]

For each input the SVG must parse as XML, fit its view box (every point
drawn lies inside it; width and height equal the box), give its strokes in
pixels that do not scale, and stay below the element count SVG readers
accept. Past the triangle limit it shows the contours and a note. With
--png each picture is also rendered through rsvg-convert (the tool's
--png); the PNG must decode to the SVG's size, show the light blue fill,
and not be painted over by the red contours (which a dense grid of small
squares once was: contour strokes wider than the squares).
"""
import json
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zlib
from pathlib import Path

SVG = "{http://www.w3.org/2000/svg}"
MAX_ELEMENTS = 1_000_000  # rsvg-convert refuses more


def grid(n, size, gap):
    """n x n squares of side `size`, `gap` apart: a dense picture."""
    step = size + gap
    return [[[i * step, j * step], [i * step + size, j * step], [i * step + size, j * step + size],
             [i * step, j * step + size]] for i in range(n) for j in range(n)]


def zigzag(teeth, height):
    """Teeth far thinner than a pixel: lines denser than the picture's
    pixels, as in a star of 10^5 spikes, yet cheap to tessellate."""
    return [[[i, height * (i % 2)] for i in range(teeth)] + [[teeth - 1, -height / 100], [0, -height / 100]]]


def feature_collection():
    """Three features far apart, one with a hole, one a MultiPolygon, and a
    point feature the tool leaves out."""
    def ring(x, y, w, h):
        return [[x, y], [x + w, y], [x + w, y + h], [x, y + h], [x, y]]
    return {"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"name": "frame"},
         "geometry": {"type": "Polygon", "coordinates": [ring(0, 0, 10, 10), ring(3, 3, 4, 4)]}},
        {"type": "Feature", "properties": {},
         "geometry": {"type": "MultiPolygon", "coordinates": [[ring(20, 0, 5, 5)], [ring(20, 8, 5, 2)]]}},
        {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [5, 5]}},
    ]}


def png_pixels(path):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGB or RGBA PNG."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, chunks = 8, {}
    idat = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unexpected PNG format: depth {depth}, colour {colour}")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, rows, channels


def colour_shares(path):
    """Shares of the picture's pixels that are the contours' full red and
    the fill's light blue."""
    width, height, rows, channels = png_pixels(path)
    red = blue = other = 0
    for line in rows:
        for x in range(0, width * channels, channels):
            r, g, b = line[x], line[x + 1], line[x + 2]
            a = line[x + 3] if channels == 4 else 255
            if a < 128:
                continue
            if r > g + 100 and r > b + 100:  # the contours' full red
                red += 1
            elif b > r + 10:  # the fill's light blue, or the triangles' outlines
                blue += 1
            else:
                other += 1
    total = max(1, width * height)
    return width, height, red / total, blue / total


def numbers(text):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?(?:e[-+]?\d+)?", text)]


def check_svg(path, expect_triangles, failures):
    root = ElementTree.parse(path).getroot()
    name = path.name
    if root.tag != SVG + "svg":
        failures.append(f"{name}: root is {root.tag}")
        return None
    box = numbers(root.get("viewBox"))
    width, height = float(root.get("width")), float(root.get("height"))
    if box[:2] != [0, 0] or box[2:] != [width, height]:
        failures.append(f"{name}: view box {box} does not match {width} x {height}")
    elements = sum(1 for _ in root.iter())
    if elements >= MAX_ELEMENTS:
        failures.append(f"{name}: {elements} elements")
    style = "".join(s.text or "" for s in root.iter(SVG + "style"))
    if "vector-effect: non-scaling-stroke" not in style:
        failures.append(f"{name}: strokes scale with the picture")
    groups = {g.get("id"): g for g in root.iter(SVG + "g")}
    for group in groups.values():
        if group.get("stroke") != "none" and not group.get("stroke-width", "").endswith("px"):
            failures.append(f"{name}: stroke width {group.get('stroke-width')!r} not in pixels")
    drawn = [numbers(p.get("points")) for p in root.iter(SVG + "polygon")]
    drawn += [numbers(p.get("d")) for p in root.iter(SVG + "path")]
    for values in drawn:
        xs, ys = values[0::2], values[1::2]
        if xs and (min(xs) < 0 or max(xs) > width or min(ys) < 0 or max(ys) > height):
            failures.append(f"{name}: a point lies outside the view box")
            break
    has_triangles = "triangles" in groups
    notes = [t.text for t in root.iter(SVG + "text")]
    if has_triangles != expect_triangles:
        failures.append(f"{name}: triangles drawn: {has_triangles}, expected {expect_triangles}")
    if not expect_triangles and not any("only the contours" in (n or "") for n in notes):
        failures.append(f"{name}: no note that the triangles are left out")
    if "contours" not in groups:
        failures.append(f"{name}: no contours")
    return width, height


def main():
    tool, example, work = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    with_png = "--png" in sys.argv[4:]
    work.mkdir(parents=True, exist_ok=True)
    (work / "grid.json").write_text(json.dumps(grid(60, 1, 1)))
    (work / "features.geojson").write_text(json.dumps(feature_collection()))
    (work / "zigzag.json").write_text(json.dumps(zigzag(20000, 10000)))
    cases = [
        # name, input, extra options, triangles drawn, fill visible
        ("example", example, [], True, True),
        ("grid", work / "grid.json", [], True, True),
        ("grid-contours", work / "grid.json", ["--max-drawn-triangles", "1000"], False, False),
        ("features", work / "features.geojson", [], True, True),
        ("features-merged", work / "features.geojson", ["--merge", "--y-down"], True, True),
        ("dense-zigzag", work / "zigzag.json", [], True, False),
    ]
    failures = []
    for name, source, extra, triangles, filled in cases:
        svg, png = work / f"{name}.svg", work / f"{name}.png"
        command = [tool, str(source), "-q", "--svg", str(svg)] + extra
        if with_png:
            command += ["--png", str(png)]
        run = subprocess.run(command, capture_output=True, text=True)
        if run.returncode != 0:
            failures.append(f"{name}: the tool exited with {run.returncode}: {run.stderr}")
            continue
        size = check_svg(svg, triangles, failures)
        if not with_png or size is None:
            continue
        width, height, red, blue = colour_shares(png)
        print(f"{name}: {width} x {height} pixels, red {red:.2f}, light blue {blue:.2f}")
        # rsvg-convert rounds a fractional size up.
        if abs(width - size[0]) >= 1 or abs(height - size[1]) >= 1:
            failures.append(f"{name}: PNG is {width} x {height}, SVG {size}")
        if red > 0.25:
            failures.append(f"{name}: the contours cover {red:.0%} of the picture")
        if filled and blue < 0.1:
            failures.append(f"{name}: the fill shows in only {blue:.0%} of the picture")
    if not with_png:
        print("note: rsvg-convert not found; PNG rendering not checked")
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
