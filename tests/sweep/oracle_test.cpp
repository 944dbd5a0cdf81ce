// The oracle checked against figures worked out by hand, and against its
// own independent estimate, so that the tests built on it stand on firm ground.
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace orvanel::oracle {
namespace {

struct AreaCase {
  const char* name;
  std::vector<Ring> rings;
  double area;
};

TEST(Oracle, OddWindingAreaOfHandWorkedShapes) {
  const std::vector<AreaCase> cases = {
      {"square", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, 16},
      {"clockwise square", {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}, 16},
      {"square with hole", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}, 12},
      {"hole wound the same way", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, 12},
      {"bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 2},
      // Two overlapping squares: the overlap has winding 2 and is outside.
      {"overlapping squares", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, 6},
      {"doubled square", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}}, 0},
      // (3, 4) lies exactly on the edge (1, 2)-(5, 6); a sweep that misses
      // the touch reports 9 here.
      {"vertex on an edge", {{{5, 2}, {1, 2}, {5, 6}, {0, 2}, {3, 4}}}, 5},
      {"one point", {{{1, 1}}}, 0},
      {"two points", {{{1, 1}, {3, 2}}}, 0},
      {"collinear", {{{0, 0}, {1, 1}, {2, 2}}}, 0},
  };
  for (const AreaCase& c : cases) {
    EXPECT_NEAR(OddWindingArea(c.rings), c.area, 1e-12) << c.name;
    EXPECT_NEAR(SampledOddWindingArea(c.rings, 1000), c.area, 1e-2 * std::max(1.0, c.area)) << c.name;
  }
}

TEST(Oracle, RegionAreaUnderEveryRule) {
  // Areas for odd, nonzero, positive and negative (kAllFillRules' order),
  // worked out by hand.
  // Counter-clockwise squares wind +1 around their inside, clockwise -1.
  struct RuleCase {
    const char* name;
    std::vector<Ring> rings;
    std::array<double, 4> area;
  };
  const Ring ccw = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const Ring cw = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
  const Ring shiftedCcw = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  const Ring shiftedCw = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};
  const Ring innerCcw = {{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}};
  const std::vector<RuleCase> cases = {
      {"ccw square", {ccw}, {4, 4, 4, 0}},
      {"cw square", {cw}, {4, 4, 0, 4}},
      // Overlap (area 1) winds 2: outside for odd, inside for the others.
      {"overlap, both ccw", {ccw, shiftedCcw}, {6, 7, 7, 0}},
      {"overlap, both cw", {cw, shiftedCw}, {6, 7, 0, 7}},
      // Opposite turns: the overlap winds 0, outside for every rule.
      {"overlap, ccw and cw", {ccw, shiftedCw}, {6, 6, 3, 3}},
      // A hole wound the same way as its outer ring: winding 2 there.
      {"nested, same turn", {ccw, innerCcw}, {3, 4, 4, 0}},
      {"nested, opposite turn", {ccw, {innerCcw.rbegin(), innerCcw.rend()}}, {3, 3, 3, 0}},
      {"doubled square", {ccw, ccw}, {0, 4, 4, 0}},
      // The bow tie's halves turn opposite ways: (0,0),(2,2),(2,0) is
      // clockwise, the left half counter-clockwise.
      {"bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, {2, 2, 1, 1}},
  };
  for (const RuleCase& c : cases) {
    for (int k = 0; k < 4; ++k) {
      const FillRule rule = kAllFillRules[k];
      EXPECT_NEAR(RegionArea(c.rings, rule), c.area[k], 1e-12) << c.name << ", " << FillRuleName(rule);
      EXPECT_NEAR(SampledRegionArea(c.rings, rule, 1000), c.area[k], 1e-2 * std::max(1.0, c.area[k]))
          << c.name << ", " << FillRuleName(rule);
    }
  }
  EXPECT_EQ(WindingNumber({ccw, shiftedCcw}, 1.5, 1.5), 2);
  EXPECT_EQ(WindingNumber({cw, shiftedCw}, 1.5, 1.5), -2);
  EXPECT_EQ(WindingNumber({ccw, shiftedCw}, 1.5, 1.5), 0);
  EXPECT_EQ(WindingNumber({ccw, shiftedCw}, 2.5, 2.5), -1);
  EXPECT_EQ(WindingNumber({ccw}, 3, 1), 0);
}

TEST(Oracle, PentagramCountsOnlyItsPoints) {
  // Regular pentagram of circumradius 1 drawn in one stroke: the inner
  // pentagon has winding 2. Inner pentagon circumradius r = cos(72)/cos(36).
  Ring star;
  for (int k = 0; k < 5; ++k) {
    const double a = M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back({std::cos(a), std::sin(a)});
  }
  const double r = std::cos(2 * M_PI / 5) / std::cos(M_PI / 5);
  const double pentagon = [](double radius) { return 2.5 * radius * radius * std::sin(2 * M_PI / 5); }(r);
  // The star's outline is a decagon alternating radius 1 and r.
  const double outline = 10 * 0.5 * 1 * r * std::sin(M_PI / 5);
  EXPECT_NEAR(OddWindingArea({star}), outline - pentagon, 1e-12);
  EXPECT_FALSE(InsideOddWinding({star}, 0, 0));
  EXPECT_TRUE(InsideOddWinding({star}, 0, 0.8));
  // Drawn counter-clockwise (the angle grows by 144 degrees a corner), the
  // inner pentagon winds twice and counts under nonzero.
  EXPECT_EQ(WindingNumber({star}, 0, 0), 2);
  EXPECT_NEAR(RegionArea({star}, FillRule::Nonzero), outline, 1e-12);
  EXPECT_NEAR(RegionArea({star}, FillRule::Negative), 0, 1e-12);
}

