#include "sweep/edge_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/test_hooks.h"

namespace orvanel {
namespace {

// Keys are small positive integers stored in the key pointer (0 would read
// as the head's key); the predicate orders them numerically and records
// every call.
void* K(intptr_t n) { return reinterpret_cast<void*>(n); }
intptr_t N(const void* key) { return reinterpret_cast<intptr_t>(key); }

struct Recorder {
  std::vector<std::pair<intptr_t, intptr_t>> calls;  // (key1, key2) of each predicate call
};

int RecordingLeq(void* context, void* key1, void* key2) {
  auto* r = static_cast<Recorder*>(context);
  r->calls.emplace_back(N(key1), N(key2));
  return N(key1) <= N(key2) ? 1 : 0;
}

using Calls = std::vector<std::pair<intptr_t, intptr_t>>;

class EdgeDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dict_ = DictionaryCreate(&hooks_, &recorder_, RecordingLeq);
    ASSERT_NE(dict_, nullptr);
  }
  void TearDown() override {
    if (dict_ != nullptr) DictionaryDestroy(&hooks_, dict_);
    EXPECT_EQ(counters_.Outstanding(), 0);
  }

  // Keys bottom to top; also checks that prev mirrors next all the way round.
  std::vector<intptr_t> Keys() const {
    std::vector<intptr_t> keys;
    const DictionaryNode* head = &dict_->head;
    EXPECT_EQ(head->key, nullptr);
    for (const DictionaryNode* n = head->next; n != head; n = n->next) {
      EXPECT_EQ(n->next->prev, n);
      keys.push_back(N(n->key));
    }
    EXPECT_EQ(head->next->prev, head);
    return keys;
  }

  // Fills bottom to top with Insert (each key after the last) and forgets
  // the calls that made it.
  std::vector<DictionaryNode*> Fill(const std::vector<intptr_t>& keys) {
    std::vector<DictionaryNode*> nodes;
    for (intptr_t k : keys) nodes.push_back(DictionaryInsert(dict_, K(k)));
    recorder_.calls.clear();
    return nodes;
  }

  // The fixture's dictionary made again with the smallest pool blocks (16
  // items), so that a few insertions need a new block.
  void UseSmallBlocks() {
    DictionaryDestroy(&hooks_, dict_);
    hooks_.dictItemsPerBlock = 16;
    dict_ = DictionaryCreate(&hooks_, &recorder_, RecordingLeq);
  }

  testing::HookCounters counters_;
  MemoryHooks hooks_ = testing::CountingHooks(counters_);
  Recorder recorder_;
  EdgeDictionary* dict_ = nullptr;
};

TEST_F(EdgeDictionaryTest, EmptyDictionary) {
  EXPECT_EQ(dict_->head.next, &dict_->head);
  EXPECT_EQ(dict_->head.prev, &dict_->head);
  EXPECT_EQ(DictionaryFind(dict_, K(5)), &dict_->head);
  DictionaryNode* n = DictionaryInsert(dict_, K(5));
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(recorder_.calls.empty()) << "only the head, whose key is none, is tested";
  EXPECT_EQ(n->key, K(5));
  EXPECT_EQ(dict_->head.next, n);
  EXPECT_EQ(dict_->head.prev, n);
  EXPECT_EQ(n->next, &dict_->head);
  EXPECT_EQ(n->prev, &dict_->head);
}

