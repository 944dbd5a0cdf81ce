#include "geometry/crossing.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "geometry/geometry_test_util.h"
#include "geometry/predicates.h"

namespace orvanel {
namespace {

using testing::At;
using testing::Bits;
using testing::kNaN;

TEST(CrossingInterpolate, WeightsTable) {
  struct Case {
    const char* what;
    float a, x, b, y;
    float expected;  // compared bit for bit
  };
  const Case cases[] = {
      {"negative first weight clamps to 0: x exactly", -1, 0.1f, 3, 7.3f, 0.1f},
      {"negative second weight clamps to 0: y exactly", 3, 0.1f, -1, 7.3f, 7.3f},
      {"both weights 0: midpoint", 0, 1, 0, 4, 2.5f},
      {"both weights negative: midpoint", -2, 1, -5, 4, 2.5f},
      {"equal weights", 2, 1, 2, 4, 2.5f},
      // 1 + 1 * (1/3); from y it would be 2 - 1 * (2/3) = 0x1.555554p+0.
      {"b >= a: from x", 1, 1, 2, 2, 0x1.555556p+0f},
      // 2 + (-1) * (1/3); from x it would be 1 + 1 * (2/3) = 0x1.aaaaacp+0.
      {"b < a: from y", 2, 1, 1, 2, 0x1.aaaaaap+0f},
      {"x above y", 1, 5, 3, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float r = CrossingInterpolate(c.a, c.x, c.b, c.y);
    EXPECT_EQ(Bits(r), Bits(c.expected)) << r;
  }
  // A NaN weight fails both clamps and b >= a: the y-side formula, NaN.
  EXPECT_TRUE(std::isnan(CrossingInterpolate(kNaN, 1, 2, 4)));
  EXPECT_TRUE(std::isnan(CrossingInterpolate(2, 1, kNaN, 4)));
}

struct CrossingCase {
  const char* what;
  std::array<float, 2> o1, d1, o2, d2;
  float u, v;
};

TEST(EdgeCrossing, WorkedCases) {
  const CrossingCase cases[] = {
      // u: nested, z1 = z2 = 4, 0 + 2 * 0.5; v: nested again once the second
      // edge is reversed by the transposed order.
      {"diagonals of a square", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 1},
      {"no overlap", {0, 0}, {1, 0}, {2, 0}, {3, 1}, 1.5f, 0},
      {"collinear overlap: midpoint of o2 and d1", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 1.5f, 0},
      // u: staggered, z1 = z2 = 1 -> 1 + 1 * 0.5; v: nested, z1 = 6, z2 = 2
      // -> 2 + (0 - 2) * (2 / 8).
      {"staggered in u, nested in v", {0, 0}, {2, 2}, {1, 2}, {3, 0}, 1.5f, 1.5f},
      // u: staggered with z1 = -3, z2 = -1.5, both negated -> 4 + (1 - 4) *
      // (1.5 / 4.5); without the negation both would clamp to the midpoint.
      // v: staggered after the edges are exchanged, z1 = z2 = 3.
      {"staggered, both offsets negative", {0, 4}, {4, 0}, {1, 0}, {5, 2}, 3, 1},
      // u: nested with z1 = -4, z2 = -12, negated -> 1 + 2 * (4 / 16); the
      // midpoint 2 without the negation.
      {"nested, both sides negative", {0, 0}, {4, 0}, {1, -1}, {3, 3}, 1.5f, 0},
  };
  for (const CrossingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MeshVertex o1 = At(c.o1[0], c.o1[1]);
    const MeshVertex d1 = At(c.d1[0], c.d1[1]);
    const MeshVertex o2 = At(c.o2[0], c.o2[1]);
    const MeshVertex d2 = At(c.d2[0], c.d2[1]);
    MeshVertex result = At(kNaN, kNaN);
    EdgeCrossing(&o1, &d1, &o2, &d2, &result);
    EXPECT_EQ(Bits(result.u), Bits(c.u)) << result.u;
    EXPECT_EQ(Bits(result.v), Bits(c.v)) << result.v;
  }
}

TEST(EdgeCrossing, WritesOnlyUAndV) {
  const MeshVertex o1 = At(0, 0);
  const MeshVertex d1 = At(2, 2);
  const MeshVertex o2 = At(0, 2);
  const MeshVertex d2 = At(2, 0);
  MeshVertex result = At(kNaN, kNaN);
  result.position[0] = 7;
  result.position[1] = 8;
  result.position[2] = 9;
  result.queueHandle = 42;
  result.outputIndex = 43;
  EdgeCrossing(&o1, &d1, &o2, &d2, &result);
  EXPECT_EQ(result.position[0], 7);
  EXPECT_EQ(result.position[1], 8);
  EXPECT_EQ(result.position[2], 9);
  EXPECT_EQ(result.queueHandle, 42);
  EXPECT_EQ(result.outputIndex, 43);
}

// Whichever edge comes first and whichever way each runs, the ordering steps
// bring the four ends into one arrangement, so the result is the same bits,
// provided no two ends share a location (then the order cannot tell them
// apart and the passed order decides).
TEST(EdgeCrossing, SymmetricUnderSwapAndReversal) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> grid(-3, 3);  // many equal u or v: ties in both orders
  std::uniform_real_distribution<float> wide(-100.0f, 100.0f);
  std::uniform_int_distribution<int> kind(0, 3);
  auto coordinate = [&](int k) -> float {
    switch (k) {
      case 0:
        return static_cast<float>(grid(rng));
      case 1:
        return wide(rng);
      case 2:
        return static_cast<float>(grid(rng)) * 0.1f;  // rounded decimals
      default:
        return wide(rng) * 1e-6f;  // near-degenerate, nearly parallel edges
    }
  };
  int tested = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    const int k = kind(rng);
    std::array<MeshVertex, 4> p;
    for (MeshVertex& m : p) {
      const float u = coordinate(k);
      const float v = coordinate(k);
      m = At(u, v);
    }
    bool distinct = true;
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) distinct = distinct && !SameLocation(&p[i], &p[j]);
    }
    if (!distinct) continue;
    ++tested;
    MeshVertex reference = At(0, 0);
    EdgeCrossing(&p[0], &p[1], &p[2], &p[3], &reference);
    for (int variant = 1; variant < 8; ++variant) {
      const MeshVertex* e1[2] = {&p[0], &p[1]};
      const MeshVertex* e2[2] = {&p[2], &p[3]};
      if (variant & 1) std::swap(e1[0], e1[1]);
      if (variant & 2) std::swap(e2[0], e2[1]);
      if (variant & 4) std::swap(e1, e2);
      MeshVertex result = At(0, 0);
      EdgeCrossing(e1[0], e1[1], e2[0], e2[1], &result);
      if (Bits(result.u) != Bits(reference.u) || Bits(result.v) != Bits(reference.v)) {
        ADD_FAILURE() << "variant " << variant << " of (" << p[0].u << ", " << p[0].v << ")-(" << p[1].u << ", "
                      << p[1].v << ") x (" << p[2].u << ", " << p[2].v << ")-(" << p[3].u << ", " << p[3].v
                      << "): (" << result.u << ", " << result.v << ") vs (" << reference.u << ", " << reference.v
                      << ")";
        return;
      }
    }
  }
  EXPECT_GT(tested, 30000);
}

