// Delaunay refinement: the in-circle value, the flip's rewiring, and the
// flip pass on hand-built and swept meshes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/tesselator.h"
#include "face_fixture.h"
#include "mesh/contour_input.h"
#include "support/test_hooks.h"
#include "orvanel.h"
#include "support/export_run.h"
#include "support/fixture_files.h"
#include "triangulation/delaunay.h"
#include "triangulation/monotone.h"

namespace orvanel {
namespace {

using testing::FaceCorners;
using testing::FaceFixture;
using testing::FaceRing;
using testing::InsideFaces;
using testing::RunResult;
using testing::Sorted;
using testing::Uv;

MeshVertex At(float u, float v) {
  MeshVertex p{};
  p.u = u;
  p.v = v;
  return p;
}

TEST(CircumcircleTest, SignTellsInsideOnAndOutside) {
  const MeshVertex a = At(0, 0), b = At(1, 0), c = At(1, 1);
  struct Case {
    float u, v;
    int sign;
  } cases[] = {
      {0, 1, 0},          // fourth corner of the unit square: exactly on the circle
      {0.5f, 0.5f, 1},    // centre
      {0.1f, 0.9f, 1},    // just inside near the corner
      {-0.1f, 1.1f, -1},  // just outside beyond the corner
      {3, 3, -1},
      {0.5f, -0.2f, 1},    // inside below the edge a-b (the circle reaches -0.207)
      {0.5f, -0.25f, -1},  // outside below it
  };
  for (const Case& k : cases) {
    const MeshVertex d = At(k.u, k.v);
    const float value = CircumcircleTest(&a, &b, &c, &d);
    SCOPED_TRACE(::testing::Message() << "d=(" << k.u << "," << k.v << ") value=" << value);
    if (k.sign == 0) {
      EXPECT_EQ(value, 0.0f);
    } else if (k.sign > 0) {
      EXPECT_GT(value, 0.0f);
    } else {
      EXPECT_LT(value, 0.0f);
    }
  }
  // A NaN coordinate gives NaN, which the flip pass treats as "not below 0".
  const MeshVertex nan = At(std::nanf(""), 0);
  EXPECT_TRUE(std::isnan(CircumcircleTest(&a, &b, &c, &nan)));
}

// The in-circle value as the formula writes it, one operation at a time.
float InCircleFormula(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, const MeshVertex& d) {
  const float au = a.u - d.u, av = a.v - d.v;
  const float bu = b.u - d.u, bv = b.v - d.v;
  const float cu = c.u - d.u, cv = c.v - d.v;
  return ((cu * cu + cv * cv) * (au * bv - av * bu) + (av * cu - au * cv) * (bu * bu + bv * bv)) +
         (au * au + av * av) * (bu * cv - bv * cu);
}

TEST(CircumcircleTest, ValueIsTheFormulasBitForBit) {
  // The pass evaluates independent operations side by side; the value must
  // still be the formula's to the last bit (any NaN counts as the same):
  // random coordinates across every exponent, with zeros of both signs,
  // subnormals, infinities and NaN among them, and near-cocircular points.
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> bits;
  const float specials[] = {0.0f, -0.0f, 1e-45f, -1e-40f, 1.0f, -3.0f, 1e30f, -1e38f, INFINITY, -INFINITY, NAN};
  auto coordinate = [&](int mode) -> float {
    if (mode == 0) return std::bit_cast<float>(bits(rng));
    if (mode == 1) return specials[bits(rng) % std::size(specials)];
    return static_cast<float>(static_cast<int32_t>(bits(rng) % 2001) - 1000) * 0.125f;
  };
  int64_t compared = 0;
  for (int i = 0; i < 200000; ++i) {
    MeshVertex p[4];
    for (MeshVertex& q : p) q = At(coordinate(i % 3), coordinate((i / 3) % 3));
    const float value = CircumcircleTest(&p[0], &p[1], &p[2], &p[3]);
    const float formula = InCircleFormula(p[0], p[1], p[2], p[3]);
    if (std::isnan(value) && std::isnan(formula)) continue;
    ASSERT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(formula)) << "case " << i;
    ++compared;
  }
  EXPECT_GT(compared, 50000) << "too many NaN values to compare";
}

// The half-edge of the diagonal that the monotone triangulation of the unit
// square adds, the half in the face list's first inside face.
HalfEdge* FirstInteriorHalfEdge(Mesh* mesh) {
  MeshFace* first = InsideFaces(mesh).front();
  HalfEdge* e = first->anyEdge;
  do {
    if (RightFace(e) != nullptr && RightFace(e)->inside) return e;
    e = e->leftNext;
  } while (e != first->anyEdge);
  return nullptr;
}

TEST(FlipEdge, RewiresBothTrianglesOfTheSquare) {
  FaceFixture fx;
  MeshFace* own = fx.AddInsideFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
  MeshFace* created = own->prev;
  HalfEdge* e = FirstInteriorHalfEdge(fx.mesh());
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->leftFace, created);
  // e runs from (0,1) to (1,0) with (1,1) on its left.
  ASSERT_EQ(Uv(e->origin->u, e->origin->v), Uv(0, 1));
  // Let both ends name the flipped edge, so that the flip must move them on.
  MeshVertex* a = e->origin;
  MeshVertex* b = Destination(e);
  a->anyEdge = e;
  b->anyEdge = e->twin;

