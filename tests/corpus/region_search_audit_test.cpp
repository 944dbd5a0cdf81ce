// Whole passes with every region search audited (Tesselator::auditSearches):
// the search that steps over runs returns the node the walk from the bottom
// returns, the runs are well formed, and every copy in use and every fresh
// summary describes the regions as they are at that moment. A place in the
// sweep that changed an upper edge's ends without reporting it would show
// here as a stale copy or summary, whether or not it changed an answer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corpus.h"
#include "engine/tesselator.h"
#include "mesh/contour_input.h"

namespace orvanel::corpus {
namespace {

using Rings = std::vector<std::vector<float>>;

// Audit failures of one pass over rings (and whether it produced output).
int32_t AuditedPass(const Rings& rings, bool& ok) {
  Tesselator* tess = CreateTesselator();
  tess->flipToDelaunay = 1;
  tess->auditSearches = 1;
  for (const std::vector<float>& r : rings) InsertContour(tess, r.data(), static_cast<int32_t>(r.size() / 2));
  ok = TesselateContours(tess) == 1;
  const int32_t failures = tess->searchAuditFailures;
  DestroyTesselator(tess);
  return failures;
}

// A star of n corners at increasing angles around the origin; radii in
// [rMin, 1), coordinates snapped to multiples of `step` when it is not 0
// (many corners then share u or v), all scaled by `scale`.
std::vector<float> Star(Draw& d, int n, double rMin, double step, double scale) {
  std::vector<float> ring;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * 3.14159265358979323846 * k / n;
    const double r = rMin + (1 - rMin) * d.Unit();
    double x = r * std::cos(a), y = r * std::sin(a);
    if (step > 0) {
      x = std::round(x / step) * step;
      y = std::round(y / step) * step;
    }
    ring.push_back(static_cast<float>(scale * x));
    ring.push_back(static_cast<float>(scale * y));
  }
  return ring;
}

// Thin near-collinear triangles along one line: their edges cross within
// rounding, so the dictionary's lists are not always sorted for a key.
Rings ThinTriangles(Draw& d, int count) {
  Rings rings;
  const double slope = 3 * d.Unit() - 1.5;
  for (int k = 0; k < count; ++k) {
    const double x0 = 2 * d.Unit() - 1, x1 = 2 * d.Unit() - 1, t = d.Unit();
    const double off = (2 * d.Unit() - 1) * std::ldexp(1.0, -d.Int(18, 30));
    const double c = 0.1 * d.Unit() - 0.05, xm = x0 + t * (x1 - x0);
    rings.push_back({static_cast<float>(x0), static_cast<float>(c + slope * x0), static_cast<float>(x1),
                     static_cast<float>(c + slope * x1), static_cast<float>(xm),
                     static_cast<float>(c + slope * xm + off)});
  }
  return rings;
}

TEST(RegionSearchAudit, GoldenCorpus) {
  for (const Input& input : GoldenCorpus()) {
    bool ok = false;
    EXPECT_EQ(AuditedPass(input.rings, ok), 0) << input.name;
  }
}

// Stars of many sizes (the dictionary holds from a few to thousands of
// regions, in runs that split, merge and keep arrays of copies), smooth,
// spiky and snapped, at scales from 2^-20 to 2^30.
TEST(RegionSearchAudit, Stars) {
  struct Shape {
    double rMin, step;
  };
  const Shape shapes[] = {{0.5, 0}, {0.001, 0}, {0.5, 1.0 / 64}, {0.001, 1.0 / 512}};
  int cases = 0;
  for (const int n : {3, 10, 100, 700, 3000, 12000}) {
    for (const Shape& shape : shapes) {
      for (const int e : {-20, 0, 30}) {
        Draw d(static_cast<uint32_t>(n * 131 + e + 7));
        const Rings rings = {Star(d, n, shape.rMin, shape.step, std::ldexp(1.0, e))};
        bool ok = false;
        EXPECT_EQ(AuditedPass(rings, ok), 0) << "star of " << n << ", rMin " << shape.rMin << ", step " << shape.step
                                             << ", scale 2^" << e;
        EXPECT_TRUE(ok);
        ++cases;
      }
    }
  }
  EXPECT_EQ(cases, 72);
  // Long enough for the runs to keep their copies in arrays.
  for (const Shape& shape : {shapes[0], shapes[3]}) {
    Draw d(99);
    bool ok = false;
    EXPECT_EQ(AuditedPass({Star(d, 25000, shape.rMin, shape.step, 1.0)}, ok), 0)
        << "star of 25000, rMin " << shape.rMin << ", step " << shape.step;
    EXPECT_TRUE(ok);
  }
}

// Near-degenerate and crossing inputs: thin triangles, crossing and grid
// polygons, and stars with holes.
TEST(RegionSearchAudit, NearDegenerateAndCrossingInputs) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Draw d(seed);
    bool ok = false;
    EXPECT_EQ(AuditedPass(ThinTriangles(d, d.Int(2, 300)), ok), 0) << "thin triangles";
    EXPECT_EQ(AuditedPass(CrossingPolygons(seed), ok), 0) << "crossing polygons";
    EXPECT_EQ(AuditedPass(GridPolygons(seed), ok), 0) << "grid polygons";
    Rings holes = {StarRing(d, 0, 0, 0.6, 1.0, d.Int(200, 2000))};
    for (int k = d.Int(1, 30); k > 0; --k) {
      holes.push_back(Reversed(StarRing(d, 1.1 * d.Unit() - 0.55, 1.1 * d.Unit() - 0.55, 0.01, 0.08, d.Int(3, 40))));
    }
    EXPECT_EQ(AuditedPass(holes, ok), 0) << "star with crossing holes";
  }
}

}  // namespace
}  // namespace orvanel::corpus
