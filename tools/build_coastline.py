#!/usr/bin/env python3
"""Builds ui/world/CoastlineData.cpp, the world map's coastline table, from Natural Earth's
1:110m land polygons as the npm package world-atlas ships them (TopoJSON, land-110m.json).

The table is a list of polylines for a flat map whose longitudes run from -180 to 180: every
ring of the land polygons becomes one or more polylines, cut where it crosses the antimeridian
and without the edges that the source runs along the antimeridian (those are cuts of the
source, not coast). Points are int16 pairs (longitude x 100, latitude x 100).

Python standard library only; the output is deterministic (the same input gives the same bytes).
See tools/README.md.
"""

import argparse
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_SOURCE = os.path.join(ROOT, "node_modules", "world-atlas", "land-110m.json")
DEFAULT_OUT = os.path.join(ROOT, "ui", "world", "CoastlineData.cpp")


def round_half_away(value):
    return int(math.floor(abs(value) + 0.5)) * (1 if value >= 0 else -1)


def decode_arcs(topology):
    """The arcs of a quantized topology as lists of (longitude, latitude) in degrees."""
    transform = topology.get("transform")
    arcs = []
    for arc in topology["arcs"]:
        points = []
        if transform:
            (sx, sy), (tx, ty) = transform["scale"], transform["translate"]
            x = y = 0
            for dx, dy in arc:                     # delta-encoded integer positions
                x += dx
                y += dy
                points.append((x * sx + tx, y * sy + ty))
        else:
            points = [(p[0], p[1]) for p in arc]
        arcs.append(points)
    return arcs


def ring_points(ring, arcs):
    """A ring's points from its arc indices (a negative index ~i is arc i reversed); each arc
    after the first repeats the previous one's last point, which is dropped."""
    points = []
    for index in ring:
        arc = arcs[index] if index >= 0 else list(reversed(arcs[~index]))
        points.extend(arc if not points else arc[1:])
    return points


def rings_of(geometry):
    kind = geometry["type"]
    if kind == "GeometryCollection":
        for child in geometry["geometries"]:
            yield from rings_of(child)
    elif kind == "Polygon":
        yield from geometry["arcs"]
    elif kind == "MultiPolygon":
        for polygon in geometry["arcs"]:
            yield from polygon


def wrap_delta(d):
    """A longitude difference brought into -180 .. 180."""
    while d > 180.0:
        d -= 360.0
    while d < -180.0:
        d += 360.0
    return d


def cut_ring(points):
    """Cuts one closed ring (first point repeated at the end) into polylines within -180 .. 180.

    The ring is unwrapped into continuous longitudes, then cut at the meridians 180 + 360 k. A
    segment that crosses such a meridian is split at the crossing; a segment that lies on it
    (both ends on the meridian) is dropped. The pieces are shifted back by their multiple of
    360. When the ring was cut, the piece through its start is joined across the start again."""
    unwrapped = [points[0]]
    for lon, lat in points[1:]:
        prev_lon = unwrapped[-1][0]
        unwrapped.append((prev_lon + wrap_delta(lon - prev_lon), lat))

    def cell(lon):
        return math.floor((lon + 180.0) / 360.0)

    def on_cut(lon):
        return abs(math.remainder(lon - 180.0, 360.0)) < 1e-9

    # Segments, each within one cell: (cell, a, b).
    segments = []
    for a, b in zip(unwrapped, unwrapped[1:]):
        if a == b:
            continue
        if on_cut(a[0]) and on_cut(b[0]) and abs(a[0] - b[0]) < 1e-9:
            segments.append(None)          # along the antimeridian: a cut of the source
            continue
        lo, hi = sorted((a[0], b[0]))
        k = math.floor((lo - 180.0) / 360.0) + 1
        cuts = []
        while 180.0 + 360.0 * k < hi:
            meridian = 180.0 + 360.0 * k
            if lo < meridian:
                cuts.append(meridian)
            k += 1
        if a[0] > b[0]:
            cuts.reverse()
        start = a
        for meridian in cuts:
            t = (meridian - a[0]) / (b[0] - a[0])
            cross = (meridian, a[1] + t * (b[1] - a[1]))
            segments.append((cell((start[0] + cross[0]) / 2.0), start, cross))
            start = cross
        segments.append((cell((start[0] + b[0]) / 2.0), start, b))

    pieces = []
    current = None
    current_cell = None
    broken = False
    for segment in segments:
        if segment is None:
            broken = True
            current = None
            continue
        c, a, b = segment
        if current is not None and c == current_cell and current[-1] == a:
            current.append(b)
        else:
            if current is not None:
                broken = True
            current = [a, b]
            current_cell = c
            pieces.append((c, current))

    if broken and len(pieces) > 1:
        (first_cell, first), (last_cell, last) = pieces[0], pieces[-1]
        if first_cell == last_cell and last[-1] == first[0] and segments[0] is not None \
                and segments[-1] is not None:
            last.extend(first[1:])
            pieces = pieces[1:]

    result = []
    for c, piece in pieces:
        shift = 360.0 * c
        result.append([(lon - shift, lat) for lon, lat in piece])
    return result


