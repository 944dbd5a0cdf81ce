// Item pools: the order in which items come out, when the hooks are called,
// what a failed block does to the pool, and the 32-bit block size.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <vector>

#include "memory/item_pool.h"
#include "memory/memory_hooks.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

using testing::CountingHooks;
using testing::HookCounters;

// Bytes per item in most tests: three pointers, like a small record.
constexpr int32_t ItemBytes = 3 * static_cast<int32_t>(sizeof(void*));

char* FirstItemOf(const PoolBlock* block) {
  return reinterpret_cast<char*>(const_cast<PoolBlock*>(block)) + sizeof(PoolBlock);
}

// The free items in the order they would be handed out, bounded so that a
// cycle cannot hang the test.
std::vector<void*> FreeItems(const ItemPool* pool, std::size_t bound = 100000) {
  std::vector<void*> items;
  VisitFreeItems(pool, [&](void* item) {
    items.push_back(item);
    return items.size() < bound;
  });
  return items;
}

// Hooks that log every request size and every released block, and refuse any
// request above `refuseAbove` bytes (so that sizes near 4 GiB can be asked for
// without being granted).
struct LoggingHooks {
  HookCounters counters;
  std::vector<uint32_t> requestSizes;
  std::vector<void*> released;
  uint64_t refuseAbove = UINT32_MAX;

  static void* Allocate(void* user, uint32_t size) {
    auto* self = static_cast<LoggingHooks*>(user);
    self->requestSizes.push_back(size);
    if (size > self->refuseAbove) {
      ++self->counters.requests;
      return nullptr;
    }
    return testing::CountingAllocate(&self->counters, size);
  }
  static void Release(void* user, void* block) {
    auto* self = static_cast<LoggingHooks*>(user);
    self->released.push_back(block);
    testing::CountingRelease(&self->counters, block);
  }
  MemoryHooks Hooks() {
    MemoryHooks hooks{};
    hooks.allocate = Allocate;
    hooks.reallocate = nullptr;
    hooks.release = Release;
    hooks.userData = this;
    return hooks;
  }
};

class PoolOrder : public ::testing::TestWithParam<int32_t> {};

// With n items per block the first n-1 items come from the first block in
// ascending address order with no hook call; the n-th call needs a second
// block (the last free item is kept in reserve) and gets its first item.
TEST_P(PoolOrder, FirstBlockInAddressOrderThenNewBlock) {
  const int32_t n = GetParam();
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  ItemPool* pool = CreatePool("Test", ItemBytes, n, &hooks);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(counters.requests, 2);  // the record and the first block
  ASSERT_NE(pool->blockList, nullptr);
  EXPECT_EQ(pool->blockList->next, nullptr);
  const PoolBlock* first = pool->blockList;
  ASSERT_EQ(FreeItems(pool).size(), static_cast<std::size_t>(n));

  for (int32_t i = 0; i < n - 1; ++i) {
    void* item = PoolAlloc(pool);
    EXPECT_EQ(item, FirstItemOf(first) + static_cast<std::size_t>(i) * ItemBytes) << "item " << i;
  }
  EXPECT_EQ(counters.requests, 2) << "the first n-1 items must not call the hooks";
  EXPECT_EQ(pool->blockList, first);

  void* nth = PoolAlloc(pool);
  EXPECT_EQ(counters.requests, 3);
  ASSERT_NE(pool->blockList, first);
  EXPECT_EQ(pool->blockList->next, first) << "blocks are listed newest first";
  EXPECT_EQ(nth, FirstItemOf(pool->blockList));

  // Free list now: the rest of the new block in address order, then the
  // first block's last item, held back in reserve.
  std::vector<void*> expected;
  for (int32_t i = 1; i < n; ++i) expected.push_back(FirstItemOf(pool->blockList) + static_cast<std::size_t>(i) * ItemBytes);
  expected.push_back(FirstItemOf(first) + static_cast<std::size_t>(n - 1) * ItemBytes);
  EXPECT_EQ(FreeItems(pool), expected);

  DestroyPool(pool);
  EXPECT_EQ(counters.Outstanding(), 0);
  EXPECT_EQ(counters.allocations, counters.releases);
}

INSTANTIATE_TEST_SUITE_P(ItemsPerBlock, PoolOrder, ::testing::Values(1, 2, 16, 100));

