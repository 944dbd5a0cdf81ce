// A tessellator on counting hooks for the sweep tests: contours go in as
// oracle rings, the stages run directly or as a whole pass, and on
// destruction it checks that nothing leaked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/tesselator.h"
#include "geometry/projection.h"
#include "mesh/contour_input.h"
#include "support/oracle.h"
#include "support/test_hooks.h"
#include "sweep/sweep_driver.h"

namespace orvanel::testing {

using Rings = std::vector<oracle::Ring>;

// Pool settings of a harness: 0 keeps the defaults; 16, the smallest block,
// makes even small inputs grow the mesh, dictionary and region pools in the
// middle of a sweep.
inline MemoryHooks HooksWithBlocks(HookCounters& counters, int32_t items, int32_t regionItems) {
  MemoryHooks hooks = CountingHooks(counters);
  hooks.edgeItemsPerBlock = hooks.vertexItemsPerBlock = hooks.faceItemsPerBlock = items;
  hooks.dictItemsPerBlock = items;
  hooks.regionItemsPerBlock = regionItems;
  return hooks;
}

class Harness {
 public:
  explicit Harness(int32_t blockItems = 0, int32_t regionBlockItems = 0)
      : tess_(CreateTesselatorWithHooks(HooksWithBlocks(counters_, blockItems, regionBlockItems))) {
    tess_->flipToDelaunay = 1;  // as every tessellator the registry hands out
  }
  ~Harness() {
    DestroyTesselator(tess_);
    EXPECT_EQ(counters_.Outstanding(), 0) << "blocks leaked by the tessellator";
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  Tesselator* tess() { return tess_; }
  HookCounters& counters() { return counters_; }

  void Add(const Rings& rings) {
    for (const oracle::Ring& r : rings) {
      const std::vector<float> xy = oracle::FloatsFromRing(r);
      InsertContour(tess_, xy.data(), static_cast<int32_t>(r.size()));
    }
  }

  // Projection and sweep, as the pass runs them; 1 on success.
  int32_t Arrange() {
    if (!ProjectUsableContours(tess_)) return 0;
    return ComputeArrangement(tess_);
  }

 private:
  HookCounters counters_;
  Tesselator* tess_;
};

// Items of a pool that are on its free list, and items it holds in all.
inline std::pair<int64_t, int64_t> PoolUse(const ItemPool* pool) {
  int64_t free = 0, blocks = 0;
  VisitFreeItems(pool, [&](void*) {
    ++free;
    return true;
  });
  for (const PoolBlock* b = pool->blockList; b != nullptr; b = b->next) ++blocks;
  return {free, blocks * pool->itemsPerBlock};
}

}  // namespace orvanel::testing
