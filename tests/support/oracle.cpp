#include "support/oracle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace orvanel::oracle {
namespace {

// One segment of a ring, with its ends as given and its x-extent.
struct Segment {
  Point a, b;
  double xMin, xMax, yMin, yMax;
};

std::vector<Segment> CollectSegments(const std::vector<Ring>& rings) {
  std::vector<Segment> out;
  for (const Ring& ring : rings) {
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point& a = ring[i];
      const Point& b = ring[(i + 1) % n];
      if (a == b) continue;  // zero length: bounds nothing
      out.push_back(Segment{a, b, std::min(a[0], b[0]), std::max(a[0], b[0]), std::min(a[1], b[1]),
                            std::max(a[1], b[1])});
    }
  }
  return out;
}

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// y of a non-vertical segment at x, exact at its ends.
double YAt(const Segment& s, double x) {
  if (x == s.a[0]) return s.a[1];
  if (x == s.b[0]) return s.b[1];
  const double t = (x - s.a[0]) / (s.b[0] - s.a[0]);
  return s.a[1] + t * (s.b[1] - s.a[1]);
}

// x of the proper crossing of two segments strictly inside both, if any.
bool CrossingX(const Segment& s, const Segment& t, double& x) {
  const double rx = s.b[0] - s.a[0], ry = s.b[1] - s.a[1];
  const double qx = t.b[0] - t.a[0], qy = t.b[1] - t.a[1];
  const double d = Cross(rx, ry, qx, qy);
  if (d == 0) return false;  // parallel: any overlap starts and ends at vertices
  const double wx = t.a[0] - s.a[0], wy = t.a[1] - s.a[1];
  const double ts = Cross(wx, wy, qx, qy) / d;
  const double tt = Cross(wx, wy, rx, ry) / d;
  if (!(ts > 0 && ts < 1 && tt > 0 && tt < 1)) return false;
  x = s.a[0] + ts * rx;
  return true;
}

double PointSegmentDistance(const Segment& s, double x, double y) {
  const double dx = s.b[0] - s.a[0], dy = s.b[1] - s.a[1];
  const double len2 = dx * dx + dy * dy;
  double t = ((x - s.a[0]) * dx + (y - s.a[1]) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  const double px = s.a[0] + t * dx - x, py = s.a[1] + t * dy - y;
  return std::sqrt(px * px + py * py);
}

// The crossings of the horizontal line at y with the segments (half-open
// rule of WindingNumber), sorted by x, and for each crossing k the winding
// number just left of it: the sum of the directions (+1 upwards, -1
// downwards) of crossings k, k + 1, ... (so windingLeft[k] holds for x
// between xs[k - 1] and xs[k]; right of the last crossing it is 0).
struct RowCrossingList {
  std::vector<double> xs;
  std::vector<int> windingLeft;

  // Winding number at x, which must not be a crossing.
  int WindingAt(double x) const {
    const std::size_t k = std::upper_bound(xs.begin(), xs.end(), x) - xs.begin();
    return k < xs.size() ? windingLeft[k] : 0;
  }
};

void RowCrossings(const std::vector<Segment>& segs, double y, RowCrossingList& row) {
  std::vector<std::pair<double, int>> crossings;
  for (const Segment& s : segs) {
    if ((s.a[1] > y) != (s.b[1] > y)) {
      crossings.emplace_back(s.a[0] + (y - s.a[1]) * (s.b[0] - s.a[0]) / (s.b[1] - s.a[1]), s.b[1] > s.a[1] ? 1 : -1);
    }
  }
  std::sort(crossings.begin(), crossings.end());
  row.xs.resize(crossings.size());
  row.windingLeft.resize(crossings.size());
  int winding = 0;
  for (std::size_t k = crossings.size(); k-- > 0;) {
    winding += crossings[k].second;
    row.xs[k] = crossings[k].first;
    row.windingLeft[k] = winding;
  }
}

struct Bounds {
  double minX = 0, minY = 0, maxX = 0, maxY = 0, maxAbs = 0;
  bool empty = true;
};

Bounds RingBounds(const std::vector<Ring>& rings) {
  Bounds b;
  for (const Ring& r : rings) {
    for (const Point& p : r) {
      if (b.empty) {
        b.minX = b.maxX = p[0];
        b.minY = b.maxY = p[1];
        b.empty = false;
      }
      b.minX = std::min(b.minX, p[0]);
      b.maxX = std::max(b.maxX, p[0]);
      b.minY = std::min(b.minY, p[1]);
      b.maxY = std::max(b.maxY, p[1]);
      b.maxAbs = std::max({b.maxAbs, std::fabs(p[0]), std::fabs(p[1])});
    }
  }
  return b;
}

uint64_t PointKey(double x, double y) {
  // Output and input coordinates are floats; the pair of float bit patterns
  // identifies a point exactly (+0 and -0 folded together).
  float fx = static_cast<float>(x) + 0.0f, fy = static_cast<float>(y) + 0.0f;
  uint32_t bx, by;
  std::memcpy(&bx, &fx, 4);
  std::memcpy(&by, &fy, 4);
  return (static_cast<uint64_t>(bx) << 32) | by;
}

}  // namespace