TEST(Pool, FreedItemIsTheNextHandedOut) {
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  ItemPool* pool = CreatePool("Test", ItemBytes, 16, &hooks);
  ASSERT_NE(pool, nullptr);
  void* a = PoolAlloc(pool);
  void* b = PoolAlloc(pool);
  void* c = PoolAlloc(pool);
  ASSERT_TRUE(a && b && c);

  PoolFree(pool, b);
  EXPECT_EQ(PoolAlloc(pool), b);

  // Several frees come back most recently freed first.
  PoolFree(pool, a);
  PoolFree(pool, c);
  EXPECT_EQ(PoolAlloc(pool), c);
  EXPECT_EQ(PoolAlloc(pool), a);

  // Items of a full block come back the same way, across block boundaries.
  std::vector<void*> taken;
  for (int i = 0; i < 40; ++i) taken.push_back(PoolAlloc(pool));
  const int64_t requestsBefore = counters.requests;
  for (void* item : taken) PoolFree(pool, item);
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) EXPECT_EQ(PoolAlloc(pool), *it);
  EXPECT_EQ(counters.requests, requestsBefore) << "reused items need no new block";

  // Items stay distinct.
  std::set<void*> distinct(taken.begin(), taken.end());
  distinct.insert({a, b, c});
  EXPECT_EQ(distinct.size(), taken.size() + 3);

  DestroyPool(pool);
  EXPECT_EQ(counters.Outstanding(), 0);
}

TEST(Pool, ClampItemsPerBlockTable) {
  struct Case {
    int32_t in;
    int32_t out;
  };
  const Case cases[] = {
      {0, 16},       {15, 16},           {16, 16},      {17, 17},        {4095, 4095}, {4096, 4096},
      {4097, 4096},  {-1, 16},           {INT32_MAX, 4096}, {INT32_MIN, 16}, {1, 16},      {512, 512},
  };
  for (const Case& c : cases) {
    int32_t setting = c.in;
    EXPECT_EQ(ClampItemsPerBlock(setting), c.out) << "in " << c.in;
    EXPECT_EQ(setting, c.out) << "written back for " << c.in;
  }
}

// A failing first block: the hooks see the record request and the failing
// block request, then the record is released; nothing is left.
TEST(Pool, CreatePoolWhoseFirstBlockFails) {
  HookCounters counters;
  counters.failAt = 2;
  MemoryHooks hooks = CountingHooks(counters);
  EXPECT_EQ(CreatePool("Test", ItemBytes, 16, &hooks), nullptr);
  EXPECT_EQ(counters.requests, 2);
  EXPECT_EQ(counters.allocations, 1);
  EXPECT_EQ(counters.releases, 1);
  EXPECT_EQ(counters.Outstanding(), 0);
}

TEST(Pool, CreatePoolWhoseRecordFails) {
  HookCounters counters;
  counters.failAt = 1;
  MemoryHooks hooks = CountingHooks(counters);
  EXPECT_EQ(CreatePool("Test", ItemBytes, 16, &hooks), nullptr);
  EXPECT_EQ(counters.requests, 1);
  EXPECT_EQ(counters.releases, 0);
  EXPECT_EQ(counters.Outstanding(), 0);
}

// A block that cannot be had makes PoolAlloc give none, although one item is
// still free; the pool stays usable and the next call can succeed.
TEST(Pool, FailedBlockLeavesPoolUsable) {
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  ItemPool* pool = CreatePool("Test", ItemBytes, 16, &hooks);
  ASSERT_NE(pool, nullptr);
  for (int i = 0; i < 15; ++i) ASSERT_NE(PoolAlloc(pool), nullptr);
  const std::vector<void*> freeBefore = FreeItems(pool);
  ASSERT_EQ(freeBefore.size(), 1u);
  const PoolBlock* blocksBefore = pool->blockList;

  counters.failAt = counters.requests + 1;
  EXPECT_EQ(PoolAlloc(pool), nullptr);
  EXPECT_EQ(FreeItems(pool), freeBefore);
  EXPECT_EQ(pool->blockList, blocksBefore);

  counters.failAt = -1;
  void* item = PoolAlloc(pool);
  ASSERT_NE(pool->blockList, blocksBefore);
  EXPECT_EQ(item, FirstItemOf(pool->blockList));

  DestroyPool(pool);
  EXPECT_EQ(counters.Outstanding(), 0);
}

// A block added while free items are left puts all of its items in front of
// them: the items put back, then the untouched rest of the older block, and
// the reserve item last; they come out in that order.
TEST(Pool, BlockAddedWithFreeItemsLeftGoesInFront) {
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  ItemPool* pool = CreatePool("Test", ItemBytes, 16, &hooks);
  ASSERT_NE(pool, nullptr);
  const PoolBlock* first = pool->blockList;
  void* a = PoolAlloc(pool);
  void* b = PoolAlloc(pool);
  ASSERT_TRUE(a && b);
  PoolFree(pool, a);
  const std::vector<void*> before = FreeItems(pool);  // a, items 2..14, reserve 15
  ASSERT_EQ(before.size(), 15u);

  ASSERT_TRUE(AddPoolBlock(pool));
  std::vector<void*> expected;
  for (int32_t i = 0; i < 16; ++i) expected.push_back(FirstItemOf(pool->blockList) + static_cast<std::size_t>(i) * ItemBytes);
  expected.insert(expected.end(), before.begin(), before.end());
  EXPECT_EQ(FreeItems(pool), expected);
  EXPECT_EQ(pool->blockList->next, first);

  // Handed out in that order, the reserve item never; then a third block.
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) EXPECT_EQ(PoolAlloc(pool), expected[i]) << "item " << i;
  const int64_t requests = counters.requests;
  void* next = PoolAlloc(pool);
  EXPECT_EQ(counters.requests, requests + 1);
  EXPECT_EQ(next, FirstItemOf(pool->blockList));

  DestroyPool(pool);
  EXPECT_EQ(counters.Outstanding(), 0);
}