// Insertion scans down from start.prev, calling predicate(stored, new), and
// links the new node just above the first stored key at or before it.
TEST_F(EdgeDictionaryTest, InsertScansDownwards) {
  struct Case {
    const char* what;
    int start;  // index of the start node among 10, 20, 30; -1: the head (DictionaryInsert)
    intptr_t key;
    Calls calls;
    std::vector<intptr_t> after;
    int above;  // index of the node the new one lands directly above; -1: the head (bottom)
  };
  const Case cases[] = {
      {"after every key: only the last node", -1, 40, {{30, 40}}, {10, 20, 30, 40}, 2},
      {"before every key: every node, then the head", -1, 5, {{30, 5}, {20, 5}, {10, 5}}, {5, 10, 20, 30}, -1},
      {"between keys", -1, 15, {{30, 15}, {20, 15}, {10, 15}}, {10, 15, 20, 30}, 0},
      {"equal to a stored key: above it", -1, 20, {{30, 20}, {20, 20}}, {10, 20, 20, 30}, 1},
      {"start's prev at or before the key: one call", 2, 25, {{20, 25}}, {10, 20, 25, 30}, 1},
      {"start itself is never tested", 1, 35, {{10, 35}}, {10, 35, 20, 30}, 0},
      {"start at the bottom: straight to the head", 0, 5, {}, {5, 10, 20, 30}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DictionaryDestroy(&hooks_, dict_);
    dict_ = DictionaryCreate(&hooks_, &recorder_, RecordingLeq);
    ASSERT_NE(dict_, nullptr);
    const std::vector<DictionaryNode*> nodes = Fill({10, 20, 30});
    DictionaryNode* start = c.start < 0 ? &dict_->head : nodes[c.start];
    DictionaryNode* n = DictionaryInsertBefore(dict_, start, K(c.key));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(recorder_.calls, c.calls);
    EXPECT_EQ(Keys(), c.after);
    EXPECT_EQ(n->key, K(c.key));
    EXPECT_EQ(n->prev, c.above < 0 ? &dict_->head : nodes[c.above]);
  }
}

TEST_F(EdgeDictionaryTest, FillingBottomUpTestsOneNodeEach) {
  for (intptr_t k = 1; k <= 20; ++k) DictionaryInsert(dict_, K(k));
  EXPECT_EQ(recorder_.calls.size(), 19u);  // the first insertion tests nothing
  std::vector<intptr_t> want;
  for (intptr_t k = 1; k <= 20; ++k) want.push_back(k);
  EXPECT_EQ(Keys(), want);
}

// The search scans up from the bottom calling predicate(given, stored).
TEST_F(EdgeDictionaryTest, FindScansUpwards) {
  struct Case {
    const char* what;
    intptr_t key;
    Calls calls;
    int found;  // index among the stored nodes; -1: the head
  };
  const Case cases[] = {
      {"before every key: the first node", 5, {{5, 10}}, 0},
      {"between keys", 25, {{25, 10}, {25, 20}, {25, 20}, {25, 30}}, 3},
      {"equal keys: the lowest of them", 20, {{20, 10}, {20, 20}}, 1},
      {"after every key: the head", 40, {{40, 10}, {40, 20}, {40, 20}, {40, 30}}, -1},
  };
  const std::vector<DictionaryNode*> nodes = Fill({10, 20, 20, 30});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder_.calls.clear();
    DictionaryNode* n = DictionaryFind(dict_, K(c.key));
    EXPECT_EQ(recorder_.calls, c.calls);
    EXPECT_EQ(n, c.found < 0 ? &dict_->head : nodes[c.found]);
  }
  EXPECT_EQ(Keys(), (std::vector<intptr_t>{10, 20, 20, 30}));
}