Ring RingFromFloats(const float* xy, int count) {
  Ring r;
  for (int i = 0; i < count; ++i) r.push_back({static_cast<double>(xy[2 * i]), static_cast<double>(xy[2 * i + 1])});
  return r;
}

std::vector<float> FloatsFromRing(const Ring& ring) {
  std::vector<float> out;
  for (const Point& p : ring) {
    out.push_back(static_cast<float>(p[0]));
    out.push_back(static_cast<float>(p[1]));
  }
  return out;
}

std::size_t SegmentCount(const std::vector<Ring>& rings) { return CollectSegments(rings).size(); }

const char* FillRuleName(FillRule rule) {
  switch (rule) {
    case FillRule::Odd:
      return "odd";
    case FillRule::Nonzero:
      return "nonzero";
    case FillRule::Positive:
      return "positive";
    case FillRule::Negative:
      return "negative";
  }
  return "?";
}

bool Fills(FillRule rule, int winding) {
  switch (rule) {
    case FillRule::Odd:
      return winding % 2 != 0;
    case FillRule::Nonzero:
      return winding != 0;
    case FillRule::Positive:
      return winding > 0;
    case FillRule::Negative:
      return winding < 0;
  }
  return false;
}

int WindingNumber(const std::vector<Ring>& rings, double x, double y) {
  int winding = 0;
  for (const Ring& ring : rings) {
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point& a = ring[i];
      const Point& b = ring[(i + 1) % n];
      if ((a[1] > y) != (b[1] > y)) {
        const double cx = a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
        if (cx > x) winding += b[1] > a[1] ? 1 : -1;
      }
    }
  }
  return winding;
}

bool InsideOddWinding(const std::vector<Ring>& rings, double x, double y) {
  return Fills(FillRule::Odd, WindingNumber(rings, x, y));
}

double OddWindingArea(const std::vector<Ring>& rings) { return RegionArea(rings, FillRule::Odd); }

double SampledOddWindingArea(const std::vector<Ring>& rings, int rows) {
  return SampledRegionArea(rings, FillRule::Odd, rows);
}

