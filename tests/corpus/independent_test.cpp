// Independent checks of whole runs: real-world shapes (the earcut corpus and
// this project's own cases) and seeded random polygons, each run through the
// exported functions and judged by the oracle, not by stored results.
#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"

namespace orvanel::corpus {
namespace {

using Rings = std::vector<std::vector<float>>;

void ExpectPassesIndependentChecks(const std::string& name, const Rings& rings) {
  const RunResult r = RunThroughExports(rings);
  const std::string failures = IndependentCheckFailures(rings, r);
  EXPECT_TRUE(failures.empty()) << name << ":\n" << failures;
}

std::string Identifier(const std::string& name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

class EarcutFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(EarcutFixture, PassesIndependentChecks) {
  const std::string path = EarcutDirectory() + "/" + GetParam() + ".json";
  ExpectPassesIndependentChecks("earcut/" + GetParam(), RingsFromJson(ReadFile(path)));
}

INSTANTIATE_TEST_SUITE_P(Earcut, EarcutFixture, ::testing::ValuesIn(JsonStems(EarcutDirectory(), {"expected"})),
                         [](const ::testing::TestParamInfo<std::string>& info) { return Identifier(info.param); });

TEST(OwnCases, PassIndependentChecks) {
  const std::string dir = OwnCorpusDirectory() + "/cases";
  const std::vector<std::string> stems = JsonStems(dir);
  ASSERT_FALSE(stems.empty());
  for (const std::string& stem : stems) {
    ExpectPassesIndependentChecks("cases/" + stem, RingsFromJson(ReadFile(dir + "/" + stem + ".json")));
  }
}

// Seeds per family: enough to meet the sweep's rarer cases (coincident
// crossings, vertices on edges) in every run while staying under a second.
constexpr uint32_t kSeeds = 60;

TEST(RandomPolygons, SimplePolygons) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    Draw d(seed);
    const double scale = std::ldexp(1.0, d.Int(-3, 12));
    std::vector<float> ring = StarRing(d, 0.3 * scale, -0.2 * scale, 0.2 * scale, scale, d.Int(3, 60));
    if (seed % 2 == 0) ring = Reversed(ring);  // clockwise half of the time
    ExpectPassesIndependentChecks("simple seed " + std::to_string(seed), {ring});
  }
}

TEST(RandomPolygons, PolygonsWithHoles) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    Draw d(seed);
    const double r = 1000;
    Rings rings = {StarRing(d, 0, 0, 0.7 * r, r, d.Int(8, 50))};
    const int holes = d.Int(1, 6);
    for (int h = 0; h < holes; ++h) {
      // Inside the outer ring's smallest radius; holes may overlap each other.
      const double a = 2 * std::numbers::pi * d.Unit(), dist = 0.45 * r * d.Unit();
      std::vector<float> hole = StarRing(d, dist * std::cos(a), dist * std::sin(a), 0.03 * r, 0.2 * r, d.Int(3, 12));
      rings.push_back(d.Int(0, 1) ? Reversed(hole) : hole);
    }
    ExpectPassesIndependentChecks("holes seed " + std::to_string(seed), rings);
  }
}

TEST(RandomPolygons, SelfCrossingPolygons) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    ExpectPassesIndependentChecks("crossing seed " + std::to_string(seed), CrossingPolygons(seed));
  }
}

TEST(RandomPolygons, IntegerGridWithCoincidences) {
  // Grid inputs are full of cocircular points; an in-circle value of
  // exactly 0 flips, and about one seed in a thousand keeps flipping until
  // the pass's pop cap stops it with some edges still not Delaunay (see the
  // test below). Seeds 1 to 60 are not among them.
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    ExpectPassesIndependentChecks("grid seed " + std::to_string(seed), GridPolygons(seed));
  }
}

TEST(RandomPolygons, FlipPassStoppedByItsCapLeavesValidTriangulation) {
  // Grid seed 2256 of the family above: among its 130 triangles, flips of
  // cocircular quadrilaterals (in-circle value exactly 0) undo each other
  // until the pop cap (130 squared) ends the pass, leaving clearly
  // non-Delaunay edges. The pass must still finish with a valid
  // triangulation of the right area.
  const Rings rings = {
      {3, 5, 1, 6, 3, 1, 3, 4, 2, 7, 5, 4, 4, 4},
      {2, 3, 6, 5, 0, 7, 7, 5, 5, 6, 1, 7, 1, 5, 1, 2, 5, 7, 2, 4, 3, 7, 7, 0},
      {3, 5, 4, 5, 4, 6, 0, 0, 0, 7, 1, 3, 5, 3},
      {5, 0, 0, 7, 1, 7, 2, 1, 5, 7, 3, 1, 5, 0, 7, 2, 5, 3, 1, 5, 3, 2},
  };
  const RunResult r = RunThroughExports(rings);
  EXPECT_EQ(r.elementCount, 130);
  const std::string failures = IndependentCheckFailures(rings, r, /*judgeInCircle=*/false);
  EXPECT_TRUE(failures.empty()) << failures;
  EXPECT_FALSE(IndependentCheckFailures(rings, r).empty()) << "the cap is no longer reached; the comment above is stale";
}

}  // namespace
}  // namespace orvanel::corpus