TEST(Oracle, ExactAreaAgreesWithScanLinesOnRandomPolygons) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> coord(-10, 10);
  for (int n = 3; n < 40; n += 3) {
    std::vector<Ring> rings(2);
    for (Ring& r : rings) {
      for (int i = 0; i < n; ++i) r.push_back({coord(rng), coord(rng)});
    }
    for (FillRule rule : kAllFillRules) {
      const double exact = RegionArea(rings, rule);
      const double sampled = SampledRegionArea(rings, rule, 20000);
      EXPECT_NEAR(exact, sampled, 2e-3 * std::max(1.0, exact)) << n << " " << FillRuleName(rule);
    }
    // Every point is in the positive or the negative region or in neither;
    // nonzero is their union.
    EXPECT_NEAR(RegionArea(rings, FillRule::Nonzero),
                RegionArea(rings, FillRule::Positive) + RegionArea(rings, FillRule::Negative), 1e-9)
        << n;
  }
}

TEST(Oracle, InsideUsesTheHalfOpenRuleAtVertices) {
  const std::vector<Ring> square = {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}};
  EXPECT_TRUE(InsideOddWinding(square, 1, 1));
  EXPECT_FALSE(InsideOddWinding(square, 3, 1));
  // A ray through the vertex (2, 2) of a diamond counts it once.
  const std::vector<Ring> diamond = {{{2, 0}, {4, 2}, {2, 4}, {0, 2}}};
  EXPECT_TRUE(InsideOddWinding(diamond, 1, 2));
  EXPECT_FALSE(InsideOddWinding(diamond, -1, 2));
  EXPECT_DOUBLE_EQ(DistanceToBoundary(square, 1, 1), 1.0);
}

// The unit-square triangulations the check must accept or reject.
const std::vector<Ring> kSquare = {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}};
const std::vector<float> kSquareVertices = {0, 0, 2, 0, 2, 2, 0, 2};

TEST(Oracle, CheckAcceptsAGoodTriangulation) {
  const std::vector<int32_t> tris = {0, 1, 2, 0, 2, 3};
  const TriangulationReport rep = CheckTriangulation(kSquare, kSquareVertices.data(), 4, tris.data(), 2);
  EXPECT_TRUE(rep.ok) << rep.message;
  EXPECT_DOUBLE_EQ(rep.triangleArea, 4);
  EXPECT_DOUBLE_EQ(rep.expectedArea, 4);
  EXPECT_GT(rep.samplesInside, 1000);
  EXPECT_EQ(rep.interiorEdges, 1);
  EXPECT_EQ(rep.newVertices, 0);
}

TEST(Oracle, CheckRejectsFaultyTriangulations) {
  struct Case {
    const char* name;
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
    const char* expect;  // a text the message must contain
  };
  const std::vector<Case> cases = {
      {"missing triangle", kSquareVertices, {0, 1, 2}, "area"},
      {"overlapping triangles", kSquareVertices, {0, 1, 2, 0, 2, 3, 0, 1, 3}, "two triangles"},
      {"pair folded over its shared edge", kSquareVertices, {0, 1, 2, 1, 0, 3}, "folded"},
      {"index out of range", kSquareVertices, {0, 1, 2, 0, 2, 4}, "out of range"},
      {"unused vertex", {0, 0, 2, 0, 2, 2, 0, 2, 5, 5}, {0, 1, 2, 0, 2, 3}, "unused"},
      {"triangle outside", {0, 0, 2, 0, 2, 2, 0, 2, 3, 0, 3, 2}, {0, 1, 2, 0, 2, 3, 1, 4, 5}, "outside samples"},
  };
  for (const Case& c : cases) {
    const TriangulationReport rep =
        CheckTriangulation(kSquare, c.vertices.data(), static_cast<int32_t>(c.vertices.size() / 2),
                           c.triangles.data(), static_cast<int32_t>(c.triangles.size() / 3));
    EXPECT_FALSE(rep.ok) << c.name;
    EXPECT_NE(rep.message.find(c.expect), std::string::npos) << c.name << ": " << rep.message;
  }
}

TEST(Oracle, InCircleNamesTheWorstEdge) {
  // A flat quadrilateral cut along its long diagonal: each far vertex lies
  // well inside the other triangle's circumcircle.
  const std::vector<Ring> quad = {{{0, 0}, {5, -1}, {10, 0}, {5, 1}}};
  const std::vector<float> v = {0, 0, 5, -1, 10, 0, 5, 1};
  const std::vector<int32_t> bad = {0, 1, 2, 0, 2, 3};
  const TriangulationReport rep = CheckTriangulation(quad, v.data(), 4, bad.data(), 2);
  EXPECT_FALSE(rep.ok);
  ASSERT_EQ(rep.offenders.size(), 1u);
  EXPECT_EQ(std::min(rep.offenders[0].a, rep.offenders[0].b), 0);
  EXPECT_EQ(std::max(rep.offenders[0].a, rep.offenders[0].b), 2);
  EXPECT_NE(rep.message.find("Delaunay"), std::string::npos);
  const std::vector<int32_t> good = {0, 1, 3, 1, 2, 3};
  EXPECT_TRUE(CheckTriangulation(quad, v.data(), 4, good.data(), 2).ok);
}

}  // namespace
}  // namespace orvanel::oracle