double RegionArea(const std::vector<Ring>& rings, FillRule rule) {
  std::vector<Segment> segs = CollectSegments(rings);
  // Vertical segments bound no slab's interior; their x is a vertex x anyway.
  segs.erase(std::remove_if(segs.begin(), segs.end(), [](const Segment& s) { return s.xMin == s.xMax; }),
             segs.end());
  if (segs.empty()) return 0;
  std::sort(segs.begin(), segs.end(), [](const Segment& p, const Segment& q) { return p.xMin < q.xMin; });

  std::vector<double> xs;
  for (const Segment& s : segs) {
    xs.push_back(s.xMin);
    xs.push_back(s.xMax);
  }
  // Crossings: candidates are the pairs whose x-extents overlap, found by a
  // sweep over the segments sorted by their left end.
  for (std::size_t i = 0; i < segs.size(); ++i) {
    for (std::size_t j = i + 1; j < segs.size() && segs[j].xMin < segs[i].xMax; ++j) {
      if (segs[j].yMin > segs[i].yMax || segs[j].yMax < segs[i].yMin) continue;
      double x;
      if (CrossingX(segs[i], segs[j], x)) xs.push_back(x);
    }
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

  // One segment in a slab: y at the slab's left and right boundary, and its
  // direction (+1 towards +x).
  struct End {
    double first, second;
    int direction;
  };
  double area = 0;
  std::vector<const Segment*> active;
  std::vector<End> ends;
  std::size_t next = 0;
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    const double x0 = xs[k], x1 = xs[k + 1];
    while (next < segs.size() && segs[next].xMin <= x0) active.push_back(&segs[next++]);
    // Every segment end is a slab boundary, so a segment reaching past x0
    // spans the whole slab.
    active.erase(std::remove_if(active.begin(), active.end(), [x0](const Segment* s) { return s->xMax <= x0; }),
                 active.end());
    ends.clear();
    for (const Segment* s : active) ends.push_back(End{YAt(*s, x0), YAt(*s, x1), s->b[0] > s->a[0] ? 1 : -1});
    // No crossing inside the slab: the order at the middle is the order
    // throughout (up to crossings at the boundaries themselves). Segments
    // that coincide bound a trapezoid of no area, so their order among
    // themselves does not matter.
    std::sort(ends.begin(), ends.end(),
              [](const End& p, const End& q) { return p.first + p.second < q.first + q.second; });
    double sum = 0;
    int winding = 0;
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
      winding += ends[i].direction;
      if (Fills(rule, winding)) {
        sum += (ends[i + 1].first - ends[i].first) + (ends[i + 1].second - ends[i].second);
      }
    }
    area += sum * (x1 - x0) * 0.5;
  }
  return area;
}

double SampledRegionArea(const std::vector<Ring>& rings, FillRule rule, int rows) {
  const std::vector<Segment> segs = CollectSegments(rings);
  const Bounds b = RingBounds(rings);
  if (b.empty || rows <= 0 || b.maxY <= b.minY) return 0;
  const double h = (b.maxY - b.minY) / rows;
  RowCrossingList row;
  double area = 0;
  for (int j = 0; j < rows; ++j) {
    RowCrossings(segs, b.minY + (j + 0.5) * h, row);
    for (std::size_t i = 0; i + 1 < row.xs.size(); ++i) {
      if (Fills(rule, row.windingLeft[i + 1])) area += row.xs[i + 1] - row.xs[i];
    }
  }
  return area * h;
}

double DistanceToBoundary(const std::vector<Ring>& rings, double x, double y) {
  double best = INFINITY;
  for (const Ring& ring : rings) {
    for (const Point& p : ring) best = std::min(best, std::hypot(p[0] - x, p[1] - y));
  }
  for (const Segment& s : CollectSegments(rings)) best = std::min(best, PointSegmentDistance(s, x, y));
  return best;
}

int64_t CountNewVertices(const std::vector<Ring>& rings, const float* xy, int32_t count) {
  std::unordered_set<uint64_t> inputPoints;
  for (const Ring& r : rings) {
    for (const Point& p : r) inputPoints.insert(PointKey(p[0], p[1]));
  }
  int64_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (inputPoints.count(PointKey(xy[2 * i], xy[2 * i + 1])) == 0) ++n;
  }
  return n;
}