// The mixing rule: each end weighted by the other end's L1 distance, a half
// in total per call, added to what the position already holds.
TEST(BlendPosition, Weights) {
  MeshVertex start = At(0, 0);
  MeshVertex end = At(2, 2);
  const float ps[3] = {4, -8, 12};
  const float pe[3] = {40, 80, -120};
  for (int k = 0; k < 3; ++k) {
    start.position[k] = ps[k];
    end.position[k] = pe[k];
  }
  struct Case {
    const char* what;
    float u, v;
    float before[3];
    float after[3];
  };
  const Case cases[] = {
      {"halfway: 0.25 of each", 1, 1, {0, 0, 0}, {11, 18, -27}},
      {"at the end's location: half of the end, nothing of the start", 2, 2, {0, 0, 0}, {20, 40, -60}},
      // Distances 1 and 3: weights 1.5 / 4 = 0.375 and 0.5 / 4 = 0.125.
      {"nearer the start weighs the start more", 0.5f, 0.5f, {0, 0, 0}, {6.5f, 7, -10.5f}},
      {"adds to the position held", 1, 1, {1, 2, 3}, {12, 20, -24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshVertex fresh = At(c.u, c.v);
    for (int k = 0; k < 3; ++k) fresh.position[k] = c.before[k];
    BlendPosition(&fresh, &start, &end);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Bits(fresh.position[k]), Bits(c.after[k])) << k << ": " << fresh.position[k];
    EXPECT_EQ(fresh.u, c.u);
    EXPECT_EQ(fresh.v, c.v);
  }
}

// Two calls for a crossing, upper edge first, each end at distance 2 from the
// new vertex: (0.25 p1 + 0.25 p2) + (0.25 p3 + 0.25 p4). The x values are
// chosen so that any other summation order gives a different result (0.075).
TEST(BlendPosition, TwoEdgesOfACrossing) {
  MeshVertex p[4] = {At(0, 0), At(2, 2), At(0, 2), At(2, 0)};
  const float xs[4] = {0.1f, 1e7f, -1e7f, 0.3f};
  const float ys[4] = {4, 8, 12, 16};
  for (int i = 0; i < 4; ++i) {
    p[i].position[0] = xs[i];
    p[i].position[1] = ys[i];
    p[i].position[2] = 0;
  }
  MeshVertex fresh = At(1, 1);
  BlendPosition(&fresh, &p[0], &p[1]);
  BlendPosition(&fresh, &p[2], &p[3]);
  EXPECT_EQ(Bits(fresh.position[0]), Bits(0.0f)) << fresh.position[0];
  EXPECT_EQ(Bits(fresh.position[1]), Bits(10.0f)) << fresh.position[1];
  EXPECT_EQ(Bits(fresh.position[2]), Bits(0.0f)) << fresh.position[2];
}

}  // namespace
}  // namespace orvanel
