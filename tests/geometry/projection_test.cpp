#include "geometry/projection.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/tesselator.h"
#include "geometry/geometry_test_util.h"
#include "mesh/contour_input.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

using testing::Bits;
using Point = std::array<float, 2>;
using Axis = std::array<float, 3>;

// A tessellator on counting hooks, freed at the end of the test; every block
// taken through the hooks must have gone back by then.
class ProjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tess_ = CreateTesselatorWithHooks(testing::CountingHooks(counters_));
    ASSERT_NE(tess_, nullptr);
  }
  void TearDown() override {
    DestroyTesselator(tess_);
    EXPECT_EQ(counters_.Outstanding(), 0);
  }
  void AddContours(const std::vector<std::vector<Point>>& contours) {
    for (const std::vector<Point>& c : contours) {
      InsertContour(tess_, c.data()->data(), static_cast<int32_t>(c.size()));
      ASSERT_EQ(tess_->allocationFailed, 0);
    }
  }

  testing::HookCounters counters_;
  Tesselator* tess_ = nullptr;
};

void ExpectBits(const float* actual, const float* expected, int n, const char* what) {
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(Bits(actual[k]), Bits(expected[k])) << what << "[" << k << "] = " << actual[k] << ", expected "
                                                  << expected[k];
  }
}

struct ProjectionCase {
  const char* what;
  std::vector<std::vector<Point>> contours;
  std::vector<std::vector<Point>> uv;  // expected (u, v) of each input point, bit for bit
  Axis uAxis, vAxis;                   // bit for bit: the signs of the zeros matter
  Point boundsMin, boundsMax;
};

TEST_F(ProjectionTest, Table) {
  const float z = -0.0f;
  const std::vector<ProjectionCase> cases = {
      {"counter-clockwise triangle: normal (0, 0, 1), nothing negated",
       {{{0, 0}, {1, 0}, {0, 1}}},
       {{{0, 0}, {1, 0}, {0, 1}}},
       {1, 0, 0},
       {z, 1, 0},
       {0, 0},
       {1, 1}},
      {"clockwise triangle: area -1, v and vAxis negated",
       {{{0, 0}, {0, 1}, {1, 0}}},
       {{{0, z}, {0, -1}, {1, z}}},
       {1, 0, 0},
       {0, -1, z},
       {0, -1},
       {1, z}},  // -0 > -1 replaces the first vertex's -1; the later -0 is not greater
      {"points on the x axis: normal (0, 1, 0), u = 0, v = x",
       {{{0, 0}, {1, 0}, {2, 0}}},
       {{{0, 0}, {0, 1}, {0, 2}}},
       {0, 0, 1},
       {1, 0, z},
       {0, 0},
       {0, 2}},
      {"points on the y axis: normal (1, 0, 0), u = y, v = 0",
       {{{0, 0}, {0, 1}, {0, 2}}},
       {{{0, 0}, {1, 0}, {2, 0}}},
       {0, 1, 0},
       {0, z, 1},
       {0, 0},
       {2, 0}},
      {"one position: normal (0, 0, 1), u = x, v = y",
       {{{3, 4}, {3, 4}, {3, 4}}},
       {{{3, 4}, {3, 4}, {3, 4}}},
       {1, 0, 0},
       {z, 1, 0},
       {3, 4},
       {3, 4}},
      // Normal (0, 0, 16): v = y first; the big clockwise loop (-32) outweighs
      // the small counter-clockwise one (+8), so v is negated.
      {"two contours, the clockwise one larger",
       {{{-2, -2}, {-2, 2}, {2, 2}, {2, -2}}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
       {{{-2, 2}, {-2, -2}, {2, -2}, {2, 2}}, {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}},
       {1, 0, 0},
       {0, -1, z},
       {-2, -2},
       {2, 2}},
      // Normal (0, 0, -16): v = -y first, which makes the big counter-clockwise
      // loop clockwise; the sum is negative and v goes back to y, so every
      // zero of vAxis ends negative.
      {"two contours, the counter-clockwise one larger, normal pointing down",
       {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}},
       {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}},
       {1, 0, 0},
       {z, 1, z},
       {-2, -2},
       {2, 2}},
  };
  for (const ProjectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetForNewUser(tess_);
    AddContours(c.contours);
    ASSERT_TRUE(ProjectUsableContours(tess_));
    ExpectBits(tess_->uAxis, c.uAxis.data(), 3, "uAxis");
    ExpectBits(tess_->vAxis, c.vAxis.data(), 3, "vAxis");
    ExpectBits(tess_->boundsMin, c.boundsMin.data(), 2, "boundsMin");
    ExpectBits(tess_->boundsMax, c.boundsMax.data(), 2, "boundsMax");
    // Every vertex is matched to its input point by position.
    int visited = 0;
    const MeshVertex* head = &tess_->mesh->vertexHead;
    for (const MeshVertex* v = head->next; v != head; v = v->next, ++visited) {
      bool found = false;
      for (std::size_t ci = 0; ci < c.contours.size() && !found; ++ci) {
        for (std::size_t pi = 0; pi < c.contours[ci].size() && !found; ++pi) {
          if (v->position[0] != c.contours[ci][pi][0] || v->position[1] != c.contours[ci][pi][1]) continue;
          found = true;
          const Point& want = c.uv[ci][pi];
          EXPECT_EQ(Bits(v->u), Bits(want[0])) << "u of (" << v->position[0] << ", " << v->position[1] << ") = " << v->u;
          EXPECT_EQ(Bits(v->v), Bits(want[1])) << "v of (" << v->position[0] << ", " << v->position[1] << ") = " << v->v;
        }
      }
      EXPECT_TRUE(found) << "vertex at (" << v->position[0] << ", " << v->position[1] << ") is no input point";
    }
    std::size_t points = 0;
    for (const std::vector<Point>& contour : c.contours) points += contour.size();
    EXPECT_EQ(static_cast<std::size_t>(visited), points);
  }
}