// Blocks go back newest first, the pool record last.
TEST(Pool, DestroyReleasesBlocksNewestFirstThenRecord) {
  LoggingHooks log;
  MemoryHooks hooks = log.Hooks();
  ItemPool* pool = CreatePool("Test", ItemBytes, 16, &hooks);
  ASSERT_NE(pool, nullptr);
  for (int i = 0; i < 50; ++i) ASSERT_NE(PoolAlloc(pool), nullptr);  // four blocks
  std::vector<void*> blocks;
  for (PoolBlock* b = pool->blockList; b != nullptr; b = b->next) blocks.push_back(b);
  ASSERT_EQ(blocks.size(), 4u);
  void* record = pool;

  DestroyPool(pool);
  std::vector<void*> expected = blocks;
  expected.push_back(record);
  EXPECT_EQ(log.released, expected);
  EXPECT_EQ(log.counters.Outstanding(), 0);
}

// The block size is itemSize x itemsPerBlock plus one pointer in 32 bits; a
// size that does not fit is a failed allocation, never a wrapped (short)
// request to the hooks.
TEST(Pool, BlockSizeThatOverflows32BitsFails) {
  struct Case {
    int32_t itemSize;
    int32_t itemsPerBlock;
  };
  const Case overflowing[] = {
      {1 << 20, 4096},                // product exactly 2^32
      {(1 << 29) - 1, 8},             // product 2^32 - 8; the link word pushes it over
      {INT32_MAX, INT32_MAX},         // product near 2^62
      {4096, 1 << 20},                // same product, factors swapped
  };
  for (const Case& c : overflowing) {
    LoggingHooks log;
    MemoryHooks hooks = log.Hooks();
    EXPECT_EQ(CreatePool("Test", c.itemSize, c.itemsPerBlock, &hooks), nullptr)
        << c.itemSize << " x " << c.itemsPerBlock;
    const uint64_t needed = static_cast<uint64_t>(c.itemSize) * static_cast<uint64_t>(c.itemsPerBlock) + sizeof(void*);
    for (std::size_t i = 1; i < log.requestSizes.size(); ++i) {
      EXPECT_GE(log.requestSizes[i], needed) << "short block requested for " << c.itemSize << " x " << c.itemsPerBlock;
    }
    EXPECT_EQ(log.counters.Outstanding(), 0);
  }

  // The largest sizes that fit are requested exactly (the hooks refuse them).
  const Case fitting[] = {
      {2, INT32_MAX - 4},             // 2^32 - 10 bytes of items, + 8 = 2^32 - 2
      {(1 << 29) - 2, 8},             // 2^32 - 16 bytes of items, + 8 = 2^32 - 8
  };
  for (const Case& c : fitting) {
    LoggingHooks log;
    log.refuseAbove = 1u << 20;  // never hand out these huge blocks
    MemoryHooks hooks = log.Hooks();
    EXPECT_EQ(CreatePool("Test", c.itemSize, c.itemsPerBlock, &hooks), nullptr);
    const uint64_t needed = static_cast<uint64_t>(c.itemSize) * static_cast<uint64_t>(c.itemsPerBlock) + sizeof(void*);
    ASSERT_LE(needed, UINT32_MAX);
    ASSERT_EQ(log.requestSizes.size(), 2u) << c.itemSize << " x " << c.itemsPerBlock;
    EXPECT_EQ(log.requestSizes[1], needed);
    EXPECT_EQ(log.counters.Outstanding(), 0);
  }

  // A pool that exists never grows by a wrapped block either.
  {
    LoggingHooks log;
    MemoryHooks hooks = log.Hooks();
    ItemPool* pool = CreatePool("Test", ItemBytes, 16, &hooks);
    ASSERT_NE(pool, nullptr);
    pool->itemsPerBlock = INT32_MAX;  // as if a setting had slipped past clamping
    void* items[16];
    for (void*& item : items) item = PoolAlloc(pool);
    for (int i = 0; i < 15; ++i) EXPECT_NE(items[i], nullptr);
    EXPECT_EQ(items[15], nullptr) << "an oversized block must count as a failed allocation";
    EXPECT_EQ(log.requestSizes.size(), 2u);
    pool->itemsPerBlock = 16;
    DestroyPool(pool);
    EXPECT_EQ(log.counters.Outstanding(), 0);
  }
}

}  // namespace
}  // namespace orvanel
