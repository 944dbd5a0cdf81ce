// Fill rules judged independently: for every rule, the triangles cover
// exactly the points whose winding number (counted by the oracle's ray
// crossings, never by the library) the rule accepts, with the area of that
// region, and turn the way the input does. Runs go through the exported
// functions, SetFillRule included.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "corpus.h"
#include "orvanel.h"
#include "support/shapes.h"

namespace orvanel::corpus {
namespace {

using Rings = std::vector<std::vector<float>>;
using testing::CirclePolygon;
using oracle::FillRule;
using oracle::kAllFillRules;

void ExpectRulesHold(const std::string& name, const Rings& rings) {
  for (FillRule rule : kAllFillRules) {
    const RunResult r = RunThroughExports(rings, ExportedFillRule(rule));
    const std::string failures = IndependentCheckFailures(rings, r, /*judgeInCircle=*/true, rule);
    EXPECT_TRUE(failures.empty()) << name << ", " << oracle::FillRuleName(rule) << ":\n" << failures;
  }
}

std::vector<float> Rect(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y0, x1, y1, x0, y1}; }

// A straight stroke of the given width from (x0, y0) to (x1, y1), as the
// counter-clockwise rectangle around it.
std::vector<float> Stroke(double x0, double y0, double x1, double y1, double width) {
  const double len = std::hypot(x1 - x0, y1 - y0);
  const double nx = -(y1 - y0) / len * width / 2, ny = (x1 - x0) / len * width / 2;
  auto f = [](double v) { return static_cast<float>(v); };
  return {f(x0 - nx), f(y0 - ny), f(x1 - nx), f(y1 - ny), f(x1 + nx), f(y1 + ny), f(x0 + nx), f(y0 + ny)};
}

TEST(FillRules, HandWorkedAreas) {
  // Each shape's area under odd, nonzero, positive and negative, worked out
  // by hand; the oracle checks the triangles beyond the area. A clockwise
  // input is mirrored by the projection, so its windings reach the sweep
  // with the opposite sign: the rules must still be those of the input.
  struct Case {
    const char* name;
    Rings rings;
    std::array<double, 4> area;
  };
  const std::vector<float> big = Rect(0, 0, 4, 4), shifted = Rect(2, 2, 6, 6), inner = Rect(1, 1, 3, 3);
  const std::vector<Case> cases = {
      {"ccw square", {big}, {16, 16, 16, 0}},
      {"cw square", {Reversed(big)}, {16, 16, 0, 16}},
      {"overlap, both ccw", {big, shifted}, {24, 28, 28, 0}},
      {"overlap, both cw", {Reversed(big), Reversed(shifted)}, {24, 28, 0, 28}},
      {"overlap, ccw and cw", {big, Reversed(shifted)}, {24, 24, 12, 12}},
      {"nested, same turn", {big, inner}, {12, 16, 16, 0}},
      {"nested, opposite turn", {big, Reversed(inner)}, {12, 12, 12, 0}},
      // Mostly clockwise (the projection mirrors it) with a counter-clockwise
      // island: positive keeps only the island.
      {"cw square, ccw island", {Reversed(big), Rect(5, 0, 6, 1)}, {17, 17, 1, 16}},
      {"doubled square", {big, big}, {0, 16, 16, 0}},
      {"doubled, opposite turns", {big, Reversed(big)}, {0, 0, 0, 0}},
      // One ring crossing itself: the halves of a bow tie turn opposite ways.
      {"bow tie", {{0, 0, 4, 4, 4, 0, 0, 4}}, {8, 8, 4, 4}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) {
      const FillRule rule = kAllFillRules[k];
      const RunResult r = RunThroughExports(c.rings, ExportedFillRule(rule));
      double area = 0;
      for (int32_t t = 0; t < r.elementCount; ++t) area += 0.5 * std::fabs(testing::TwiceSignedArea(r, t));
      EXPECT_EQ(area, c.area[k]) << c.name << ", " << oracle::FillRuleName(rule);
      const std::string failures = IndependentCheckFailures(c.rings, r, true, rule);
      EXPECT_TRUE(failures.empty()) << c.name << ", " << oracle::FillRuleName(rule) << ":\n" << failures;
    }
  }
}

// Seeds per family, as for the odd rule's random families: enough to meet
// the sweep's rarer cases, each seed run under all four rules.
constexpr uint32_t kSeeds = 60;

TEST(FillRules, RandomCrossingPolygons) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    ExpectRulesHold("crossing seed " + std::to_string(seed), CrossingPolygons(seed));
  }
}

