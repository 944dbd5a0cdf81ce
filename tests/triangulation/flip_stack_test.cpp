// The Delaunay pass's work list: last in first out across growth, every
// array taken through the hooks given back, and a push that cannot get room
// skipped without harm to what is on the stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "memory/kept_memory.h"
#include "support/test_hooks.h"
#include "triangulation/flip_stack.h"

namespace orvanel {
namespace {

using testing::CountingHooks;
using testing::HookCounters;

// Distinct edge records to push (only their addresses are used).
std::vector<HalfEdge> Edges(std::size_t n) { return std::vector<HalfEdge>(n); }

TEST(FlipStack, LastInFirstOutAcrossGrowth) {
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  FlipStack stack = CreateFlipStack(&hooks);
  ASSERT_NE(stack.edges, nullptr);
  EXPECT_EQ(counters.allocations, 1);
  // 2,000 edges need the first array and two doublings (512, 1024, 2048).
  std::vector<HalfEdge> edges = Edges(2000);
  for (HalfEdge& e : edges) ASSERT_TRUE(PushFlip(stack, &e));
  EXPECT_EQ(stack.capacity, 4 * FlipStackFirstCapacity);
  EXPECT_EQ(counters.allocations, 3);
  EXPECT_EQ(counters.Outstanding(), 1) << "each old array goes back when the stack moves";
  // Pops interleaved with pushes still see the newest edge first.
  EXPECT_EQ(PopFlip(stack), &edges[1999]);
  ASSERT_TRUE(PushFlip(stack, &edges[0]));
  EXPECT_EQ(PopFlip(stack), &edges[0]);
  for (std::size_t i = 1999; i-- > 0;) ASSERT_EQ(PopFlip(stack), &edges[i]) << i;
  EXPECT_EQ(stack.count, 0u);
  DestroyFlipStack(stack);
  EXPECT_EQ(counters.allocations, counters.releases);
  EXPECT_EQ(counters.Outstanding(), 0);
}

TEST(FlipStack, PushWithoutRoomIsSkippedAndALaterOneMayGrow) {
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  FlipStack stack = CreateFlipStack(&hooks);
  ASSERT_NE(stack.edges, nullptr);
  std::vector<HalfEdge> edges = Edges(FlipStackFirstCapacity + 2);
  for (uint32_t i = 0; i < FlipStackFirstCapacity; ++i) ASSERT_TRUE(PushFlip(stack, &edges[i]));
  counters.failAt = counters.requests + 1;  // the growth of the next push
  EXPECT_FALSE(PushFlip(stack, &edges[FlipStackFirstCapacity]));
  EXPECT_EQ(stack.count, FlipStackFirstCapacity);
  EXPECT_EQ(stack.capacity, FlipStackFirstCapacity);
  // The failure is not sticky: the next push asks again and gets room.
  EXPECT_TRUE(PushFlip(stack, &edges[FlipStackFirstCapacity + 1]));
  EXPECT_EQ(PopFlip(stack), &edges[FlipStackFirstCapacity + 1]);
  for (uint32_t i = FlipStackFirstCapacity; i-- > 0;) ASSERT_EQ(PopFlip(stack), &edges[i]) << i;
  DestroyFlipStack(stack);
  EXPECT_EQ(counters.Outstanding(), 0);
}

TEST(FlipStack, KeptArrayServesTheNextStackWithAllItsRoom) {
  HookCounters counters;
  MemoryHooks hooks = CountingHooks(counters);
  KeptMemory kept{};
  hooks.kept = &kept;
  std::vector<HalfEdge> edges = Edges(1000);
  {
    FlipStack stack = CreateFlipStack(&hooks);
    for (HalfEdge& e : edges) ASSERT_TRUE(PushFlip(stack, &e));
    EXPECT_EQ(stack.capacity, 2 * FlipStackFirstCapacity);
    DestroyFlipStack(stack);
  }
  const int64_t requests = counters.requests;
  EXPECT_EQ(counters.Outstanding(), 1) << "the grown array is kept";
  {
    FlipStack stack = CreateFlipStack(&hooks);
    EXPECT_EQ(counters.requests, requests);
    EXPECT_EQ(stack.capacity, 2 * FlipStackFirstCapacity);
    for (HalfEdge& e : edges) ASSERT_TRUE(PushFlip(stack, &e));
    EXPECT_EQ(counters.requests, requests) << "no growth within the kept room";
    EXPECT_EQ(PopFlip(stack), &edges.back());
    DestroyFlipStack(stack);
  }
  ReleaseKeptMemory(&hooks);
  EXPECT_EQ(counters.Outstanding(), 0);
}

TEST(FlipStack, NoFirstArrayLeavesNothingToRelease) {
  HookCounters counters;
  counters.failAt = 1;
  MemoryHooks hooks = CountingHooks(counters);
  FlipStack stack = CreateFlipStack(&hooks);
  EXPECT_EQ(stack.edges, nullptr);
  EXPECT_EQ(stack.capacity, 0u);
  DestroyFlipStack(stack);
  EXPECT_EQ(counters.requests, 1);
  EXPECT_EQ(counters.releases, 0);
}

}  // namespace
}  // namespace orvanel