// The sweep's lists are not always monotone for a search key (rounding can
// leave two crossing edges in their old order): the answer is the lowest
// node whose predicate holds, whatever lies above it.
TEST_F(EdgeDictionaryTest, FindTakesTheLowestTrueOfAnUnsortedList) {
  struct Answers {
    std::vector<intptr_t> trueFor;  // stored keys for which predicate(probe, stored) holds
  };
  constexpr intptr_t probe = 99;
  auto predicate = [](void* ctx, void* a, void* b) -> int {
    if (N(a) != probe) return N(a) <= N(b) ? 1 : 0;  // insertions: keys in order
    const std::vector<intptr_t>& t = static_cast<Answers*>(ctx)->trueFor;
    return std::find(t.begin(), t.end(), N(b)) != t.end() ? 1 : 0;
  };
  struct Case {
    const char* what;
    std::vector<intptr_t> trueFor;
    int found;  // index among the stored keys 1..6; -1: the head
  };
  const Case cases[] = {
      {"true at the bottom only", {1}, 0},
      {"a lone true below a run of false", {2, 5, 6}, 1},
      {"a lone false just above the first true", {3, 5, 6}, 2},
      {"true at the top only", {6}, 5},
      {"true nowhere", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answers answers{c.trueFor};
    EdgeDictionary* d = DictionaryCreate(&hooks_, &answers, predicate);
    ASSERT_NE(d, nullptr);
    std::vector<DictionaryNode*> nodes;
    for (intptr_t k = 1; k <= 6; ++k) nodes.push_back(DictionaryInsert(d, K(k)));
    EXPECT_EQ(DictionaryFind(d, K(probe)), c.found < 0 ? &d->head : nodes[c.found]);
    DictionaryDestroy(&hooks_, d);
  }
}

TEST_F(EdgeDictionaryTest, RemoveRelinksNeighbours) {
  std::vector<DictionaryNode*> nodes = Fill({10, 20, 30});
  DictionaryRemove(dict_, nodes[1]);
  EXPECT_EQ(Keys(), (std::vector<intptr_t>{10, 30}));
  EXPECT_EQ(nodes[0]->next, nodes[2]);
  EXPECT_EQ(nodes[2]->prev, nodes[0]);
  // The node went back to the pool: the next insertion reuses it.
  EXPECT_EQ(DictionaryInsert(dict_, K(40)), nodes[1]);
  DictionaryRemove(dict_, nodes[0]);
  DictionaryRemove(dict_, nodes[2]);
  EXPECT_EQ(Keys(), (std::vector<intptr_t>{40}));
  DictionaryRemove(dict_, nodes[1]);
  EXPECT_EQ(dict_->head.next, &dict_->head);
  EXPECT_EQ(dict_->head.prev, &dict_->head);
  EXPECT_EQ(recorder_.calls.size(), 1u);  // the insertion of 40; removal calls nothing
}

TEST_F(EdgeDictionaryTest, PredicateGetsTheContext) {
  struct Context {
    int seen = 0;
  } context;
  auto leq = [](void* ctx, void* a, void* b) -> int {
    ++static_cast<Context*>(ctx)->seen;
    return N(a) <= N(b) ? 1 : 0;
  };
  DictionaryDestroy(&hooks_, dict_);
  dict_ = DictionaryCreate(&hooks_, &context, leq);
  ASSERT_NE(dict_, nullptr);
  EXPECT_EQ(dict_->context, &context);
  DictionaryInsert(dict_, K(1));
  DictionaryInsert(dict_, K(2));
  DictionaryFind(dict_, K(2));
  EXPECT_EQ(context.seen, 3);
}

// The pool item count is clamped in the hooks themselves, where the caller
// keeps it.
TEST_F(EdgeDictionaryTest, CreateClampsItemsPerBlock) {
  struct Case {
    int32_t setting, clamped;
  };
  for (const Case& c : {Case{0, 16}, Case{-1, 16}, Case{16, 16}, Case{100, 100}, Case{5000, 4096}}) {
    SCOPED_TRACE(c.setting);
    hooks_.dictItemsPerBlock = c.setting;
    EdgeDictionary* d = DictionaryCreate(&hooks_, &recorder_, RecordingLeq);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(hooks_.dictItemsPerBlock, c.clamped);
    EXPECT_EQ(d->pool->itemsPerBlock, c.clamped);
    DictionaryDestroy(&hooks_, d);
  }
}

// Creation takes three blocks (record, pool record, first node block);
// failing any of them leaves nothing allocated.
TEST_F(EdgeDictionaryTest, CreateFailures) {
  for (int64_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    counters_.requests = 0;
    counters_.failAt = k;
    EXPECT_EQ(DictionaryCreate(&hooks_, &recorder_, RecordingLeq), nullptr);
    EXPECT_EQ(counters_.Outstanding(), 3);  // the fixture's dictionary only
  }
  counters_.failAt = -1;
}

// When the pool cannot grow, InsertBefore gives none and the list is as before.
TEST_F(EdgeDictionaryTest, InsertFailureLeavesListUnchanged) {
  UseSmallBlocks();
  ASSERT_NE(dict_, nullptr);
  std::vector<intptr_t> want;
  for (intptr_t k = 1; k <= 15; ++k) {  // a pool keeps its last free item in reserve
    ASSERT_NE(DictionaryInsert(dict_, K(k)), nullptr);
    want.push_back(k);
  }
  counters_.failAt = counters_.requests + 1;
  EXPECT_EQ(DictionaryInsert(dict_, K(99)), nullptr);
  EXPECT_EQ(Keys(), want);
  counters_.failAt = -1;
  ASSERT_NE(DictionaryInsert(dict_, K(99)), nullptr);
  want.push_back(99);
  EXPECT_EQ(Keys(), want);
}

// Runs start when the list reaches RunStartNodes nodes and stay well formed
// through random insertions and removals (splits and merges included, and
// arrays of copies past RunListNodes), and a search that steps over runs
// returns what the plain walk returns. Keys
// here are numbers; the summary is their largest value and excludes a run
// when every key in it is below the probe.
struct BelowProbe {
  intptr_t probe;
  bool Read(float c[4], void* key) const {
    c[0] = static_cast<float>(N(key));
    c[1] = c[2] = c[3] = 0;
    return true;
  }
  void Start(float s[3]) const { s[0] = s[1] = s[2] = -1; }
  void Add(float s[3], const float c[4]) const {
    if (c[0] > s[0]) s[0] = c[0];
  }
  bool Excludes(const float s[3]) const { return s[0] < static_cast<float>(probe); }
  int32_t FromCopy(const float c[4]) const { return c[0] >= static_cast<float>(probe) ? 1 : 0; }
  int32_t FirstNotFalse(const float (*c)[4], int32_t count) const {
    int32_t i = 0;
    while (i < count && FromCopy(c[i]) == 0) ++i;
    return i;
  }
};

TEST_F(EdgeDictionaryTest, RunsThroughInsertionsAndRemovals) {
  std::vector<DictionaryNode*> nodes;
  std::vector<intptr_t> keys;
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 8) % 100000; };
  for (int step = 0; step < 12000; ++step) {
    const bool insert = nodes.size() < 20 || next() % 100 < (step < 6000 ? 65u : 40u);
    if (insert) {
      const intptr_t k = 1 + static_cast<intptr_t>(next());
      nodes.push_back(DictionaryInsert(dict_, K(k)));
      ASSERT_NE(nodes.back(), nullptr);
    } else {
      const size_t at = next() % nodes.size();
      DictionaryRemove(dict_, nodes[at]);
      nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(dict_->nodeCount, static_cast<int32_t>(nodes.size()));
    if (step % 50 == 0) {
      ASSERT_TRUE(DictionaryRunsConsistent(dict_)) << "step " << step;
      const intptr_t probe = 1 + static_cast<intptr_t>(next());
      auto atOrAfter = [probe](void* key) { return N(key) >= probe; };
      EXPECT_EQ(DictionaryFindSkipping(dict_, atOrAfter, BelowProbe{probe}), DictionaryFindWith(dict_, atOrAfter));
    }
  }
  EXPECT_EQ(dict_->runs, 1);
  EXPECT_NE(dict_->listPool, nullptr) << "the list grew past RunListNodes";
  // Some runs were stepped over: the list holds more than one run.
  int32_t runs = 0;
  for (const DictionaryNode* n = dict_->head.next; n != &dict_->head; n = n->next) {
    runs += n->run != nullptr && n->run->last == n;
  }
  EXPECT_GT(runs, 10);
  EXPECT_TRUE(recorder_.calls.size() > 0);
}