TEST(FillRules, OverlappingAndNestedShapesInBothOrientations) {
  // Star-shaped rings that overlap, nest and share nothing in particular,
  // each turned either way at random, so that windings run from -k to k.
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    Draw d(seed);
    Rings rings;
    const int count = d.Int(2, 6);
    for (int k = 0; k < count; ++k) {
      const double r = 20 + 80 * d.Unit();
      std::vector<float> ring = StarRing(d, 100 * d.Unit() - 50, 100 * d.Unit() - 50, 0.5 * r, r, d.Int(3, 30));
      rings.push_back(d.Int(0, 1) ? Reversed(ring) : ring);
    }
    ExpectRulesHold("shapes seed " + std::to_string(seed), rings);
  }
}

TEST(FillRules, IntegerGridWithCoincidences) {
  // Shared vertices, overlapping and doubled edges, vertices on edges: the
  // merges that sum the windings of coinciding edges.
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    ExpectRulesHold("grid seed " + std::to_string(seed), GridPolygons(seed));
  }
}

TEST(FillRules, GlyphLikeOutlines) {
  // Outlines as fonts draw them: curves flattened to many corners, outer
  // contours one way and counters (holes) the other, and strokes that
  // overlap each other. Each glyph is also run turned the other way (all
  // contours reversed, as TrueType and PostScript outlines differ).
  struct Glyph {
    const char* name;
    Rings rings;
  };
  const std::vector<Glyph> glyphs = {
      {"O", {CirclePolygon(48, 45, 50, 50), Reversed(CirclePolygon(48, 30, 50, 50))}},
      // Two rings stacked so that they overlap.
      {"8", {CirclePolygon(40, 28, 50, 30), Reversed(CirclePolygon(40, 16, 50, 30)), CirclePolygon(40, 24, 50, 72),
             Reversed(CirclePolygon(40, 12, 50, 72))}},
      {"X", {Stroke(10, 10, 90, 90, 14), Stroke(10, 90, 90, 10, 14)}},
      {"A", {Stroke(10, 0, 50, 100, 12), Stroke(90, 0, 50, 100, 12), Stroke(20, 35, 80, 35, 10)}},
      {"H", {Rect(10, 0, 24, 100), Rect(76, 0, 90, 100), Rect(5, 43, 95, 57)}},
      // A slashed O: the slash crosses the ring and its counter.
      {"slashed O", {CirclePolygon(48, 45, 50, 50), Reversed(CirclePolygon(48, 30, 50, 50)), Stroke(5, 5, 95, 95, 10)}},
      // The same letter drawn twice, slightly shifted (a faux bold).
      {"bold e", {CirclePolygon(36, 40, 50, 50), Reversed(CirclePolygon(36, 26, 50, 50)), CirclePolygon(36, 40, 53, 50),
                  Reversed(CirclePolygon(36, 26, 53, 50)), Rect(20, 46, 80, 54)}},
  };
  for (const Glyph& g : glyphs) {
    ExpectRulesHold(g.name, g.rings);
    Rings reversed;
    for (const std::vector<float>& ring : g.rings) reversed.push_back(Reversed(ring));
    ExpectRulesHold(std::string(g.name) + " reversed", reversed);
  }
}

TEST(FillRules, OddSetExplicitlyIsTheDefault) {
  // SetFillRule(ORVANEL_FILL_ODD) gives every corpus input the same bits as
  // a tessellator on which it was never called.
  for (const Input& input : GoldenCorpus()) {
    EXPECT_EQ(OutputHash(RunThroughExports(input.rings, ORVANEL_FILL_ODD)), OutputHash(RunThroughExports(input.rings)))
        << input.name;
  }
}

TEST(FillRules, CorpusUnderEveryRule) {
  // The project's own cases and the earcut shapes (maps, holes, degenerate
  // outlines) under the rules other than odd, judged as under odd.
  for (const Input& input : GoldenCorpus()) {
    for (FillRule rule : {FillRule::Nonzero, FillRule::Positive, FillRule::Negative}) {
      const RunResult r = RunThroughExports(input.rings, ExportedFillRule(rule));
      const std::string failures = IndependentCheckFailures(input.rings, r, true, rule);
      EXPECT_TRUE(failures.empty()) << input.name << ", " << oracle::FillRuleName(rule) << ":\n" << failures;
    }
  }
}

}  // namespace
}  // namespace orvanel::corpus