  FlipEdge(e);
  EXPECT_EQ(a->anyEdge->origin, a);
  EXPECT_EQ(b->anyEdge->origin, b);
  MeshCheckResult check = fx.Check();
  ASSERT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.edges, 5u);
  EXPECT_EQ(check.faces, 3u);
  // Same records, new diagonal (0,0)-(1,1): e runs from D=(0,0) to C=(1,1).
  EXPECT_EQ(e->leftFace, created);
  EXPECT_EQ(Uv(e->origin->u, e->origin->v), Uv(0, 0));
  EXPECT_EQ(Uv(Destination(e)->u, Destination(e)->v), Uv(1, 1));
  EXPECT_EQ(FaceCorners(created), Sorted({{0, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(FaceCorners(own), Sorted({{1, 1}, {0, 0}, {1, 0}}));
  EXPECT_GT(testing::TwiceArea(FaceRing(created)), 0);
  EXPECT_GT(testing::TwiceArea(FaceRing(own)), 0);

  // Flipping again brings back the first diagonal, now from (1,0) to (0,1),
  // with the triangles D, C, A on e's left and C, D, B on its twin's.
  FlipEdge(e);
  check = fx.Check();
  ASSERT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(Uv(e->origin->u, e->origin->v), Uv(1, 0));
  EXPECT_EQ(FaceCorners(created), Sorted({{1, 0}, {0, 1}, {0, 0}}));
  EXPECT_EQ(FaceCorners(own), Sorted({{0, 1}, {1, 0}, {1, 1}}));
}

TEST(DelaunayFlipPass, SingleTriangleIsLeftAlone) {
  FaceFixture fx;
  MeshFace* face = fx.AddInsideFace({{0, 0}, {4, 0}, {1, 3}});
  const std::vector<Uv> ring = FaceRing(face);
  DelaunayFlipPass(fx.mesh(), &fx.tess()->memoryHooks);
  ASSERT_TRUE(fx.Check().ok);
  EXPECT_EQ(FaceRing(face), ring);
}

TEST(DelaunayFlipPass, CocircularSquareFlipsOnceToOtherDiagonal) {
  FaceFixture fx;
  MeshFace* own = fx.AddInsideFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
  MeshFace* created = own->prev;
  DelaunayFlipPass(fx.mesh(), &fx.tess()->memoryHooks);
  MeshCheckResult check = fx.Check();
  ASSERT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(FaceCorners(created), Sorted({{0, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(FaceCorners(own), Sorted({{1, 1}, {0, 0}, {1, 0}}));
  // The square's outer edges have no inside face beyond them: never marked.
  // The diagonal ends off the stack.
  int diagonalHalves = 0;
  for (MeshFace* f : {created, own}) {
    const HalfEdge* h = f->anyEdge;
    do {
      if (RightFace(h)->inside) {
        ++diagonalHalves;
        EXPECT_EQ(h->flipMark & 1, 0);
      } else {
        EXPECT_EQ(h->flipMark, 0);
      }
      h = h->leftNext;
    } while (h != f->anyEdge);
  }
  EXPECT_EQ(diagonalHalves, 2);
}

TEST(DelaunayFlipPass, DiagonalNextToOutsideFaceIsNeverFlipped) {
  // The square's diagonal would flip (in-circle 0), but with one of its two
  // triangles outside it is not an edge between inside faces.
  FaceFixture fx;
  MeshFace* own = fx.AddInsideFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
  MeshFace* created = own->prev;
  created->inside = 0;
  DelaunayFlipPass(fx.mesh(), &fx.tess()->memoryHooks);
  ASSERT_TRUE(fx.Check().ok);
  EXPECT_EQ(FaceCorners(created), Sorted({{1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(FaceCorners(own), Sorted({{1, 0}, {0, 1}, {0, 0}}));
}

// The diagonal of a triangulated quadrilateral, as its two corner locations
// in sorted order.
std::pair<Uv, Uv> InteriorDiagonal(Mesh* mesh) {
  for (MeshFace* f : InsideFaces(mesh)) {
    const HalfEdge* h = f->anyEdge;
    do {
      if (RightFace(h) != nullptr && RightFace(h)->inside) {
        Uv p(h->origin->u, h->origin->v), q(Destination(h)->u, Destination(h)->v);
        return p < q ? std::make_pair(p, q) : std::make_pair(q, p);
      }
      h = h->leftNext;
    } while (h != f->anyEdge);
  }
  return {};
}

TEST(DelaunayFlipPass, QuadrilateralEndsWithItsDelaunayDiagonal) {
  struct Case {
    const char* name;
    std::vector<Uv> corners;
    std::pair<Uv, Uv> monotone;  // diagonal after the monotone triangulation
    std::pair<Uv, Uv> delaunay;  // diagonal after the flip pass
  } cases[] = {
      // (0,0) lies clearly outside the circle through (4,-1), (5,0), (4,1):
      // one pop, no flip.
      {"kept", {{0, 0}, {4, -1}, {5, 0}, {4, 1}}, {{4, -1}, {4, 1}}, {{4, -1}, {4, 1}}},
      // (0,0) lies inside the circle through (2,-3), (4,0), (2,3) (centre
      // (0.75,0), radius 3.25): flipped to the other diagonal.
      {"flipped", {{0, 0}, {2, -3}, {4, 0}, {2, 3}}, {{2, -3}, {2, 3}}, {{0, 0}, {4, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FaceFixture fx;
    fx.AddInsideFace(k.corners);
    ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
    EXPECT_EQ(InteriorDiagonal(fx.mesh()), k.monotone);
    DelaunayFlipPass(fx.mesh(), &fx.tess()->memoryHooks);
    ASSERT_TRUE(fx.Check().ok);
    EXPECT_EQ(InteriorDiagonal(fx.mesh()), k.delaunay);
  }
}

// Sum of the absolute areas of the inside triangles (double), and whether any
// of them turns clockwise.
struct TriangleAreas {
  double absolute = 0;
  double signedSum = 0;
  int clockwise = 0;
};

TriangleAreas Areas(Mesh* mesh) {
  TriangleAreas areas;
  for (MeshFace* f : InsideFaces(mesh)) {
    const double twice = testing::TwiceArea(FaceRing(f));
    areas.absolute += std::fabs(twice) / 2;
    areas.signedSum += twice / 2;
    if (twice < 0) ++areas.clockwise;
  }
  return areas;
}

TEST(DelaunayFlipPass, NonConvexSliverQuadrilateralIsNotFlipped) {
  // Reflex at (1,3): the only diagonal is (1,1)-(1,3), and the other one
  // would run outside the face. Exactly, the far vertex (-180462,180468) lies
  // outside the circle through (1,3), (1,1), (4,0) (value -3.9e11), but the
  // single-precision terms of that thin triangle round to +1.3e14; a flip
  // would fold the two triangles over each other.
  const std::vector<Uv> corners = {{4, 0}, {1, 3}, {-180462, 180468}, {1, 1}};
  FaceFixture fx;
  fx.AddInsideFace(corners);
  ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
  const std::pair<Uv, Uv> diagonal = InteriorDiagonal(fx.mesh());
  ASSERT_EQ(diagonal, std::make_pair(Uv(1, 1), Uv(1, 3)));
  HalfEdge* e = FirstInteriorHalfEdge(fx.mesh());
  ASSERT_NE(e, nullptr);
  const float value = CircumcircleTest(e->origin, e->leftNext->origin, e->leftNext->leftNext->origin,
                                       e->twin->leftNext->leftNext->origin);
  ASSERT_FALSE(value < 0) << "the fixture no longer shows the rounding it is about";
  DelaunayFlipPass(fx.mesh(), &fx.tess()->memoryHooks);
  ASSERT_TRUE(fx.Check().ok);
  EXPECT_EQ(InteriorDiagonal(fx.mesh()), diagonal);
  const TriangleAreas areas = Areas(fx.mesh());
  EXPECT_EQ(areas.clockwise, 0);
  EXPECT_EQ(areas.absolute, testing::TwiceArea(corners) / 2);
}

// Corners of a regular n-gon of radius r, counter-clockwise, rounded to float:
// all of them (nearly) on one circle, so in-circle values sit at 0.
std::vector<Uv> RegularPolygon(int n, double r) {
  std::vector<Uv> corners;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    corners.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
  }
  return corners;
}

TEST(DelaunayFlipPass, CocircularPolygonsFinishWithValidTriangulation) {
  // Exactly cocircular corners (the square and the octagon on integer points)
  // and float-rounded regular polygons: every value at or near 0 flips, and
  // only the cap on pops ends the loop; the result stays a valid mesh of
  // n - 2 counter-clockwise triangles covering the polygon.
  std::vector<std::vector<Uv>> polygons = {
      {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
      {{5, 0}, {4, 3}, {3, 4}, {0, 5}, {-3, 4}, {-4, 3}, {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}},
  };
  for (int n : {6, 8, 17, 64, 256}) polygons.push_back(RegularPolygon(n, 1000));
  for (const std::vector<Uv>& corners : polygons) {
    SCOPED_TRACE(::testing::Message() << "n=" << corners.size());
    FaceFixture fx;
    fx.AddInsideFace(corners);
    ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
    DelaunayFlipPass(fx.mesh(), &fx.tess()->memoryHooks);
    MeshCheckResult check = fx.Check();
    ASSERT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(InsideFaces(fx.mesh()).size(), corners.size() - 2);
    const TriangleAreas areas = Areas(fx.mesh());
    EXPECT_EQ(areas.clockwise, 0);
    EXPECT_NEAR(areas.absolute, testing::TwiceArea(corners) / 2, 1e-9 * areas.absolute);
  }
}

// Half-edges between inside faces whose queued mark is still set.
int64_t MarkedInsideHalfEdges(Mesh* mesh) {
  int64_t marked = 0;
  for (MeshFace* f : InsideFaces(mesh)) {
    const HalfEdge* h = f->anyEdge;
    do {
      if ((h->flipMark & 1) != 0 && RightFace(h) != nullptr && RightFace(h)->inside) ++marked;
      h = h->leftNext;
    } while (h != f->anyEdge);
  }
  return marked;
}

TEST(DelaunayFlipPass, PushesWithoutRoomLeaveTheirEdgesMarkedAndUntested) {
  // A convex 600-gon on a parabola (exact float corners, no four on one
  // circle): its 597 diagonals do not fit in the work list's first array.
  std::vector<Uv> corners;
  for (int i = 0; i < 600; ++i) corners.emplace_back(static_cast<float>(i), static_cast<float>(i * i));
  struct Case {
    const char* name;
    bool failFirstArray;  // the pass's first allocation request fails
    bool failGrowth;      // the stack's array cannot grow
    bool ran;
    bool skips;
  } cases[] = {
      {"plenty of memory", false, false, true, false},
      // The first array cannot be had: nothing is marked, tested or flipped.
      {"no first array", true, false, false, false},
      // The first array holds 512 edges; every push beyond it is skipped.
      {"no room to grow", false, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FaceFixture fx;
    fx.AddInsideFace(corners);
    ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
    std::vector<std::vector<Uv>> monotone;
    for (MeshFace* f : InsideFaces(fx.mesh())) monotone.push_back(FaceRing(f));
    testing::HookCounters& counters = fx.counters();
    if (k.failFirstArray) counters.failAt = counters.requests + 1;
    counters.failReallocations = k.failGrowth;
    const FlipPassReport report = DelaunayFlipPass(fx.mesh(), &fx.tess()->memoryHooks);
    counters.failAt = -1;
    counters.failReallocations = false;
    EXPECT_EQ(report.ran, k.ran);
    MeshCheckResult check = fx.Check();
    ASSERT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(InsideFaces(fx.mesh()).size(), corners.size() - 2);
    const TriangleAreas areas = Areas(fx.mesh());
    EXPECT_EQ(areas.clockwise, 0);
    EXPECT_EQ(areas.absolute, testing::TwiceArea(corners) / 2);
    if (!k.ran) {
      std::vector<std::vector<Uv>> after;
      for (MeshFace* f : InsideFaces(fx.mesh())) after.push_back(FaceRing(f));
      EXPECT_EQ(after, monotone);
      EXPECT_EQ(MarkedInsideHalfEdges(fx.mesh()), 0);
      continue;
    }
    ASSERT_TRUE(report.stackEmpty);
    EXPECT_GT(report.flips, 0);
    EXPECT_EQ(report.skippedPushes > 0, k.skips) << report.skippedPushes;
    // A skipped edge keeps its marks on both halves and is never pushed or
    // tested later: once the stack has run empty, exactly those stay marked.
    EXPECT_EQ(MarkedInsideHalfEdges(fx.mesh()), 2 * report.skippedPushes);
    if (k.skips) {
      EXPECT_GE(report.skippedPushes, 597 - 512);
    }
  }
}

// Runs rings of (u, v) points through the exported functions.
RunResult RunExports(const std::vector<std::vector<Uv>>& rings) {
  std::vector<std::vector<float>> xy;
  for (const std::vector<Uv>& ring : rings) {
    std::vector<float>& out = xy.emplace_back();
    for (const Uv& p : ring) {
      out.push_back(p.first);
      out.push_back(p.second);
    }
  }
  return testing::RunThroughExports(xy);
}

TEST(DelaunayFlipPass, UnitSquareThroughExportsEndsWithDiagonalFromOrigin) {
  const RunResult r = RunExports({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.vertices.size(), 8u);
  ASSERT_EQ(r.elements.size(), 6u);
  // The two corners that both triangles use are the diagonal's ends.
  std::vector<Uv> shared;
  for (int i = 0; i < 3; ++i) {
    for (int j = 3; j < 6; ++j) {
      if (r.elements[i] == r.elements[j]) {
        shared.emplace_back(r.vertices[2 * r.elements[i]], r.vertices[2 * r.elements[i] + 1]);
      }
    }
  }
  EXPECT_EQ(Sorted(shared), Sorted({{0, 0}, {1, 1}}));
}

TEST(DelaunayFlipPass, CocircularPolygonsThroughExportsStayValid) {
  for (int n : {12, 100, 500}) {
    SCOPED_TRACE(::testing::Message() << "n=" << n);
    const std::vector<Uv> corners = RegularPolygon(n, 1);
    const RunResult r = RunExports({corners});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.elements.size(), 3u * (n - 2));
    double total = 0;
    for (std::size_t t = 0; t < r.elements.size(); t += 3) {
      std::vector<Uv> tri;
      for (int c = 0; c < 3; ++c) {
        const int32_t k = r.elements[t + c];
        ASSERT_GE(k, 0);
        ASSERT_LT(2 * static_cast<std::size_t>(k), r.vertices.size());
        tri.emplace_back(r.vertices[2 * k], r.vertices[2 * k + 1]);
      }
      const double twice = testing::TwiceArea(tri);
      EXPECT_GE(twice, 0);
      total += std::fabs(twice) / 2;
    }
    EXPECT_NEAR(total, testing::TwiceArea(corners) / 2, 1e-6);
  }
}

// Sum of the absolute triangle areas of an export result (double); every
// index must be in range.
double TotalArea(const RunResult& r) {
  double total = 0;
  const int32_t vertexCount = static_cast<int32_t>(r.vertices.size() / 2);
  for (std::size_t t = 0; t + 2 < r.elements.size(); t += 3) {
    std::vector<Uv> tri;
    for (int c = 0; c < 3; ++c) {
      const int32_t k = r.elements[t + c];
      EXPECT_GE(k, 0);
      EXPECT_LT(k, vertexCount);
      if (k < 0 || k >= vertexCount) return -1;
      tri.emplace_back(r.vertices[2 * k], r.vertices[2 * k + 1]);
    }
    total += std::fabs(testing::TwiceArea(tri)) / 2;
  }
  return total;
}

TEST(DelaunayFlipPass, NearlyCoincidentTrianglesKeepTheirSliverArea) {
  // Two copies of one triangle, one with a corner moved by 1e-28: the odd
  // winding leaves two slivers of area about 1e-28. Flipping their shared
  // edge (in-circle >= 0 by rounding, quadrilateral not convex) would give
  // two triangles of area 1.5 each.
  const RunResult r = testing::RunThroughExports(
      testing::RingsFromJson(testing::ReadFile(testing::EarcutDirectory() + "/infinite-loop-jhl.json")));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.elements.size(), 6u);
  EXPECT_NEAR(TotalArea(r), 0.0, 1e-20);
}

// The refinement's stack grows past its first 512 entries on a polygon with
// a few thousand inside edges. Grown through the reallocate hook or, without
// one, by a new array and a copy, it gives the same triangles; when it cannot
// grow, the pushes it has no room for are skipped and the pass still
// succeeds with as many triangles. Nothing leaks either way.
TEST(DelaunayFlipPass, StackGrowthAndSkippedPushes) {
  std::vector<float> xy;
  constexpr int n = 3000;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * std::numbers::pi * k / n;
    const double r = 100.0 + (k % 3 == 0 ? 7 : 0) + (k % 7);
    xy.push_back(static_cast<float>(r * std::cos(a)));
    xy.push_back(static_cast<float>(r * std::sin(a)));
  }
  enum class Growth { Reallocate, Copy, Refused };
  int64_t pops = 0;
  auto run = [&](Growth growth) {
    testing::HookCounters counters;
    MemoryHooks hooks = testing::CountingHooks(counters);
    if (growth == Growth::Copy) hooks.reallocate = nullptr;
    Tesselator* tess = CreateTesselatorWithHooks(hooks);
    EXPECT_NE(tess, nullptr);
    tess->flipToDelaunay = 1;
    InsertContour(tess, xy.data(), n);
    if (growth == Growth::Refused) {
      counters.failReallocations = true;  // the queue never grows here; the stack would
    }
    EXPECT_EQ(TesselateContours(tess), 1);
    EXPECT_TRUE(tess->lastFlipPass.ran);
    std::vector<int32_t> elements(tess->outputElements, tess->outputElements + 3 * tess->outputElementCount);
    const int32_t vertices = tess->outputVertexCount;
    pops = tess->lastFlipPass.pops;
    DestroyTesselator(tess);
    EXPECT_EQ(counters.Outstanding(), 0);
    EXPECT_EQ(counters.allocations, counters.releases);
    return std::make_pair(vertices, elements);
  };
  const auto grown = run(Growth::Reallocate);
  const int64_t grownPops = pops;
  ASSERT_EQ(grown.second.size(), static_cast<std::size_t>(3 * (n - 2)));
  EXPECT_EQ(run(Growth::Copy), grown);
  const auto refused = run(Growth::Refused);
  EXPECT_LT(pops, grownPops) << "edges without room on the stack are not tested";
  EXPECT_EQ(refused.first, grown.first);
  EXPECT_EQ(refused.second.size(), grown.second.size());
}

}  // namespace
}  // namespace orvanel
