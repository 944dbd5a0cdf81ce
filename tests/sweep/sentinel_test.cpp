// The sentinels lie strictly beyond the bounds at every magnitude. Near
// 2^k the bounds' span plus the margin can be exactly half a unit in the
// last place of the bound, so bound + margin ties back to the bound; a
// sentinel through the outermost vertices once sent the sweep past its last
// region (a crash). Run through the C interface and judged by the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/export_run.h"
#include "support/oracle.h"

namespace orvanel {
namespace {

using Rings = std::vector<std::vector<float>>;

std::string Judge(const Rings& rings, const testing::RunResult& r) {
  std::vector<oracle::Ring> oracleRings;
  for (const std::vector<float>& ring : rings) {
    oracleRings.push_back(oracle::RingFromFloats(ring.data(), static_cast<int>(ring.size() / 2)));
  }
  const oracle::TriangulationReport rep = oracle::CheckTriangulation(
      oracleRings, r.vertices.data(), r.vertexCount, r.elements.data(), r.elementCount);
  return rep.ok ? "" : rep.message;
}

TEST(Sentinels, TriangleWhoseSpanTiesTheMarginAway) {
  // Base at y = 2^k - 2^(k-24), apex at 2^k: the span 2^(k-24) plus 0.01
  // rounds to 2^(k-24), half a unit in the last place of 2^k. Laid out in v
  // (y) and in u (x), at +2^k and -2^k (upper and lower, right and left
  // sentinels), and in both orientations (the projection turns v for
  // clockwise input, which swaps the upper and lower bound).
  for (int k = 42; k <= 60; ++k) {
    const float top = std::ldexp(1.0f, k);
    const float base = top - std::ldexp(1.0f, k - 24);
    for (const bool inU : {false, true}) {
      for (const float sign : {1.0f, -1.0f}) {
        for (const bool clockwise : {false, true}) {
          std::vector<std::array<float, 2>> pts = {{0, sign * base}, {1000, sign * base}, {500, sign * top}};
          if ((sign < 0) != clockwise) std::swap(pts[1], pts[2]);  // counter-clockwise unless asked
          if (inU) {
            for (auto& p : pts) p = {p[1], -p[0]};  // a quarter turn keeps the orientation
          }
          const std::vector<float> ring = {pts[0][0], pts[0][1], pts[1][0], pts[1][1], pts[2][0], pts[2][1]};
          const std::string name = "k " + std::to_string(k) + (inU ? " u" : " v") + (sign > 0 ? " +" : " -") +
                                   (clockwise ? " cw" : " ccw");
          const testing::RunResult r = testing::RunThroughExports({ring});
          ASSERT_TRUE(r.ok) << name;
          ASSERT_EQ(r.elementCount, 1) << name;
          ASSERT_EQ(r.vertexCount, 3) << name;
          // The output corners are the input points.
          std::vector<std::array<float, 2>> out = {{r.vertices[0], r.vertices[1]},
                                                   {r.vertices[2], r.vertices[3]},
                                                   {r.vertices[4], r.vertices[5]}};
          std::sort(out.begin(), out.end());
          std::sort(pts.begin(), pts.end());
          EXPECT_EQ(out, pts) << name;
          // Area 1000 x 2^(k-24) / 2 computed here, and the turn of the input.
          const double area = 1000.0 * std::ldexp(1.0, k - 24);
          EXPECT_EQ(testing::TwiceSignedArea(r, 0), clockwise ? -area : area) << name;
          EXPECT_EQ(Judge({ring}, r), "") << name;
        }
      }
    }
  }
}

TEST(Sentinels, RandomPolygonsOnTheTwoTopLevels) {
  // Corners at y = 2^k and at the float just below it, the span that ties
  // the margin away, in v or (turned a quarter) in u, either orientation.
  // An x-monotone polygon (upper chain on the top level, lower chain on the
  // one below) is simple and judged in full; a polygon of random corners
  // crosses itself, and its crossing vertices can only land on one of the
  // two levels, so its area is not comparable: it must still succeed with
  // well-formed triangles.
  std::mt19937 rng(8);
  for (int seed = 0; seed < 60; ++seed) {
    const int k = 42 + seed % 19;
    const float top = std::ldexp(1.0f, k);
    const float below = std::nextafter(top, 0.0f);
    const bool inU = (seed / 2) % 2 == 1;
    auto add = [inU](std::vector<float>& ring, float x, float y) {
      ring.push_back(inU ? y : x);
      ring.push_back(inU ? -x : y);
    };
    std::vector<float> xs;
    for (int i = 0, n = 2 + static_cast<int>(rng() % 6); i < n; ++i) xs.push_back(static_cast<float>(rng() % 1001));
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    if (xs.size() < 2) xs = {0, 1000};
    std::vector<float> simple, crossing;
    for (float x : xs) add(simple, x, below);  // lower chain, left to right
    for (auto it = xs.rbegin(); it != xs.rend(); ++it) {
      if (rng() % 2) add(simple, *it, top);    // upper chain, right to left
    }
    if (simple.size() == 2 * xs.size()) add(simple, xs.front(), top);
    for (int i = 0, n = 3 + static_cast<int>(rng() % 8); i < n; ++i) {
      add(crossing, static_cast<float>(rng() % 1001), rng() % 2 ? top : below);
    }
    if (seed % 2 == 1) {
      // Clockwise: the same corners in reverse order.
      for (std::vector<float>* ring : {&simple, &crossing}) {
        std::vector<float> rev;
        for (std::size_t i = ring->size(); i >= 2; i -= 2) rev.insert(rev.end(), {(*ring)[i - 2], (*ring)[i - 1]});
        *ring = rev;
      }
    }
    const std::string name = "seed " + std::to_string(seed);
    const testing::RunResult s = testing::RunThroughExports({simple});
    ASSERT_TRUE(s.ok) << name;
    EXPECT_GT(s.elementCount, 0) << name;
    EXPECT_EQ(Judge({simple}, s), "") << name;

    const testing::RunResult c = testing::RunThroughExports({crossing});
    ASSERT_TRUE(c.ok) << name << " crossing";
    for (int32_t index : c.elements) {
      EXPECT_TRUE(index >= 0 && index < c.vertexCount) << name << " crossing";
    }
  }
}

}  // namespace
}  // namespace orvanel
