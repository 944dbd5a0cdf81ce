// Contour input: the loop each contour becomes (list order, faces, windings,
// positions copied bit for bit), and what an allocation failure at any point
// of it leaves behind.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tesselator.h"
#include "mesh/contour_input.h"
#include "mesh/mesh.h"
#include "mesh_walk.h"
#include "support/mesh_check.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

using meshtest::EdgeList;
using meshtest::FaceList;
using meshtest::FaceRing;
using meshtest::OriginRing;
using meshtest::VertexList;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// A tessellator on counting hooks; checks on destruction that every
// allocation was released.
class ContourInput : public ::testing::Test {
 protected:
  void SetUp() override { Make(0); }

  void Make(int32_t meshItemsPerBlock) {
    if (tess_ != nullptr) DestroyTesselator(tess_);
    MemoryHooks hooks = testing::CountingHooks(counters_);
    hooks.edgeItemsPerBlock = meshItemsPerBlock;
    hooks.vertexItemsPerBlock = meshItemsPerBlock;
    hooks.faceItemsPerBlock = meshItemsPerBlock;
    tess_ = CreateTesselatorWithHooks(hooks);
    ASSERT_NE(tess_, nullptr);
  }

  void TearDown() override {
    if (tess_ != nullptr) DestroyTesselator(tess_);
    EXPECT_EQ(counters_.Outstanding(), 0) << "every allocation must be released";
    EXPECT_EQ(counters_.allocations, counters_.releases);
  }

  testing::HookCounters counters_;
  Tesselator* tess_ = nullptr;
};

// Checks that the records added to the mesh since `before` are exactly the
// loop of the k points: vertices P1..Pk-1, P0 at the end of the vertex list,
// the right face then the left face at the end of the face list, k new edge
// pairs, +1 along the contour and -1 on the twins, positions bit for bit.
void ExpectLoop(Mesh* mesh, const meshtest::MeshLists& before, const std::vector<float>& xy) {
  const std::size_t k = xy.size() / 2;
  const auto vertices = VertexList(mesh);
  const auto faces = FaceList(mesh);
  const auto edges = EdgeList(mesh);
  ASSERT_EQ(vertices.size(), before.vertices.size() + k);
  ASSERT_EQ(faces.size(), before.faces.size() + 2);
  ASSERT_EQ(edges.size(), before.edges.size() + k);
  for (std::size_t i = 0; i < before.vertices.size(); ++i) EXPECT_EQ(vertices[i], before.vertices[i]);
  for (std::size_t i = 0; i < before.faces.size(); ++i) EXPECT_EQ(faces[i], before.faces[i]);
  for (std::size_t i = 0; i < before.edges.size(); ++i) EXPECT_EQ(edges[i], before.edges[i]);

  // vertexOf[i]: the vertex of point i, from the list order P1, ..., Pk-1, P0.
  std::vector<MeshVertex*> vertexOf(k);
  for (std::size_t j = 0; j < k; ++j) vertexOf[(j + 1) % k] = vertices[before.vertices.size() + j];
  for (std::size_t i = 0; i < k; ++i) {
    const MeshVertex* v = vertexOf[i];
    EXPECT_EQ(Bits(v->position[0]), Bits(xy[2 * i])) << "x of point " << i;
    EXPECT_EQ(Bits(v->position[1]), Bits(xy[2 * i + 1])) << "y of point " << i;
    EXPECT_EQ(Bits(v->position[2]), 0u) << "z of point " << i << " is +0";
  }
  MeshFace* right = faces[before.faces.size()];
  MeshFace* left = faces[before.faces.size() + 1];

  // The +1 half-edge leaving P0.
  HalfEdge* forward = nullptr;
  for (HalfEdge* h : OriginRing(vertexOf[0]->anyEdge)) {
    if (h->winding == 1) forward = h;
  }
  ASSERT_NE(forward, nullptr) << "no +1 half-edge leaves P0";
  EXPECT_EQ(FaceRing(forward).size(), k);
  EXPECT_EQ(FaceRing(forward->twin).size(), k);
  HalfEdge* h = forward;
  for (std::size_t i = 0; i < k; ++i) {
    EXPECT_EQ(h->origin, vertexOf[i]) << "edge " << i;
    EXPECT_EQ(Destination(h), vertexOf[(i + 1) % k]) << "edge " << i;
    EXPECT_EQ(h->winding, 1) << "edge " << i;
    EXPECT_EQ(h->twin->winding, -1) << "edge " << i;
    EXPECT_EQ(h->leftFace, left) << "edge " << i;
    EXPECT_EQ(h->twin->leftFace, right) << "edge " << i;
    EXPECT_EQ(h->region, nullptr);
    EXPECT_EQ(h->flipMark, 0);
    h = h->leftNext;
  }
  EXPECT_EQ(h, forward);
  EXPECT_FALSE(left->inside);
  EXPECT_FALSE(right->inside);
}

