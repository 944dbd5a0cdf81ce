// Monotone triangulation of single faces with known corners.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "face_fixture.h"
#include "triangulation/monotone.h"

namespace orvanel {
namespace {

using testing::FaceCorners;
using testing::FaceFixture;
using testing::FaceRing;
using testing::InsideFaces;
using testing::Sorted;
using testing::Uv;

TEST(MonotoneTriangulation, TriangleGetsNoDiagonalOnEitherChain) {
  // Middle vertex (in sweep order) on the lower chain, then on the upper one.
  const std::vector<std::vector<Uv>> triangles = {
      {{0, 0}, {1, -1}, {2, 0}},
      {{0, 0}, {2, 0}, {1, 1}},
  };
  for (const auto& corners : triangles) {
    FaceFixture fx;
    MeshFace* face = fx.AddInsideFace(corners);
    ASSERT_EQ(TriangulateMonotoneRegion(fx.mesh(), face), 1);
    MeshCheckResult check = fx.Check();
    ASSERT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.edges, 3u);
    EXPECT_EQ(check.faces, 2u);
    EXPECT_EQ(FaceCorners(face), Sorted(corners));
  }
}

TEST(MonotoneTriangulation, SquareGetsOneDiagonalAndNewFaceBeforeOwnRecord) {
  FaceFixture fx;
  MeshFace* face = fx.AddInsideFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  MeshFace* before = face->prev;
  ASSERT_EQ(TriangulateMonotoneRegion(fx.mesh(), face), 1);
  MeshCheckResult check = fx.Check();
  ASSERT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.edges, 5u);

  // The cut-off triangle takes a new record, just before the face's own.
  MeshFace* created = face->prev;
  ASSERT_NE(created, before);
  EXPECT_EQ(created->prev, before);
  EXPECT_TRUE(created->inside);
  EXPECT_EQ(FaceCorners(created), Sorted({{1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(FaceCorners(face), Sorted({{1, 0}, {0, 1}, {0, 0}}));
}

TEST(MonotoneTriangulation, CollinearRunCutsOffZeroAreaTriangle) {
  // The last three corners lie on one line: EdgeSide is exactly 0 there, and
  // a 0 adds the diagonal from (5,-2) to (3,0).
  FaceFixture fx;
  MeshFace* face = fx.AddInsideFace({{0, 5}, {3, 0}, {4, -1}, {5, -2}});
  ASSERT_EQ(TriangulateMonotoneRegion(fx.mesh(), face), 1);
  MeshCheckResult check = fx.Check();
  ASSERT_TRUE(check.ok) << check.problem;
  MeshFace* created = face->prev;
  ASSERT_TRUE(created->inside);
  EXPECT_EQ(FaceCorners(created), Sorted({{3, 0}, {4, -1}, {5, -2}}));
  EXPECT_EQ(testing::TwiceArea(FaceRing(created)), 0.0);
  EXPECT_EQ(FaceCorners(face), Sorted({{0, 5}, {3, 0}, {5, -2}}));
}

// Corners of a convex k-gon in counter-clockwise order, no three on a line:
// points on an ellipse at uneven angles, rounded to float.
std::vector<Uv> ConvexPolygon(int k, float phase) {
  std::vector<Uv> corners;
  for (int i = 0; i < k; ++i) {
    const double a = phase + 2 * std::numbers::pi * (i + 0.3 * std::sin(i * 1.7) / k * 2) / k;
    corners.emplace_back(static_cast<float>(100 * std::cos(a)), static_cast<float>(37 * std::sin(a)));
  }
  return corners;
}

TEST(MonotoneTriangulation, ConvexPolygonsGetKMinusThreeDiagonals) {
  for (int k : {4, 5, 6, 7, 12, 33, 100}) {
    for (float phase : {0.0f, 0.4f, 1.9f, 3.0f}) {
      SCOPED_TRACE(::testing::Message() << "k=" << k << " phase=" << phase);
      FaceFixture fx;
      const std::vector<Uv> corners = ConvexPolygon(k, phase);
      MeshFace* face = fx.AddInsideFace(corners);
      ASSERT_EQ(TriangulateMonotoneRegion(fx.mesh(), face), 1);
      MeshCheckResult check = fx.Check();
      ASSERT_TRUE(check.ok) << check.problem;
      EXPECT_EQ(check.edges, static_cast<std::size_t>(k + (k - 3)));
      const std::vector<MeshFace*> inside = InsideFaces(fx.mesh());
      ASSERT_EQ(inside.size(), static_cast<std::size_t>(k - 2));
      double total = 0;
      for (MeshFace* f : inside) {
        const std::vector<Uv> ring = FaceRing(f);
        ASSERT_EQ(ring.size(), 3u);
        const double twice = testing::TwiceArea(ring);
        EXPECT_GT(twice, 0);
        total += twice;
      }
      EXPECT_NEAR(total, testing::TwiceArea(corners), 1e-9 * std::fabs(total));
    }
  }
}

TEST(MonotoneTriangulation, InteriorSkipsOutsideFacesAndTriangulatesInsideOnes) {
  FaceFixture fx;
  MeshFace* square = fx.AddInsideFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  MeshFace* pentagon = fx.AddInsideFace({{10, 0}, {12, 0}, {13, 1}, {11, 2}, {9, 1}});
  pentagon->inside = 0;
  const MeshCheckResult before = fx.Check();
  ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
  MeshCheckResult after = fx.Check();
  ASSERT_TRUE(after.ok) << after.problem;
  EXPECT_EQ(after.edges, before.edges + 1);  // only the square's diagonal
  EXPECT_EQ(FaceRing(pentagon).size(), 5u);
  EXPECT_EQ(FaceRing(square).size(), 3u);

  // With no inside face nothing changes at all.
  FaceFixture none;
  MeshFace* f = none.AddInsideFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  f->inside = 0;
  ASSERT_EQ(TriangulateInterior(none.mesh()), 1);
  EXPECT_EQ(none.Check().edges, 4u);
}

TEST(MonotoneTriangulation, FailedDiagonalReportsZero) {
  // A face of many corners needs more face records than one block holds, so
  // failing every allocation from now on makes ConnectEdges fail part-way.
  FaceFixture fx;
  MeshFace* face = fx.AddInsideFace(ConvexPolygon(600, 0.2f));
  fx.counters().failAt = fx.counters().requests + 1;
  fx.counters().failAllAfter = true;
  EXPECT_EQ(TriangulateInterior(fx.mesh()), 0);
  (void)face;
}

}  // namespace
}  // namespace orvanel