// Without records for the runs, the list stays whole, no node keeps a run,
// nothing leaks, and every later search is the plain walk.
TEST_F(EdgeDictionaryTest, RunsThatCannotStartLeaveTheListAsItIs) {
  UseSmallBlocks();
  ASSERT_NE(dict_, nullptr);
  std::vector<intptr_t> want;
  for (intptr_t k = 1; k < RunStartNodes; ++k) {
    ASSERT_NE(DictionaryInsert(dict_, K(k)), nullptr);
    want.push_back(k);
  }
  ASSERT_EQ(dict_->runs, 0);
  // Leave three free items: one for the node that starts the runs, two for
  // their first records; the third record needs a new block,
  // which is refused, and the two made go back.
  ItemPool* pool = dict_->pool;
  auto freeItems = [pool] { return (pool->freeList != nullptr ? 1000 : 0) + (pool->bumpEnd - pool->bumpNext) / pool->itemSize; };
  std::vector<void*> taken;
  if (freeItems() < 3) taken.push_back(PoolAlloc(pool));
  while (freeItems() > 3) taken.push_back(PoolAlloc(pool));
  counters_.failAt = counters_.requests + 1;
  ASSERT_NE(DictionaryInsert(dict_, K(RunStartNodes)), nullptr);
  counters_.failAt = -1;
  want.push_back(RunStartNodes);
  EXPECT_EQ(dict_->runs, -1);
  EXPECT_EQ(Keys(), want);
  for (const DictionaryNode* n = dict_->head.next; n != &dict_->head; n = n->next) EXPECT_EQ(n->run, nullptr);
  ASSERT_NE(DictionaryInsert(dict_, K(1000)), nullptr);
  EXPECT_EQ(dict_->head.prev->run, nullptr);
  EXPECT_TRUE(DictionaryRunsConsistent(dict_));
  EXPECT_EQ(freeItems(), 1000 + (pool->bumpEnd - pool->bumpNext) / pool->itemSize) << "the two records came back";
  for (void* item : taken) PoolFree(pool, item);
}

}  // namespace
}  // namespace orvanel