TEST_F(ContourInput, LoopsOfEveryLength) {
  struct Case {
    const char* name;
    std::vector<float> xy;
  };
  const Case cases[] = {
      {"one point", {3, 4}},
      {"two points", {0, 0, 5, 1}},
      {"triangle", {0, 0, 1, 0, 0, 1}},
      {"square counter-clockwise", {0, 0, 1, 0, 1, 1, 0, 1}},
      {"square clockwise", {0, 0, 0, 1, 1, 1, 1, 0}},
      {"seven points with repeats", {0, 0, 0, 0, 2, 0, 2, 0, 2, 2, 1, 3, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(0);
    InsertContour(tess_, nullptr, 0);  // creates the empty mesh
    ASSERT_NE(tess_->mesh, nullptr);
    const auto before = meshtest::MeshLists::Of(tess_->mesh);
    InsertContour(tess_, c.xy.data(), static_cast<int32_t>(c.xy.size() / 2));
    EXPECT_EQ(tess_->allocationFailed, 0);
    ASSERT_NE(tess_->mesh, nullptr);
    EXPECT_MESH_OK(tess_->mesh);
    ExpectLoop(tess_->mesh, before, c.xy);
  }
}

// The +1 half-edges follow the input order, so a clockwise and a
// counter-clockwise square differ in the direction of their +1 half-edges.
TEST_F(ContourInput, WindingFollowsInputOrder) {
  const float ccw[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const float cw[] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (const float* xy : {ccw, cw}) {
    Make(0);
    InsertContour(tess_, xy, 4);
    ASSERT_NE(tess_->mesh, nullptr);
    MeshVertex* p0 = tess_->mesh->vertexHead.prev;  // P0 stands last
    HalfEdge* forward = nullptr;
    for (HalfEdge* h : OriginRing(p0->anyEdge)) {
      if (h->winding == 1) forward = h;
    }
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(Destination(forward)->position[0], xy[2]);
    EXPECT_EQ(Destination(forward)->position[1], xy[3]);
  }
}

TEST_F(ContourInput, CountZeroOrNegativeMakesEmptyMeshOnly) {
  const float xy[] = {0, 0, 1, 0, 1, 1};
  for (int32_t count : {0, -1, -3, INT32_MIN}) {
    SCOPED_TRACE(count);
    Make(0);
    InsertContour(tess_, xy, count);
    EXPECT_EQ(tess_->allocationFailed, 0);
    ASSERT_NE(tess_->mesh, nullptr);
    EXPECT_TRUE(VertexList(tess_->mesh).empty());
    EXPECT_TRUE(FaceList(tess_->mesh).empty());
    EXPECT_TRUE(EdgeList(tess_->mesh).empty());
    EXPECT_MESH_OK(tess_->mesh);

    // On a mesh that holds a contour, such a call changes nothing.
    InsertContour(tess_, xy, 3);
    const auto before = meshtest::MeshLists::Of(tess_->mesh);
    InsertContour(tess_, xy, count);
    const auto after = meshtest::MeshLists::Of(tess_->mesh);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_EQ(after.faces, before.faces);
    EXPECT_EQ(after.edges, before.edges);
  }
}

// A null point array with a positive count is a host error; it adds nothing
// instead of reading through the null pointer, like a count of 0.
TEST_F(ContourInput, NullPointsAddNothing) {
  Make(0);
  InsertContour(tess_, nullptr, 5);
  EXPECT_EQ(tess_->allocationFailed, 0);
  ASSERT_NE(tess_->mesh, nullptr);
  EXPECT_TRUE(VertexList(tess_->mesh).empty());
  EXPECT_TRUE(EdgeList(tess_->mesh).empty());
  EXPECT_MESH_OK(tess_->mesh);
}

// Coordinates are stored as given: NaN payloads and signs, -0, infinities,
// subnormals and extremes survive unchanged.
TEST_F(ContourInput, PositionsCopiedBitForBit) {
  const uint32_t patterns[] = {
      0x7fc12345u,  // quiet NaN with a payload
      0xffb00001u,  // negative signalling NaN with a payload
      0x80000000u,  // -0
      0x7f800000u,  // +infinity
      0xff800000u,  // -infinity
      0x00000001u,  // smallest subnormal
      0x80000001u,  // negative subnormal
      0x7f7fffffu,  // largest finite
      0x3f800001u,  // 1 + one ulp
      0x00000000u,  // +0
  };
  std::vector<float> xy;
  for (uint32_t x : patterns) {
    for (uint32_t y : {0x80000000u, 0x7fc00001u}) {
      xy.push_back(FromBits(x));
      xy.push_back(FromBits(y));
    }
  }
  InsertContour(tess_, nullptr, 0);
  const auto before = meshtest::MeshLists::Of(tess_->mesh);
  InsertContour(tess_, xy.data(), static_cast<int32_t>(xy.size() / 2));
  ASSERT_NE(tess_->mesh, nullptr);
  EXPECT_MESH_OK(tess_->mesh);
  ExpectLoop(tess_->mesh, before, xy);
}

// Each contour appends its own loop after the earlier ones; the same points
// twice give two separate, coincident loops.
TEST_F(ContourInput, ContoursAppendSeparateLoops) {
  const std::vector<float> square{0, 0, 1, 0, 1, 1, 0, 1};
  const std::vector<float> triangle{5, 5, 6, 5, 5, 6};
  InsertContour(tess_, nullptr, 0);
  std::vector<const std::vector<float>*> order{&square, &triangle, &square};
  for (const auto* xy : order) {
    const auto before = meshtest::MeshLists::Of(tess_->mesh);
    InsertContour(tess_, xy->data(), static_cast<int32_t>(xy->size() / 2));
    ASSERT_NE(tess_->mesh, nullptr);
    EXPECT_MESH_OK(tess_->mesh);
    ExpectLoop(tess_->mesh, before, *xy);
  }
  EXPECT_EQ(VertexList(tess_->mesh).size(), 11u);
  EXPECT_EQ(FaceList(tess_->mesh).size(), 6u);
}

// An allocation failure at any allocation of a contour: no crash, no leak,
// allocationFailed set, and the possibly broken mesh gone, so that nothing
// later walks it. The next contour starts a fresh mesh; every later pass
// still fails because the flag is sticky.
TEST(ContourInputFailure, FailureAtEveryAllocation) {
  struct Case {
    int32_t itemsPerBlock;  // mesh pool setting; 16 makes the pools grow often
    int points;
    bool earlierContour;  // a contour already in the mesh
  };
  const Case cases[] = {
      {0, 1, false}, {0, 4, false}, {16, 1, false}, {16, 2, false}, {16, 5, false},
      {16, 40, false}, {16, 40, true}, {16, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.points << " points, items per block " << c.itemsPerBlock
                                      << (c.earlierContour ? ", after another contour" : ""));
    std::vector<float> xy;
    for (int i = 0; i < c.points; ++i) {
      xy.push_back(static_cast<float>(i % 7));
      xy.push_back(static_cast<float>((i * 3) % 5));
    }
    const float earlier[] = {10, 10, 11, 10, 11, 11, 10, 11, 10.5f, 12, 9, 13, 9, 12};

    auto makeTesselator = [&](testing::HookCounters& counters) {
      MemoryHooks hooks = testing::CountingHooks(counters);
      hooks.edgeItemsPerBlock = hooks.vertexItemsPerBlock = hooks.faceItemsPerBlock = c.itemsPerBlock;
      Tesselator* tess = CreateTesselatorWithHooks(hooks);
      if (tess != nullptr && c.earlierContour) InsertContour(tess, earlier, 7);
      return tess;
    };

    // How many allocations the contour makes.
    int64_t allocationsOfContour = 0;
    {
      testing::HookCounters counters;
      Tesselator* tess = makeTesselator(counters);
      ASSERT_NE(tess, nullptr);
      const int64_t start = counters.requests;
      InsertContour(tess, xy.data(), c.points);
      allocationsOfContour = counters.requests - start;
      EXPECT_EQ(tess->allocationFailed, 0);
      DestroyTesselator(tess);
      EXPECT_EQ(counters.Outstanding(), 0);
    }
    ASSERT_GT(allocationsOfContour, 0);

    for (int64_t k = 1; k <= allocationsOfContour; ++k) {
      SCOPED_TRACE(::testing::Message() << "failing allocation " << k << " of " << allocationsOfContour);
      testing::HookCounters counters;
      Tesselator* tess = makeTesselator(counters);
      ASSERT_NE(tess, nullptr);
      counters.failAt = counters.requests + k;
      InsertContour(tess, xy.data(), c.points);
      counters.failAt = -1;
      EXPECT_EQ(tess->allocationFailed, 1);
      EXPECT_EQ(tess->mesh, nullptr) << "a mesh that may be broken must not stay attached";

      // A later contour builds a fresh, consistent mesh of its own.
      const float triangle[] = {0, 0, 1, 0, 0, 1};
      InsertContour(tess, triangle, 3);
      ASSERT_NE(tess->mesh, nullptr);
      EXPECT_MESH_OK(tess->mesh);
      EXPECT_EQ(VertexList(tess->mesh).size(), 3u);
      EXPECT_EQ(tess->allocationFailed, 1) << "the flag is sticky";
      EXPECT_EQ(TesselateContours(tess), 0);
      EXPECT_EQ(tess->mesh, nullptr);

      DestroyTesselator(tess);
      EXPECT_EQ(counters.Outstanding(), 0);
    }
  }
}

}  // namespace
}  // namespace orvanel
