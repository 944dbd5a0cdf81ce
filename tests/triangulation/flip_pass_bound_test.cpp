// The flip pass on inputs whose single-precision in-circle values are noise
// or exact ties, through the C interface: past the first 2^22 pops the exact
// rule must let the pass run out of candidates before its cap, and where the
// cap binds instead the result must still be a valid triangulation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "exports/registry.h"
#include "orvanel.h"
#include "support/oracle.h"
#include "support/shapes.h"
#include "triangulation/delaunay.h"

namespace orvanel {
namespace {

using testing::CirclePolygon;
using testing::TiedTwelveGons;

constexpr int64_t SinglePrecisionPops = int64_t{1} << 22;

struct PassRun {
  bool ok = false;
  std::vector<float> vertices;
  std::vector<int32_t> elements;
  FlipPassReport flips{};
};

// One pass through the exported functions, with the refinement's report read
// from the tessellator before the handle goes back.
PassRun Tessellate(const std::vector<std::vector<float>>& rings) {
  PassRun r;
  const TesselatorHandle h = GetTesselator();
  EXPECT_GE(h, 0);
  for (const std::vector<float>& ring : rings) AddContour(h, ring.data(), static_cast<int32_t>(ring.size() / 2));
  r.ok = Tesselate(h) != 0;
  if (r.ok) {
    r.vertices.assign(GetVertices(h), GetVertices(h) + 2 * GetVertexCount(h));
    r.elements.assign(GetElements(h), GetElements(h) + 3 * GetElementCount(h));
  }
  r.flips = LookupTesselator(h)->lastFlipPass;
  ReleaseTesselator(h);
  return r;
}

// A square of side k with every integer point of its sides as a vertex.
std::vector<float> LatticeSquare(int k) {
  std::vector<float> xy;
  auto add = [&](int x, int y) {
    xy.push_back(static_cast<float>(x));
    xy.push_back(static_cast<float>(y));
  };
  for (int i = 0; i < k; ++i) add(i, 0);
  for (int i = 0; i < k; ++i) add(k, i);
  for (int i = 0; i < k; ++i) add(k - i, k);
  for (int i = 0; i < k; ++i) add(0, k - i);
  return xy;
}

// Area and coverage by the independent oracle, and every triangle
// counter-clockwise with positive area (the inputs are counter-clockwise).
// With allowFlat, triangles of zero area may remain: the monotone
// triangulation makes them between collinear vertices, and only flips
// remove them (a flip always leaves two triangles of positive area).
void ExpectValidTriangulation(const std::vector<std::vector<float>>& rings, const PassRun& r, int64_t triangles,
                              bool allowFlat = false) {
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(static_cast<int64_t>(r.elements.size()), 3 * triangles);
  std::vector<oracle::Ring> oracleRings;
  for (const std::vector<float>& ring : rings) {
    oracleRings.push_back(oracle::RingFromFloats(ring.data(), static_cast<int>(ring.size() / 2)));
  }
  oracle::CheckOptions options;
  // The slab area is cheap on these shapes (few segments span a slab).
  options.exactAreaSegmentLimit = 1000000;
  // Not a Delaunay judgement: past the exact rule's start an edge can stay
  // where single precision calls it legal.
  options.checkInCircle = false;
  const oracle::TriangulationReport report =
      oracle::CheckTriangulation(oracleRings, r.vertices.data(), static_cast<int32_t>(r.vertices.size() / 2),
                                 r.elements.data(), static_cast<int32_t>(r.elements.size() / 3), options);
  EXPECT_TRUE(report.ok) << report.message;
  EXPECT_GT(report.samplesInside, 500);
  int64_t clockwise = 0, flat = 0;
  for (std::size_t t = 0; t < r.elements.size(); t += 3) {
    const float* a = &r.vertices[2 * r.elements[t]];
    const float* b = &r.vertices[2 * r.elements[t + 1]];
    const float* c = &r.vertices[2 * r.elements[t + 2]];
    const double twice = (static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - a[1]) -
                         (static_cast<double>(b[1]) - a[1]) * (static_cast<double>(c[0]) - a[0]);
    if (twice < 0) ++clockwise;
    if (twice == 0) ++flat;
  }
  EXPECT_EQ(clockwise, 0);
  if (!allowFlat) {
    EXPECT_EQ(flat, 0);
  }
}

TEST(FlipPassBound, NoisyAndTiedInputsRunOutOfCandidatesBeforeTheCap) {
  // Each of these cycled until a cap of F^2 pops under the single-precision
  // rule alone. The circles' values are rounding noise; the tiled 12-gons'
  // are exact zeros, which need the tie mark to stop.
  struct Case {
    const char* name;
    std::vector<std::vector<float>> rings;
    int64_t triangles;
  } cases[] = {
      {"circle of 3,000", {CirclePolygon(3000, 1000)}, 2998},
      {"circle of 100,000", {CirclePolygon(100000, 1000)}, 99998},
      {"1,500 integer 12-gons", TiedTwelveGons(1500), 1500 * 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const PassRun r = Tessellate(k.rings);
    const FlipPassReport& f = r.flips;
    ASSERT_TRUE(f.ran);
    EXPECT_EQ(f.insideFaceCount, k.triangles);
    EXPECT_GT(f.pops, SinglePrecisionPops) << "the case no longer reaches the exact rule";
    EXPECT_TRUE(f.stackEmpty);
    EXPECT_LT(f.pops, f.iterationCap);
    ExpectValidTriangulation(k.rings, r, k.triangles);
  }
}

TEST(FlipPassBound, WhereTheCapBindsTheTriangulationStaysValid) {
  // From the monotone start the lattice square needs about F^2 flips; the
  // cap of 2^22 + 8 F bitlen(F) pops stops it with candidates left, and the
  // triangles must still tile the square. (A side of 3,001 keeps the
  // oracle's sample grid off the 45-degree diagonals through lattice
  // points, where rounding would make a sample on an edge look like overlap.)
  const int side = 3001;
  const std::vector<std::vector<float>> rings = {LatticeSquare(side)};
  const PassRun r = Tessellate(rings);
  const FlipPassReport& f = r.flips;
  const int64_t faces = 4 * side - 2;
  ASSERT_TRUE(f.ran);
  EXPECT_EQ(f.insideFaceCount, faces);
  EXPECT_FALSE(f.stackEmpty);
  // bitlen(12002) = 14.
  EXPECT_EQ(f.iterationCap, SinglePrecisionPops + 8 * faces * 14);
  EXPECT_EQ(f.pops, f.iterationCap);
  ExpectValidTriangulation(rings, r, faces, /*allowFlat=*/true);
}

}  // namespace
}  // namespace orvanel
