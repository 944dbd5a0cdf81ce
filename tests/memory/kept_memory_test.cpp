// Memory kept between passes: which kept block serves a request, what goes
// back to the hooks, parked pools that serve again without a hook call, the
// trimming of an idle pool, and the bound over many passes of mixed sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tesselator.h"
#include "memory/item_pool.h"
#include "memory/kept_memory.h"
#include "mesh/contour_input.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

using testing::CountingHooks;
using testing::HookCounters;

struct Store {
  HookCounters counters;
  KeptMemory kept{};
  MemoryHooks hooks{};
  Store() {
    hooks = CountingHooks(counters);
    hooks.kept = &kept;
  }
  ~Store() {
    ReleaseKeptMemory(&hooks);
    EXPECT_EQ(counters.Outstanding(), 0);
    EXPECT_EQ(kept.bytes, 0u);
  }
};

// One slot through a sequence of requests and returns: the hook calls each
// step makes and the bytes kept after it.
TEST(KeptMemory, SlotServesRequestsUpToTheRealSizeOfItsBlock) {
  Store s;
  void* a = TakeBlock(&s.hooks, KeptOutputVertices, 100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(s.counters.requests, 1);
  KeepBlock(&s.hooks, KeptOutputVertices, a, 100);
  EXPECT_EQ(s.kept.bytes, 100u);

  // Smaller requests take the same block; given back with the small size
  // asked for, the slot still knows it holds 100 bytes.
  void* b = TakeBlock(&s.hooks, KeptOutputVertices, 10);
  EXPECT_EQ(b, a);
  EXPECT_EQ(s.kept.bytes, 0u);
  KeepBlock(&s.hooks, KeptOutputVertices, b, 10);
  EXPECT_EQ(s.kept.bytes, 100u);
  EXPECT_EQ(TakeBlock(&s.hooks, KeptOutputVertices, 100), a);
  EXPECT_EQ(s.counters.requests, 1) << "no hook call while the kept block is large enough";

  // A resize through the slot is what the slot then knows.
  void* grown = ResizeTakenBlock(&s.hooks, KeptOutputVertices, a, 300);
  ASSERT_NE(grown, nullptr);
  KeepBlock(&s.hooks, KeptOutputVertices, grown, 300);
  EXPECT_EQ(s.kept.bytes, 300u);

  // A larger request: the kept block is released and a new one allocated.
  void* c = TakeBlock(&s.hooks, KeptOutputVertices, 301);
  EXPECT_EQ(s.counters.releases, 1);
  EXPECT_EQ(s.counters.requests, 2);
  EXPECT_EQ(s.kept.bytes, 0u);

  // A slot holds one block: a second one given back goes to the hooks.
  void* d = TakeBlock(&s.hooks, KeptOutputElements, 8);
  KeepBlock(&s.hooks, KeptOutputVertices, c, 301);
  KeepBlock(&s.hooks, KeptOutputVertices, d, 8);
  EXPECT_EQ(s.counters.releases, 2);
  EXPECT_EQ(s.kept.bytes, 301u);

  // Nothing beyond the cap is kept.
  void* big = TakeBlock(&s.hooks, KeptQueueKeys, MaxKeptBytes);
  KeepBlock(&s.hooks, KeptQueueKeys, big, MaxKeptBytes);
  EXPECT_EQ(s.counters.releases, 3);
  EXPECT_EQ(s.kept.bytes, 301u);
}

TEST(KeptMemory, WithoutAStoreBlocksGoStraightToTheHooks) {
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  void* a = TakeBlock(&hooks, KeptMeshRecord, 16);
  KeepBlock(&hooks, KeptMeshRecord, a, 16);
  ItemPool* pool = CreatePool("Test", 16, 16, &hooks);
  ASSERT_NE(pool, nullptr);
  DestroyPool(pool);
  EXPECT_EQ(counters.allocations, 3);
  EXPECT_EQ(counters.releases, 3);
}

// A destroyed pool is parked with its blocks; a pool of the same name and
// shape then starts from them exactly as a new pool would from new blocks,
// with no hook call. Another name or shape does not take it.
TEST(KeptMemory, ParkedPoolServesAgainInTheSameOrder) {
  Store s;
  constexpr int32_t Item = 2 * sizeof(void*);
  ItemPool* pool = CreatePool("Nodes", Item, 16, &s.hooks);
  ASSERT_NE(pool, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_NE(PoolAlloc(pool), nullptr);  // three blocks
  std::vector<PoolBlock*> blocks;
  for (PoolBlock* b = pool->blockList; b != nullptr; b = b->next) blocks.push_back(b);
  ASSERT_EQ(blocks.size(), 3u);
  const int64_t requests = s.counters.requests;
  DestroyPool(pool);
  EXPECT_EQ(s.counters.releases, 0);
  EXPECT_EQ(s.kept.bytes, sizeof(ItemPool) + 3 * (16 * Item + sizeof(PoolBlock)));

  ItemPool* other = CreatePool("Other", Item, 16, &s.hooks);
  ItemPool* shape = CreatePool("Nodes", Item, 32, &s.hooks);
  EXPECT_EQ(s.counters.requests, requests + 4) << "a record and a block for each";

  ItemPool* again = CreatePool("Nodes", Item, 16, &s.hooks);
  EXPECT_EQ(again, pool);
  EXPECT_EQ(s.counters.requests, requests + 4);
  const char* first = reinterpret_cast<const char*>(again->blockList) + sizeof(PoolBlock);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(PoolAlloc(again), first + i * Item) << "item " << i;
  for (int i = 0; i < 40; ++i) ASSERT_NE(PoolAlloc(again), nullptr);
  EXPECT_EQ(s.counters.requests, requests + 5) << "three kept blocks, then one from the hooks";
  DestroyPool(again);
  DestroyPool(other);
  DestroyPool(shape);
  EXPECT_LE(s.kept.bytes, MaxKeptBytes);
}

// Parking keeps only what fits under the cap, giving back the newest blocks.
TEST(KeptMemory, ParkingGivesBackWhatDoesNotFit) {
  Store s;
  const int32_t perBlock = 4096;
  const int32_t item = 64;  // 256 KiB blocks: three fit under 1 MiB with the record
  ItemPool* pool = CreatePool("Big", item, perBlock, &s.hooks);
  ASSERT_NE(pool, nullptr);
  for (int i = 0; i < 5 * perBlock; ++i) ASSERT_NE(PoolAlloc(pool), nullptr);
  std::vector<PoolBlock*> blocks;
  for (PoolBlock* b = pool->blockList; b != nullptr; b = b->next) blocks.push_back(b);
  ASSERT_EQ(blocks.size(), 6u);
  const uint32_t blockBytes = static_cast<uint32_t>(item * perBlock + sizeof(PoolBlock));
  const uint32_t fit = (MaxKeptBytes - static_cast<uint32_t>(sizeof(ItemPool))) / blockBytes;
  DestroyPool(pool);
  EXPECT_EQ(s.counters.releases, 6 - static_cast<int64_t>(fit));
  EXPECT_EQ(s.kept.bytes, sizeof(ItemPool) + fit * blockBytes);
  EXPECT_LE(s.kept.bytes, MaxKeptBytes);
  // The oldest stayed; the newest of them serves first.
  ItemPool* again = CreatePool("Big", item, perBlock, &s.hooks);
  ASSERT_EQ(again, pool);
  EXPECT_EQ(again->blockList, blocks[6 - fit]);
  DestroyPool(again);
}

// An idle pool trimmed to two blocks gives back its newest blocks and hands
// out its items afresh from the two oldest, the newer of them first.
TEST(KeptMemory, TrimIdlePoolKeepsTheOldestBlocks) {
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  constexpr int32_t Item = 4 * sizeof(void*);
  ItemPool* pool = CreatePool("Regions", Item, 16, &hooks);
  ASSERT_NE(pool, nullptr);
  std::vector<void*> items;
  for (int i = 0; i < 70; ++i) items.push_back(PoolAlloc(pool));  // five blocks
  for (void* item : items) PoolFree(pool, item);
  std::vector<PoolBlock*> blocks;
  for (PoolBlock* b = pool->blockList; b != nullptr; b = b->next) blocks.push_back(b);
  ASSERT_EQ(blocks.size(), 5u);
  const uint32_t blockBytes = 16 * Item + sizeof(PoolBlock);

  TrimIdlePool(pool, 5 * blockBytes);
  EXPECT_EQ(counters.releases, 0) << "nothing to trim";
  TrimIdlePool(pool, 2 * blockBytes + blockBytes / 2);
  EXPECT_EQ(counters.releases, 3);
  EXPECT_EQ(pool->blockList, blocks[3]);
  const char* first = reinterpret_cast<const char*>(blocks[3]) + sizeof(PoolBlock);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(PoolAlloc(pool), first + i * Item);
  EXPECT_EQ(PoolAlloc(pool), reinterpret_cast<char*>(blocks[4]) + sizeof(PoolBlock));
  EXPECT_EQ(counters.requests, 6);

  TrimIdlePool(pool, 0);  // never fewer than one block
  EXPECT_EQ(counters.releases, 4);
  ASSERT_NE(pool->blockList, nullptr);
  DestroyPool(pool);
  EXPECT_EQ(counters.Outstanding(), 0);
}

// Passes of mixed sizes, large ones among them, on one tessellator: after the
// first round what the tessellator holds from the hooks repeats round after
// round, what it keeps stays under its bounds, and everything goes back when
// it is destroyed.
TEST(KeptMemory, MixedPassesLevelOff) {
  HookCounters counters;
  Tesselator* tess = CreateTesselatorWithHooks(CountingHooks(counters));
  ASSERT_NE(tess, nullptr);
  tess->flipToDelaunay = 1;
  auto polygon = [](int n) {
    std::vector<float> xy;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      const double r = (k % 2 == 0) ? 100.0 : 60.0 + (k % 7);
      xy.push_back(static_cast<float>(r * std::cos(a)));
      xy.push_back(static_cast<float>(r * std::sin(a)));
    }
    return xy;
  };
  const int sizes[] = {3, 40, 20000, 7, 600, 4};
  std::vector<int64_t> held;
  for (int round = 0; round < 4; ++round) {
    for (int n : sizes) {
      const std::vector<float> xy = polygon(n);
      InsertContour(tess, xy.data(), n);
      ASSERT_EQ(TesselateContours(tess), 1);
      EXPECT_LE(tess->kept.bytes, MaxKeptBytes);
      int64_t regionBlocks = 0;
      for (const PoolBlock* b = tess->sweepRegionPool->blockList; b != nullptr; b = b->next) ++regionBlocks;
      const int64_t regionBlockBytes = tess->sweepRegionPool->itemSize * tess->sweepRegionPool->itemsPerBlock;
      EXPECT_TRUE(regionBlocks == 1 || regionBlocks * regionBlockBytes <= MaxIdleRegionPoolBytes) << regionBlocks;
    }
    held.push_back(counters.Outstanding());
  }
  EXPECT_EQ(held[1], held[2]);
  EXPECT_EQ(held[2], held[3]);
  DestroyTesselator(tess);
  EXPECT_EQ(counters.Outstanding(), 0);
  EXPECT_EQ(counters.allocations, counters.releases);
}

}  // namespace
}  // namespace orvanel
