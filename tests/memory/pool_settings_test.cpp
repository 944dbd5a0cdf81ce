// The pool settings a tessellator holds: defaults for 0, clamping by the
// pools' creators, and clamped values that persist in the tessellator's hooks.
#include <gtest/gtest.h>

#include <climits>

#include "engine/tesselator.h"
#include "memory/memory_hooks.h"
#include "mesh/contour_input.h"
#include "mesh/mesh.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

using testing::CountingHooks;
using testing::HookCounters;

TEST(PoolSettings, DefaultHooksHaveNoSettings) {
  EXPECT_NE(DefaultMemoryHooks.allocate, nullptr);
  EXPECT_NE(DefaultMemoryHooks.reallocate, nullptr);
  EXPECT_NE(DefaultMemoryHooks.release, nullptr);
  EXPECT_EQ(DefaultMemoryHooks.userData, nullptr);
  EXPECT_EQ(DefaultMemoryHooks.edgeItemsPerBlock, 0);
  EXPECT_EQ(DefaultMemoryHooks.vertexItemsPerBlock, 0);
  EXPECT_EQ(DefaultMemoryHooks.faceItemsPerBlock, 0);
  EXPECT_EQ(DefaultMemoryHooks.dictItemsPerBlock, 0);
  EXPECT_EQ(DefaultMemoryHooks.regionItemsPerBlock, 0);
  EXPECT_EQ(DefaultMemoryHooks.spareQueueSlots, 0);

  // A request of 0 bytes still yields distinct usable blocks.
  void* a = DefaultMemoryHooks.allocate(nullptr, 0);
  void* b = DefaultMemoryHooks.allocate(nullptr, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  DefaultMemoryHooks.release(nullptr, a);
  DefaultMemoryHooks.release(nullptr, b);
}

TEST(PoolSettings, TesselatorDefaults) {
  Tesselator* tess = CreateTesselator();
  ASSERT_NE(tess, nullptr);
  const MemoryHooks& h = tess->memoryHooks;
  EXPECT_EQ(h.allocate, DefaultMemoryHooks.allocate);
  EXPECT_EQ(h.reallocate, DefaultMemoryHooks.reallocate);
  EXPECT_EQ(h.release, DefaultMemoryHooks.release);
  EXPECT_EQ(h.userData, nullptr);
  EXPECT_EQ(h.edgeItemsPerBlock, 512);
  EXPECT_EQ(h.vertexItemsPerBlock, 512);
  EXPECT_EQ(h.faceItemsPerBlock, 256);
  EXPECT_EQ(h.dictItemsPerBlock, 256);
  EXPECT_EQ(h.regionItemsPerBlock, 256);
  EXPECT_EQ(h.spareQueueSlots, 0);
  ASSERT_NE(tess->sweepRegionPool, nullptr);
  EXPECT_EQ(tess->sweepRegionPool->itemsPerBlock, 256);
  EXPECT_EQ(tess->sweepRegionPool->hooks, &tess->memoryHooks);
  EXPECT_EQ(tess->flipToDelaunay, 0);
  DestroyTesselator(tess);
}

// Settings given to a tessellator: 0 takes the default, the region setting is
// clamped at creation, the three mesh settings when the first mesh is made,
// and the clamped values stay in the tessellator's hooks afterwards.
TEST(PoolSettings, ClampedValuesPersistInTesselatorHooks) {
  struct Case {
    int32_t edge, vertex, face, region;        // given
    int32_t edgeOut, vertexOut, faceOut, regionOut;  // held after CreateMesh
  };
  const Case cases[] = {
      {0, 0, 0, 0, 512, 512, 256, 256},
      {15, 16, 4096, 4097, 16, 16, 4096, 4096},
      {4097, -1, INT32_MAX, -1, 4096, 16, 4096, 16},
      {1, 100, INT32_MIN, 17, 16, 100, 16, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "settings " << c.edge << " " << c.vertex << " " << c.face << " " << c.region);
    HookCounters counters;
    MemoryHooks given = CountingHooks(counters);
    given.edgeItemsPerBlock = c.edge;
    given.vertexItemsPerBlock = c.vertex;
    given.faceItemsPerBlock = c.face;
    given.dictItemsPerBlock = -7;  // untouched until a sweep opens its dictionary
    given.regionItemsPerBlock = c.region;
    given.spareQueueSlots = 3;
    Tesselator* tess = CreateTesselatorWithHooks(given);
    ASSERT_NE(tess, nullptr);
    MemoryHooks& h = tess->memoryHooks;
    EXPECT_EQ(h.regionItemsPerBlock, c.regionOut);
    EXPECT_EQ(tess->sweepRegionPool->itemsPerBlock, c.regionOut);
    EXPECT_EQ(h.spareQueueSlots, 3);
    EXPECT_EQ(h.dictItemsPerBlock, -7);
    EXPECT_EQ(h.userData, &counters);

    const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
    InsertContour(tess, square, 4);
    ASSERT_NE(tess->mesh, nullptr);
    EXPECT_EQ(h.edgeItemsPerBlock, c.edgeOut);
    EXPECT_EQ(h.vertexItemsPerBlock, c.vertexOut);
    EXPECT_EQ(h.faceItemsPerBlock, c.faceOut);
    EXPECT_EQ(tess->mesh->edgePool->itemsPerBlock, c.edgeOut);
    EXPECT_EQ(tess->mesh->vertexPool->itemsPerBlock, c.vertexOut);
    EXPECT_EQ(tess->mesh->facePool->itemsPerBlock, c.faceOut);
    EXPECT_EQ(h.dictItemsPerBlock, -7);
    EXPECT_EQ(h.spareQueueSlots, 3);

    // The clamped values outlive the mesh and serve the next one.
    DestroyMesh(&tess->memoryHooks, tess->mesh);
    tess->mesh = nullptr;
    EXPECT_EQ(h.edgeItemsPerBlock, c.edgeOut);
    EXPECT_EQ(h.vertexItemsPerBlock, c.vertexOut);
    EXPECT_EQ(h.faceItemsPerBlock, c.faceOut);
    EXPECT_EQ(h.regionItemsPerBlock, c.regionOut);

    DestroyTesselator(tess);
    EXPECT_EQ(counters.Outstanding(), 0);
  }
}

// CreateMesh on bare hooks clamps 0 too (the tessellator's defaults are not
// applied there).
TEST(PoolSettings, CreateMeshClampsBareSettings) {
  struct Case {
    int32_t in, out;
  };
  const Case cases[] = {{0, 16}, {15, 16}, {16, 16}, {4096, 4096}, {4097, 4096}, {-1, 16}, {INT32_MAX, 4096}};
  for (const Case& c : cases) {
    HookCounters counters;
    MemoryHooks hooks = CountingHooks(counters);
    hooks.edgeItemsPerBlock = c.in;
    hooks.vertexItemsPerBlock = c.in;
    hooks.faceItemsPerBlock = c.in;
    hooks.dictItemsPerBlock = c.in;
    hooks.regionItemsPerBlock = c.in;
    Mesh* mesh = CreateMesh(&hooks);
    ASSERT_NE(mesh, nullptr) << c.in;
    EXPECT_EQ(hooks.edgeItemsPerBlock, c.out) << c.in;
    EXPECT_EQ(hooks.vertexItemsPerBlock, c.out) << c.in;
    EXPECT_EQ(hooks.faceItemsPerBlock, c.out) << c.in;
    EXPECT_EQ(hooks.dictItemsPerBlock, c.in) << "not the mesh's setting";
    EXPECT_EQ(hooks.regionItemsPerBlock, c.in) << "not the mesh's setting";
    DestroyMesh(&hooks, mesh);
    EXPECT_EQ(counters.Outstanding(), 0);
  }
}

}  // namespace
}  // namespace orvanel