// A contour of zero points leaves a mesh without vertices: the axes come from
// the default normal (0, 0, 1) and the bounds keep what the last pass wrote.
TEST_F(ProjectionTest, EmptyMeshKeepsPreviousBounds) {
  AddContours({{{2, 3}, {5, 3}, {2, 7}}});
  ASSERT_TRUE(ProjectUsableContours(tess_));
  const float min[2] = {2, 3};
  const float max[2] = {5, 7};
  ExpectBits(tess_->boundsMin, min, 2, "boundsMin after the triangle");
  ExpectBits(tess_->boundsMax, max, 2, "boundsMax after the triangle");

  ResetForNewUser(tess_);
  InsertContour(tess_, nullptr, 0);
  ASSERT_NE(tess_->mesh, nullptr);
  ASSERT_EQ(tess_->mesh->vertexHead.next, &tess_->mesh->vertexHead);
  for (int k = 0; k < 3; ++k) tess_->uAxis[k] = tess_->vAxis[k] = 9;  // must be overwritten
  ASSERT_TRUE(ProjectUsableContours(tess_));
  const float uAxis[3] = {1, 0, 0};
  const float vAxis[3] = {-0.0f, 1, 0};
  ExpectBits(tess_->uAxis, uAxis, 3, "uAxis");
  ExpectBits(tess_->vAxis, vAxis, 3, "vAxis");
  ExpectBits(tess_->boundsMin, min, 2, "boundsMin kept");
  ExpectBits(tess_->boundsMax, max, 2, "boundsMax kept");
}

}  // namespace
}  // namespace orvanel

namespace orvanel {
namespace {

// What the pass projects always lies in z = +0, where the projection takes
// its shortcuts; they must give the bits of the general computation, which
// runs when a z is -0 (and, for inputs without a -0 in x or y, gives the
// same bits: a -0 term only matters next to another zero).
TEST(ProjectionShortcuts, FlatInputGivesTheGeneralBits) {
  const std::vector<std::vector<std::vector<Point>>> inputs = {
      {{{0, 0}, {4, 0}, {4, 1}, {0, 1}}},                                  // counter-clockwise, wide
      {{{0, 0}, {0, 1}, {4, 1}, {4, 0}}},                                  // clockwise: v turned over
      {{{1, 0}, {2, 7}, {1.5f, 9}, {0, 3}}},                               // tall
      {{{3, 3}, {1e-30f, -2}, {-5e17f, 1}}, {{0, 0}, {1, 1}, {2, -1}}},   // two contours, wide spans
      {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}},                                  // on one line
      {{{2, 5}}},                                                          // one point
      {{{1, 1}, {1, 1}, {1, 1}}},                                          // one place
  };
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    SCOPED_TRACE(::testing::Message() << "input " << c);
    Tesselator* flat = CreateTesselator();
    Tesselator* general = CreateTesselator();
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(general, nullptr);
    for (const std::vector<Point>& contour : inputs[c]) {
      InsertContour(flat, contour.data()->data(), static_cast<int32_t>(contour.size()));
      InsertContour(general, contour.data()->data(), static_cast<int32_t>(contour.size()));
    }
    MeshVertex* head = &general->mesh->vertexHead;
    for (MeshVertex* v = head->next; v != head; v = v->next) v->position[2] = -0.0f;
    ASSERT_TRUE(ProjectUsableContours(flat));
    ASSERT_TRUE(ProjectUsableContours(general));
    ExpectBits(flat->uAxis, general->uAxis, 3, "uAxis");
    ExpectBits(flat->vAxis, general->vAxis, 3, "vAxis");
    ExpectBits(flat->boundsMin, general->boundsMin, 2, "boundsMin");
    ExpectBits(flat->boundsMax, general->boundsMax, 2, "boundsMax");
    MeshVertex* f = flat->mesh->vertexHead.next;
    for (MeshVertex* g = head->next; g != head; g = g->next, f = f->next) {
      EXPECT_EQ(Bits(f->u), Bits(g->u));
      EXPECT_EQ(Bits(f->v), Bits(g->v));
    }
    DestroyTesselator(flat);
    DestroyTesselator(general);
  }
}

}  // namespace
}  // namespace orvanel
