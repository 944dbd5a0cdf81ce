#include "geometry/predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/geometry_test_util.h"

namespace orvanel {
namespace {

using testing::At;
using testing::Bits;
using testing::kNaN;

struct OrderCase {
  const char* what;
  float au, av, bu, bv;
  bool leqAB, leqBA;    // SweepOrderLeq(a, b), SweepOrderLeq(b, a)
  bool tleqAB, tleqBA;  // TransposedOrderLeq(a, b), TransposedOrderLeq(b, a)
  bool same;            // SameLocation(a, b)
};

TEST(Predicates, OrderAndLocationTable) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const OrderCase cases[] = {
      {"one location", 1, 2, 1, 2, true, true, true, true, true},
      {"+0 and -0 in u", 0, 1, -0.0f, 1, true, true, true, true, true},
      {"+0 and -0 in v", 1, -0.0f, 1, 0, true, true, true, true, true},
      {"u decides", 0, 5, 1, 0, true, false, false, true, false},
      {"equal u, v decides", 1, 0, 1, 3, true, false, true, false, false},
      {"equal v, u decides transposed", 2, 1, 1, 1, false, true, false, true, false},
      {"infinite u", -inf, 0, inf, 0, true, false, true, false, false},
      {"NaN u", kNaN, 1, 0, 1, false, false, false, false, false},
      {"NaN v, smaller u still before", 0, kNaN, 1, 1, true, false, false, false, false},
      {"NaN v, equal u", 1, kNaN, 1, 2, false, false, false, false, false},
      {"NaN u, equal v", kNaN, 2, 1, 2, false, false, false, false, false},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MeshVertex a = At(c.au, c.av);
    const MeshVertex b = At(c.bu, c.bv);
    EXPECT_EQ(SweepOrderLeq(&a, &b), c.leqAB);
    EXPECT_EQ(SweepOrderLeq(&b, &a), c.leqBA);
    EXPECT_EQ(TransposedOrderLeq(&a, &b), c.tleqAB);
    EXPECT_EQ(TransposedOrderLeq(&b, &a), c.tleqBA);
    EXPECT_EQ(SameLocation(&a, &b), c.same);
    EXPECT_EQ(SameLocation(&b, &a), c.same);
  }
}

TEST(Predicates, VertexAgainstItself) {
  const MeshVertex plain = At(3, -4);
  EXPECT_TRUE(SweepOrderLeq(&plain, &plain));
  EXPECT_TRUE(TransposedOrderLeq(&plain, &plain));
  EXPECT_TRUE(SameLocation(&plain, &plain));
  // A NaN coordinate compares unequal even to itself.
  const MeshVertex nan = At(kNaN, kNaN);
  EXPECT_FALSE(SweepOrderLeq(&nan, &nan));
  EXPECT_FALSE(TransposedOrderLeq(&nan, &nan));
  EXPECT_FALSE(SameLocation(&nan, &nan));
}

TEST(Predicates, EdgeDirection) {
  struct Case {
    const char* what;
    float ou, ov, du, dv;
    bool left, right;
  };
  const Case cases[] = {
      {"rightwards", 0, 0, 1, 0, false, true},
      {"leftwards", 1, 0, 0, 0, true, false},
      {"upwards at equal u", 2, 0, 2, 1, false, true},
      {"zero length", 1, 1, 1, 1, true, true},
      {"zero length, signed zeros", 0, 1, -0.0f, 1, true, true},
      {"NaN end", 0, kNaN, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshVertex o = At(c.ou, c.ov);
    MeshVertex d = At(c.du, c.dv);
    HalfEdge e{};
    HalfEdge twin{};
    e.twin = &twin;
    twin.twin = &e;
    e.origin = &o;
    twin.origin = &d;
    EXPECT_EQ(EdgeHeadsLeft(&e), c.left);
    EXPECT_EQ(EdgeHeadsRight(&e), c.right);
    EXPECT_EQ(EdgeHeadsLeft(&twin), c.right);
    EXPECT_EQ(EdgeHeadsRight(&twin), c.left);
  }
}

struct OffsetCase {
  const char* what;
  float au, av, bu, bv, cu, cv;
  float offset;  // EdgeOffset(a, b, c), compared bit for bit
  float side;    // EdgeSide(a, b, c), compared bit for bit
};

// Each row is checked as given, and once more transposed: with u and v of
// every vertex exchanged, the transposed predicates must give the same bits.
TEST(Predicates, EdgeOffsetAndSideTable) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const OffsetCase cases[] = {
      // gapL 1 < gapR 2: first formula, 5 + 0 * (1/3).
      {"above, nearer a", 0, 0, 1, 5, 3, 0, 5, 15},
      // Equal gaps take the second formula: (1 - 0) + (0 - 0) * 0.5.
      {"above, equal gaps", 0, 0, 2, 1, 4, 0, 1, 4},
      {"below, equal gaps", 0, 0, 1, -2, 2, 0, -2, -4},
      // Rounding shows which end the interpolation starts from: from c the
      // first row would give -0x1.555554p-2, from a the second -0x1.555556p-1.
      {"interpolated from a", 0, 0, 1, 0, 3, 1, -0x1.555556p-2f, -1},
      {"interpolated from c", 0, 0, 2, 0, 3, 1, -0x1.555554p-1f, -2},
      {"vertical segment", 2, 0, 2, 7, 2, -3, 0, 0},
      {"vertical segment, b outside", 2, 5, 2, 1, 2, 9, 0, 0},
      {"out of order: gap sum negative", 3, 0, 1, 5, 0, 0, 0, 0},
      {"NaN in the gap sum", kNaN, 0, 1, 5, 3, 0, 0, 0},
      {"NaN in gapR", 0, 0, 1, 5, kNaN, 0, 0, 0},
      // -inf + inf: a NaN sum from infinite, not NaN, coordinates.
      {"opposite infinite gaps", inf, 0, 1, 5, inf, 0, 0, 0},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MeshVertex a = At(c.au, c.av);
    const MeshVertex b = At(c.bu, c.bv);
    const MeshVertex cc = At(c.cu, c.cv);
    EXPECT_EQ(Bits(EdgeOffset(&a, &b, &cc)), Bits(c.offset)) << EdgeOffset(&a, &b, &cc);
    EXPECT_EQ(Bits(EdgeSide(&a, &b, &cc)), Bits(c.side)) << EdgeSide(&a, &b, &cc);
    const MeshVertex ta = At(c.av, c.au);
    const MeshVertex tb = At(c.bv, c.bu);
    const MeshVertex tc = At(c.cv, c.cu);
    EXPECT_EQ(Bits(TransposedEdgeOffset(&ta, &tb, &tc)), Bits(c.offset)) << TransposedEdgeOffset(&ta, &tb, &tc);
    EXPECT_EQ(Bits(TransposedEdgeSide(&ta, &tb, &tc)), Bits(c.side)) << TransposedEdgeSide(&ta, &tb, &tc);
  }
}

// With the gaps well defined, a NaN v reaches the result. Callers then get
// different answers from operators that look alike: not (x > 0) holds for a
// NaN, x <= 0 does not; each caller names its operator for that reason.
TEST(Predicates, NaNValueReachesOffsetAndSide) {
  const MeshVertex a = At(0, kNaN);
  const MeshVertex b = At(1, 5);
  const MeshVertex c = At(3, 0);
  const float offset = EdgeOffset(&a, &b, &c);
  const float side = EdgeSide(&a, &b, &c);
  EXPECT_TRUE(std::isnan(offset));
  EXPECT_TRUE(std::isnan(side));
  EXPECT_TRUE(!(side > 0));
  EXPECT_FALSE(side <= 0);
  EXPECT_FALSE(side < 0);

  const MeshVertex ta = At(kNaN, 0);
  const MeshVertex tb = At(5, 1);
  const MeshVertex tc = At(0, 3);
  EXPECT_TRUE(std::isnan(TransposedEdgeOffset(&ta, &tb, &tc)));
  EXPECT_TRUE(std::isnan(TransposedEdgeSide(&ta, &tb, &tc)));
}

}  // namespace
}  // namespace orvanel