def quantize(line):
    """int16 points (hundredths of a degree), without repeated neighbours."""
    out = []
    for lon, lat in line:
        p = (max(-18000, min(18000, round_half_away(lon * 100.0))),
             max(-9000, min(9000, round_half_away(lat * 100.0))))
        if not out or out[-1] != p:
            out.append(p)
    return out


def build(source_path):
    with open(source_path, "r", encoding="utf-8") as f:
        topology = json.load(f)
    arcs = decode_arcs(topology)
    lines = []
    for name in sorted(topology["objects"]):
        for ring in rings_of(topology["objects"][name]):
            points = ring_points(ring, arcs)
            if len(points) < 2:
                continue
            for piece in cut_ring(points):
                q = quantize(piece)
                if len(q) >= 2:
                    lines.append(q)
    return lines


def render(lines, source_name):
    total = sum(len(line) for line in lines)
    out = []
    out.append("// Generated by tools/build_coastline.py from %s (Natural Earth 1:110m land," % source_name)
    out.append("// public domain, as TopoJSON in the npm package world-atlas). Do not edit: rebuild with")
    out.append("// the tool (see tools/README.md).")
    out.append("")
    out.append('#include "ui/world/CoastlineData.h"')
    out.append("")
    out.append("namespace CoastlineData")
    out.append("{")
    out.append("const int lineCount = %d;" % len(lines))
    out.append("const int pointCount = %d;" % total)
    out.append("")
    out.append("// Points per polyline, then two zeros that end the list.")
    out.append("const std::int32_t lineSizes[%d] = {" % (len(lines) + 2))
    sizes = [len(line) for line in lines] + [0, 0]
    for i in range(0, len(sizes), 16):
        out.append("    " + ", ".join(str(s) for s in sizes[i:i + 16]) + ",")
    out.append("};")
    out.append("")
    out.append("// (longitude x 100, latitude x 100) pairs, polyline after polyline.")
    out.append("const std::int16_t points[%d] = {" % (2 * total))
    flat = [v for line in lines for p in line for v in p]
    for i in range(0, len(flat), 16):
        out.append("    " + ", ".join(str(v) for v in flat[i:i + 16]) + ",")
    out.append("};")
    out.append("} // namespace CoastlineData")
    out.append("")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=DEFAULT_SOURCE, help="world-atlas land-110m.json")
    parser.add_argument("--out", default=DEFAULT_OUT, help="the C++ table to write")
    args = parser.parse_args()

    if not os.path.isfile(args.source):
        sys.exit("build_coastline: %s is missing (run scripts/setup, which installs world-atlas)" % args.source)

    lines = build(args.source)
    text = render(lines, "world-atlas/" + os.path.basename(args.source))
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("build_coastline: %d polylines, %d points -> %s"
          % (len(lines), sum(len(line) for line in lines), args.out))


if __name__ == "__main__":
    main()