double AreaAllowance(const std::vector<Ring>& rings, double expectedArea, const float* xy, int32_t count,
                     const CheckOptions& options) {
  // Triangles whose corners are input points reproduce the region exactly,
  // but for double rounding in both sums (about 1e-16 per term) and the
  // float sweep's treatment of nearly collinear vertices, which it puts on
  // an edge when float rounding says so: a sliver as wide as that rounding
  // (2^-24 relative) along one edge. 1e-7 of the area covers both and still
  // sees any missing or extra face larger than a sliver.
  double allowed = options.areaRelTolerance * std::fabs(expectedArea);
  // The oracle's own rounding: crossing abscissae and slab sums carry double
  // rounding of about 1e-16 of the bounds' extent squared per slab; 1e-12 of
  // it allows for some ten thousand slabs (and gives degenerate inputs,
  // whose true area is 0, room for that noise).
  const Bounds b = RingBounds(rings);
  allowed += 1e-12 * ((b.maxX - b.minX) * (b.maxX - b.minX) + (b.maxY - b.minY) * (b.maxY - b.minY));
  // A vertex that is not an input point (a crossing, with its position
  // blended from the ends of the two crossing edges) sits off the exact
  // crossing by float rounding: a few units of 2^-24 of the coordinate
  // magnitude (newVertexUlps, 8 by default, covers the interpolation's ratio,
  // product and sum and the blend's four weighted terms). Moving it by d
  // changes the region by at most d times the length of the segments that
  // pass through it (both sides of each): those are found as the segments
  // within d of it. A vertex near no segment gets no allowance; it is wrong
  // anyway, and the coverage check names it.
  const double d = options.newVertexUlps * std::ldexp(b.maxAbs, -24);
  const std::vector<Segment> segs = CollectSegments(rings);
  std::unordered_set<uint64_t> inputPoints;
  for (const Ring& r : rings) {
    for (const Point& p : r) inputPoints.insert(PointKey(p[0], p[1]));
  }
  for (int32_t i = 0; i < count; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    if (inputPoints.count(PointKey(x, y)) != 0) continue;
    double lengths = 0;
    for (const Segment& s : segs) {
      if (x < s.xMin - d || x > s.xMax + d || y < s.yMin - d || y > s.yMax + d) continue;
      if (PointSegmentDistance(s, x, y) <= d) lengths += std::hypot(s.b[0] - s.a[0], s.b[1] - s.a[1]);
    }
    allowed += d * lengths;
  }
  return allowed;
}

TriangulationReport CheckTriangulation(const std::vector<Ring>& rings, const float* vertices,
                                       int32_t vertexCount, const int32_t* elements,
                                       int32_t elementCount, const CheckOptions& options) {
  TriangulationReport rep;
  std::ostringstream msg;
  auto fail = [&rep, &msg](const std::string& line) {
    rep.ok = false;
    msg << line << "\n";
  };
  auto vx = [vertices](int32_t i) { return static_cast<double>(vertices[2 * i]); };
  auto vy = [vertices](int32_t i) { return static_cast<double>(vertices[2 * i + 1]); };

  const std::vector<Segment> segs = CollectSegments(rings);
  const Bounds bounds = RingBounds(rings);
  double outputMaxAbs = 0;
  for (int32_t i = 0; i < vertexCount; ++i) outputMaxAbs = std::max({outputMaxAbs, std::fabs(vx(i)), std::fabs(vy(i))});

  // Structure: indices in range, every vertex used.
  std::vector<char> used(static_cast<std::size_t>(std::max(vertexCount, 0)), 0);
  std::vector<char> valid(static_cast<std::size_t>(std::max(elementCount, 0)), 1);
  for (int32_t t = 0; t < elementCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const int32_t i = elements[3 * t + k];
      if (i < 0 || i >= vertexCount) {
        ++rep.badIndices;
        valid[t] = 0;
      } else {
        used[i] = 1;
      }
    }
  }
  for (char u : used) rep.unusedVertices += u ? 0 : 1;
  if (rep.badIndices > 0) fail("corners out of range: " + std::to_string(rep.badIndices));
  if (rep.unusedVertices > 0) fail("unused vertices: " + std::to_string(rep.unusedVertices));

  rep.newVertices = CountNewVertices(rings, vertices, vertexCount);

  auto signedArea2 = [&](int32_t t) {
    const int32_t a = elements[3 * t], b = elements[3 * t + 1], c = elements[3 * t + 2];
    return Cross(vx(b) - vx(a), vy(b) - vy(a), vx(c) - vx(a), vy(c) - vy(a));
  };

  // Area.
  for (int32_t t = 0; t < elementCount; ++t) {
    if (!valid[t]) continue;
    const double a2 = signedArea2(t);
    if (a2 == 0) ++rep.degenerateTriangles;
    rep.triangleArea += std::fabs(a2) * 0.5;
  }
  if (options.checkArea) {
    rep.areaChecked = true;
    if (segs.size() <= options.exactAreaSegmentLimit) {
      rep.expectedArea = RegionArea(rings, options.fillRule);
    } else {
      rep.areaSampled = true;
      rep.expectedArea = SampledRegionArea(rings, options.fillRule, options.sampledAreaRows);
    }
    // The midpoint rule over rows errs by a fraction of a row height along
    // each boundary piece; for the shapes of tests that stays well below
    // 1e-3 of the area at 4096 rows.
    CheckOptions allowance = options;
    if (rep.areaSampled) allowance.areaRelTolerance = options.sampledAreaRelTolerance;
    rep.areaAllowed = AreaAllowance(rings, rep.expectedArea, vertices, vertexCount, allowance);
    rep.areaError = std::fabs(rep.triangleArea - rep.expectedArea);
    if (!(rep.areaError <= rep.areaAllowed)) {
      std::ostringstream line;
      line.precision(17);
      line << "area " << rep.triangleArea << " vs " << FillRuleName(options.fillRule) << "-winding area "
           << rep.expectedArea
           << (rep.areaSampled ? " (sampled)" : "") << ": error " << rep.areaError << " > allowed "
           << rep.areaAllowed;
      fail(line.str());
    }
  }

  // Coverage by point sampling, over the input's bounds widened to take in
  // every output vertex (so that a stray triangle is seen too).
  Bounds grid = bounds;
  for (int32_t i = 0; i < vertexCount && !grid.empty; ++i) {
    if (!std::isfinite(vx(i)) || !std::isfinite(vy(i))) continue;
    grid.minX = std::min(grid.minX, vx(i));
    grid.maxX = std::max(grid.maxX, vx(i));
    grid.minY = std::min(grid.minY, vy(i));
    grid.maxY = std::max(grid.maxY, vy(i));
  }
  const double w = grid.maxX - grid.minX, h = grid.maxY - grid.minY;
  if (options.gridSize > 0 && !bounds.empty && bounds.maxX > bounds.minX && bounds.maxY > bounds.minY) {
    const int n = options.gridSize;
    const double dx = w / n, dy = h / n;
    // Offsets off the half-cell keep samples off the lines of integer and
    // half-integer grids, where test inputs put their edges.
    const double offX = 0.37, offY = 0.61;
    // Output vertices and edges differ from the exact arrangement by float
    // rounding (2^-24 relative, some ulps more at crossings); a margin of
    // 1e-4 of the scale is some thousand times that, so only samples that
    // really lie on a boundary go unjudged.
    const double scale = std::max(std::hypot(w, h), bounds.maxAbs);
    const double margin = options.edgeMarginRel * scale;
    std::vector<int32_t> closed(static_cast<std::size_t>(n) * n, 0), strict(static_cast<std::size_t>(n) * n, 0);
    for (int32_t t = 0; t < elementCount; ++t) {
      if (!valid[t]) continue;
      const int32_t a = elements[3 * t], b = elements[3 * t + 1], c = elements[3 * t + 2];
      const double s = signedArea2(t);
      if (s == 0) continue;  // covers no sample
      const double sign = s > 0 ? 1.0 : -1.0;
      const double txMin = std::min({vx(a), vx(b), vx(c)}), txMax = std::max({vx(a), vx(b), vx(c)});
      const double tyMin = std::min({vy(a), vy(b), vy(c)}), tyMax = std::max({vy(a), vy(b), vy(c)});
      const int iLo = std::max(0, static_cast<int>(std::ceil((txMin - grid.minX) / dx - offX)));
      const int iHi = std::min(n - 1, static_cast<int>(std::floor((txMax - grid.minX) / dx - offX)));
      const int jLo = std::max(0, static_cast<int>(std::ceil((tyMin - grid.minY) / dy - offY)));
      const int jHi = std::min(n - 1, static_cast<int>(std::floor((tyMax - grid.minY) / dy - offY)));
      for (int j = jLo; j <= jHi; ++j) {
        const double py = grid.minY + (j + offY) * dy;
        for (int i = iLo; i <= iHi; ++i) {
          const double px = grid.minX + (i + offX) * dx;
          const double o1 = sign * Cross(vx(b) - vx(a), vy(b) - vy(a), px - vx(a), py - vy(a));
          const double o2 = sign * Cross(vx(c) - vx(b), vy(c) - vy(b), px - vx(b), py - vy(b));
          const double o3 = sign * Cross(vx(a) - vx(c), vy(a) - vy(c), px - vx(c), py - vy(c));
          if (o1 >= 0 && o2 >= 0 && o3 >= 0) {
            ++closed[static_cast<std::size_t>(j) * n + i];
            if (o1 > 0 && o2 > 0 && o3 > 0) ++strict[static_cast<std::size_t>(j) * n + i];
          }
        }
      }
    }
    RowCrossingList row;
    std::vector<const Segment*> nearRow;
    for (int j = 0; j < n; ++j) {
      const double py = grid.minY + (j + offY) * dy;
      RowCrossings(segs, py, row);
      nearRow.clear();
      for (const Segment& s : segs) {
        if (s.yMin - margin <= py && py <= s.yMax + margin) nearRow.push_back(&s);
      }
      for (int i = 0; i < n; ++i) {
        const double px = grid.minX + (i + offX) * dx;
        bool near = false;
        for (const Segment* s : nearRow) {
          if (px < s->xMin - margin || px > s->xMax + margin) continue;
          if (PointSegmentDistance(*s, px, py) <= margin) {
            near = true;
            break;
          }
        }
        if (near) {
          ++rep.samplesNearEdge;
          continue;
        }
        const bool inside = Fills(options.fillRule, row.WindingAt(px));
        const int32_t cl = closed[static_cast<std::size_t>(j) * n + i];
        const int32_t st = strict[static_cast<std::size_t>(j) * n + i];
        if (inside) {
          ++rep.samplesInside;
          // Exactly one triangle holds the sample, or it lies on an edge or
          // vertex shared by two or more triangles and inside none.
          if (cl == 0 || (st == 0 && cl == 1)) {
            ++rep.uncovered;
          } else if (st >= 2 || (st == 1 && cl >= 2)) {
            ++rep.overlapped;
          }
        } else {
          ++rep.samplesOutside;
          if (cl > 0) ++rep.outsideCovered;
        }
      }
    }
    if (rep.uncovered > 0) fail("inside samples in no triangle: " + std::to_string(rep.uncovered) + " of " +
                                std::to_string(rep.samplesInside));
    if (rep.overlapped > 0) fail("inside samples in two triangles: " + std::to_string(rep.overlapped) + " of " +
                                 std::to_string(rep.samplesInside));
    if (rep.outsideCovered > 0) fail("outside samples covered: " + std::to_string(rep.outsideCovered) + " of " +
                                     std::to_string(rep.samplesOutside));
  }

  // In-circle over interior edges.
  if (options.checkInCircle) {
    struct Side {
      int32_t triangle, apex;
    };
    std::unordered_map<uint64_t, std::vector<Side>> edges;
    for (int32_t t = 0; t < elementCount; ++t) {
      if (!valid[t]) continue;
      for (int k = 0; k < 3; ++k) {
        const int32_t p = elements[3 * t + k], q = elements[3 * t + (k + 1) % 3], r = elements[3 * t + (k + 2) % 3];
        if (p == q) continue;
        const uint64_t key = (static_cast<uint64_t>(std::min(p, q)) << 32) | static_cast<uint32_t>(std::max(p, q));
        edges[key].push_back(Side{t, r});
      }
    }
    // A triangle no higher than a vertex may be displaced (newVertexUlps
    // units of 2^-24 of the coordinates: the blended position of a crossing
    // vertex, or a float side test that took a nearly collinear vertex for
    // collinear) has no meaningful orientation or circumcircle: the library
    // decided on coordinates that differ from the output by that much. Its
    // edges are not judged; the coverage check still sees any real overlap.
    const double thinHeight = options.newVertexUlps * std::ldexp(std::max(bounds.maxAbs, outputMaxAbs), -24);
    auto thin = [&](int32_t t) {
      const int32_t a = elements[3 * t], b = elements[3 * t + 1], c = elements[3 * t + 2];
      const double l = std::max({std::hypot(vx(b) - vx(a), vy(b) - vy(a)), std::hypot(vx(c) - vx(b), vy(c) - vy(b)),
                                 std::hypot(vx(a) - vx(c), vy(a) - vy(c))});
      return !(std::fabs(signedArea2(t)) > thinHeight * l);
    };
    for (const auto& [key, sides] : edges) {
      if (sides.size() > 2) {
        ++rep.nonManifoldEdges;
        continue;
      }
      if (sides.size() != 2) continue;
      ++rep.interiorEdges;
      const int32_t a = static_cast<int32_t>(key >> 32), b = static_cast<int32_t>(key & 0xffffffffu);
      const int32_t c = sides[0].apex, d = sides[1].apex;
      if (thin(sides[0].triangle) || thin(sides[1].triangle) || c == d) {
        ++rep.skippedEdges;
        continue;
      }
      const double sc = Cross(vx(b) - vx(a), vy(b) - vy(a), vx(c) - vx(a), vy(c) - vy(a));
      const double sd = Cross(vx(b) - vx(a), vy(b) - vy(a), vx(d) - vx(a), vy(d) - vy(a));
      if ((sc > 0) == (sd > 0)) {
        ++rep.foldedEdges;  // both triangles on one side of their shared edge
        continue;
      }
      // Triangle (p, q, c) counter-clockwise; d relative to its circle.
      int32_t p = a, q = b;
      if (sc < 0) std::swap(p, q);
      const double ax = vx(p) - vx(d), ay = vy(p) - vy(d);
      const double bx = vx(q) - vx(d), by = vy(q) - vy(d);
      const double cx = vx(c) - vx(d), cy = vy(c) - vy(d);
      const double la = ax * ax + ay * ay, lb = bx * bx + by * by, lc = cx * cx + cy * cy;
      const double det = la * Cross(bx, by, cx, cy) - lb * Cross(ax, ay, cx, cy) + lc * Cross(ax, ay, bx, by);
      const double mag = la * (std::fabs(bx * cy) + std::fabs(by * cx)) + lb * (std::fabs(ax * cy) + std::fabs(ay * cx)) +
                         lc * (std::fabs(ax * by) + std::fabs(ay * bx));
      const double rel = mag > 0 ? det / mag : 0;
      rep.worstInCircle = std::max(rep.worstInCircle, rel);
      // The library decides in float on the same coordinates (crossing
      // vertices aside, whose positions are blended); its rounding is some
      // units of 2^-24 of mag, so 1e-5 (about 170 units) separates a wrong
      // decision from a close call.
      if (rel > options.inCircleRelTolerance) {
        ++rep.inCircleViolations;
        rep.offenders.push_back(InCircleOffender{a, b, c, d, rel});
      }
    }
    std::sort(rep.offenders.begin(), rep.offenders.end(),
              [](const InCircleOffender& x, const InCircleOffender& y) { return x.relative > y.relative; });
    if (rep.offenders.size() > options.maxOffenders) rep.offenders.resize(options.maxOffenders);
    if (rep.nonManifoldEdges > 0) fail("edges shared by three or more triangles: " + std::to_string(rep.nonManifoldEdges));
    if (rep.foldedEdges > 0) fail("triangle pairs folded over their shared edge: " + std::to_string(rep.foldedEdges));
    if (rep.inCircleViolations > 0) {
      std::ostringstream line;
      line << "interior edges not locally Delaunay: " << rep.inCircleViolations << " of " << rep.interiorEdges
           << "; worst:";
      for (const InCircleOffender& o : rep.offenders) {
        line << " [edge " << o.a << "-" << o.b << " apex " << o.apex << " far " << o.opposite << " rel " << o.relative
             << "]";
      }
      fail(line.str());
    }
  }

  rep.message = msg.str();
  return rep;
}

}  // namespace orvanel::oracle
