#include "sweep/event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/predicates.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MeshVertex Key(float u, float v) {
  MeshVertex m{};
  m.u = u;
  m.v = v;
  return m;
}

// Each test owns a set of counting hooks and checks at the end that the
// queue gave back every block it took.
class EventQueueTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(counters_.Outstanding(), 0); }

  // Takes every key out; the queue must then read as empty.
  std::vector<MeshVertex*> Drain(EventQueue* q) {
    std::vector<MeshVertex*> out;
    for (MeshVertex* k = QueueTakeMin(q); k != nullptr; k = QueueTakeMin(q)) out.push_back(k);
    EXPECT_EQ(QueuePeekMin(q), nullptr);
    return out;
  }

  testing::HookCounters counters_;
  MemoryHooks hooks_ = testing::CountingHooks(counters_);
};

TEST_F(EventQueueTest, EmptyQueue) {
  for (int32_t capacity : {0, 8}) {
    SCOPED_TRACE(capacity);
    EventQueue* q = QueueCreate(&hooks_, capacity);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(QueuePrepare(&hooks_, q), 1);
    EXPECT_EQ(QueuePeekMin(q), nullptr);
    EXPECT_EQ(QueueTakeMin(q), nullptr);
    EXPECT_EQ(QueuePeekMin(q), nullptr);
    QueueDestroy(&hooks_, q);
  }
}

TEST_F(EventQueueTest, HandleNumbering) {
  MeshVertex keys[6] = {Key(5, 0), Key(4, 0), Key(3, 0), Key(2, 0), Key(1, 0), Key(0, 0)};
  EventQueue* q = QueueCreate(&hooks_, 8);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[0]), -1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[1]), -2);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[2]), -3);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[3]), 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[4]), 2);
  QueueRemove(q, 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[3]), 1);  // the freed handle comes back
  // Freed handles come back last-freed first.
  QueueRemove(q, 2);
  QueueRemove(q, 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[4]), 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[3]), 2);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[5]), 3);
  const std::vector<MeshVertex*> want = {&keys[5], &keys[4], &keys[3], &keys[2], &keys[1], &keys[0]};
  EXPECT_EQ(Drain(q), want);
  QueueDestroy(&hooks_, q);
}

// At one location the heap's key wins; +0 and -0 are one location.
TEST_F(EventQueueTest, HeapKeyBeforeSortedKeyAtSameLocation) {
  MeshVertex sorted = Key(0, 1);
  MeshVertex later = Key(2, 0);
  MeshVertex heap = Key(-0.0f, 1);
  EventQueue* q = QueueCreate(&hooks_, 8);
  ASSERT_NE(q, nullptr);
  QueueAdd(&hooks_, q, &later);
  QueueAdd(&hooks_, q, &sorted);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &heap), 1);
  EXPECT_EQ(QueuePeekMin(q), &heap);
  const std::vector<MeshVertex*> want = {&heap, &sorted, &later};
  EXPECT_EQ(Drain(q), want);
  QueueDestroy(&hooks_, q);
}

TEST_F(EventQueueTest, DeletedPendingSlotsAreSkipped) {
  MeshVertex a = Key(0, 0), b = Key(1, 0), c = Key(2, 0), d = Key(3, 0), h = Key(2.5f, 0);
  EventQueue* q = QueueCreate(&hooks_, 8);
  ASSERT_NE(q, nullptr);
  const QueueHandle hc = QueueAdd(&hooks_, q, &c);
  const QueueHandle ha = QueueAdd(&hooks_, q, &a);
  const QueueHandle hd = QueueAdd(&hooks_, q, &d);
  const QueueHandle hb = QueueAdd(&hooks_, q, &b);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);

  QueueRemove(q, hb);  // not the smallest: its slot waits, emptied
  EXPECT_EQ(QueuePeekMin(q), &a);
  QueueRemove(q, ha);  // the smallest: extraction skips past b's slot too
  EXPECT_EQ(QueuePeekMin(q), &c);

  EXPECT_EQ(QueueAdd(&hooks_, q, &h), 1);
  QueueRemove(q, hc);
  EXPECT_EQ(QueuePeekMin(q), &h);  // 2.5 before d at 3
  QueueRemove(q, hd);              // no pending key left
  EXPECT_EQ(QueuePeekMin(q), &h);
  EXPECT_EQ(q->size, 0);
  const std::vector<MeshVertex*> want = {&h};
  EXPECT_EQ(Drain(q), want);
  QueueDestroy(&hooks_, q);
}

// A taken key leaves deleted slots behind it that are skipped at once.
TEST_F(EventQueueTest, TakingSkipsDeletedSlots) {
  MeshVertex a = Key(0, 0), b = Key(0, 1), c = Key(0, 2), d = Key(0, 3);
  EventQueue* q = QueueCreate(&hooks_, 8);
  ASSERT_NE(q, nullptr);
  QueueAdd(&hooks_, q, &a);
  const QueueHandle hb = QueueAdd(&hooks_, q, &b);
  const QueueHandle hc = QueueAdd(&hooks_, q, &c);
  QueueAdd(&hooks_, q, &d);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  QueueRemove(q, hc);
  QueueRemove(q, hb);
  EXPECT_EQ(q->size, 4);  // a is still last in order: nothing shrinks yet
  EXPECT_EQ(QueueTakeMin(q), &a);
  EXPECT_EQ(q->size, 1);
  EXPECT_EQ(QueuePeekMin(q), &d);
  const std::vector<MeshVertex*> want = {&d};
  EXPECT_EQ(Drain(q), want);
  QueueDestroy(&hooks_, q);
}

// Equal heap keys come out in an order fixed by the sift rules: a new key
// equal to its parent stays below it, and of two equal children the right
// one moves up.
TEST_F(EventQueueTest, HeapTieRules) {
  struct Case {
    const char* what;
    std::vector<float> us;     // heap keys (u, 0), inserted in this order
    std::vector<int> taken;    // indices into us, in extraction order
  };
  const Case cases[] = {
      {"equal to the parent: stays below", {1, 1}, {0, 1}},
      {"three equal", {1, 1, 1}, {0, 2, 1}},
      // After the first take the larger key 2 sifts down from the root past
      // two equal children; the right one (the third key) replaces it.
      {"equal children: the right one moves up", {1, 1, 1, 2}, {0, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MeshVertex> keys;
    for (float u : c.us) keys.push_back(Key(u, 0));
    EventQueue* q = QueueCreate(&hooks_, 8);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
    for (MeshVertex& k : keys) QueueAdd(&hooks_, q, &k);
    std::vector<MeshVertex*> want;
    for (int i : c.taken) want.push_back(&keys[i]);
    EXPECT_EQ(Drain(q), want);
    QueueDestroy(&hooks_, q);
  }
}

TEST_F(EventQueueTest, DeletingLastHeapKeyLeavesNone) {
  MeshVertex k = Key(1, 1), pending = Key(3, 3);
  EventQueue* q = QueueCreate(&hooks_, 8);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  QueueRemove(q, QueueAdd(&hooks_, q, &k));
  EXPECT_EQ(QueuePeekMin(q), nullptr);
  EXPECT_EQ(QueueTakeMin(q), nullptr);
  QueueDestroy(&hooks_, q);

  // With a pending key, the emptied heap does not hide it.
  q = QueueCreate(&hooks_, 8);
  ASSERT_NE(q, nullptr);
  QueueAdd(&hooks_, q, &pending);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  QueueRemove(q, QueueAdd(&hooks_, q, &k));
  EXPECT_EQ(QueuePeekMin(q), &pending);
  const std::vector<MeshVertex*> want = {&pending};
  EXPECT_EQ(Drain(q), want);
  QueueDestroy(&hooks_, q);
}

// Up to 11 pending keys are ordered by insertion sort alone, which keeps
// equal keys in insertion order within `order`: they come out last inserted
// first. Any partition step (and so any use of the generator) would break
// that for the all-equal rows.
TEST_F(EventQueueTest, UpToElevenKeysInsertionSortOnly) {
  std::mt19937 rng(7);
  for (int n = 1; n <= 11; ++n) {
    for (int distinctValues : {1, 2, 3, 11}) {
      SCOPED_TRACE(::testing::Message() << n << " keys from " << distinctValues << " values");
      std::uniform_int_distribution<int> pick(0, distinctValues - 1);
      std::vector<MeshVertex> keys;
      for (int i = 0; i < n; ++i) keys.push_back(Key(static_cast<float>(pick(rng)), static_cast<float>(pick(rng) % 2)));
      EventQueue* q = QueueCreate(&hooks_, n + 8);
      ASSERT_NE(q, nullptr);
      for (MeshVertex& k : keys) QueueAdd(&hooks_, q, &k);
      ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
      std::vector<int> want(n);
      for (int i = 0; i < n; ++i) want[i] = i;
      std::sort(want.begin(), want.end(), [&](int x, int y) {
        const MeshVertex& a = keys[x];
        const MeshVertex& b = keys[y];
        if (a.u != b.u || a.v != b.v) return SweepOrderLeq(&a, &b);
        return x > y;  // equal keys: last inserted first
      });
      std::vector<MeshVertex*> wantKeys;
      for (int i : want) wantKeys.push_back(&keys[i]);
      EXPECT_EQ(Drain(q), wantKeys);
      QueueDestroy(&hooks_, q);
    }
  }
}

// The sort of the pending keys, written out from its definition: a seeded
// quicksort of `order` (largest first) over ranges of 12 or more, smaller
// part first, insertion sort below. Ordered keys only (no NaN).
std::vector<int> ModelPendingOrder(const std::vector<MeshVertex>& keys) {
  const int n = static_cast<int>(keys.size());
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  auto leq = [&](int x, int y) { return SweepOrderLeq(&keys[x], &keys[y]); };
  std::vector<std::pair<int, int>> stack = {{0, n - 1}};
  uint32_t state = 2016473283u;
  while (!stack.empty()) {
    auto [first, last] = stack.back();
    stack.pop_back();
    while (last - first > 10) {
      state = state * 1539415821u + 1;
      const int p = first + static_cast<int>(state % static_cast<uint32_t>(last - first + 1));
      std::swap(order[p], order[first]);
      const int pivot = order[first];
      int i = first - 1;
      int j = last + 1;
      for (;;) {
        do ++i;
        while (!leq(order[i], pivot));
        do --j;
        while (!leq(pivot, order[j]));
        std::swap(order[i], order[j]);
        if (!(i < j)) break;
      }
      std::swap(order[i], order[j]);
      if (i - first < last - j) {
        stack.push_back({j + 1, last});
        last = i - 1;
      } else {
        stack.push_back({first, i - 1});
        first = j + 1;
      }
    }
    for (int k = first + 1; k <= last; ++k) {
      const int taken = order[k];
      int gap = k;
      while (gap > first && !leq(taken, order[gap - 1])) {
        order[gap] = order[gap - 1];
        --gap;
      }
      order[gap] = taken;
    }
  }
  return order;
}

// Equal keys leave the sort in an order fixed by the insertion sequence (the
// sweep merges coincident vertices in that order, so it shows in the
// output): the queue must reproduce the seeded sort exactly, by record, both
// when it sorts copies of the keys and when memory for them is refused and
// it sorts in place.
TEST_F(EventQueueTest, PendingOrderMatchesSeededSort) {
  std::mt19937 rng(12345);
  std::vector<int> sizes;
  for (int n = 0; n <= 40; ++n) sizes.push_back(n);
  sizes.insert(sizes.end(), {100, 257, 1000, 4000});
  for (int n : sizes) {
    for (int distinctValues : {1, 3, 50, 1000000}) {
      SCOPED_TRACE(::testing::Message() << n << " keys from " << distinctValues << " values");
      std::uniform_int_distribution<int> pick(0, distinctValues - 1);
      std::vector<MeshVertex> keys;
      for (int i = 0; i < n; ++i) keys.push_back(Key(static_cast<float>(pick(rng) % 7), static_cast<float>(pick(rng))));
      const std::vector<int> model = ModelPendingOrder(keys);
      std::vector<MeshVertex*> want;
      for (auto it = model.rbegin(); it != model.rend(); ++it) want.push_back(&keys[*it]);
      for (const bool inPlace : {false, true}) {
        EventQueue* q = QueueCreate(&hooks_, n + 8);
        ASSERT_NE(q, nullptr);
        for (MeshVertex& k : keys) QueueAdd(&hooks_, q, &k);
        if (inPlace) counters_.failAt = counters_.requests + 2;  // the order array succeeds, the copy fails
        ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
        counters_.failAt = -1;
        EXPECT_EQ(Drain(q), want) << (inPlace ? "in place" : "copies");
        QueueDestroy(&hooks_, q);
      }
    }
  }
}

// Sets of keys that all differ take faster sorts (small and large sets
// their own): they must give the seeded sort's order, for keys of any sign
// and magnitude, keys that share u or the bytes of u, and fall back to the
// seeded sort whenever two keys compare equal, -0 and +0 included.
TEST_F(EventQueueTest, DistinctKeysOfAnyMagnitudeMatchSeededSort) {
  std::mt19937 rng(777);
  auto anyFloat = [&rng] {
    for (;;) {
      const uint32_t bits = static_cast<uint32_t>(rng());
      float f;
      std::memcpy(&f, &bits, sizeof f);
      if (std::isfinite(f)) return f;
    }
  };
  struct Case {
    const char* name;
    int n;
    int tie;  // 0: none planted; 1: an exact copy; 2: the same key with -0 for +0
  };
  const Case cases[] = {{"20 keys", 20, 0}, {"32 keys, one copied", 32, 1}, {"32 keys, -0 and +0", 32, 2},
                        {"33 keys", 33, 0}, {"63 keys", 63, 0}, {"64 keys", 64, 0}, {"64 keys, -0 and +0", 64, 2},
                        {"3000 keys", 3000, 0},
                        {"3000 keys, one copied", 3000, 1}, {"3000 keys, -0 and +0", 3000, 2}};
  for (const Case& c : cases) {
    for (const char* shape : {"random", "few u", "one u", "u near 1"}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << shape);
      std::vector<MeshVertex> keys;
      for (int i = 0; i < c.n; ++i) {
        float u = anyFloat();
        if (std::string(shape) == "few u") u = static_cast<float>(i % 5) - 2;
        if (std::string(shape) == "one u") u = 0.5f;
        if (std::string(shape) == "u near 1") u = 1.0f + static_cast<float>(rng() % 4096) * 0x1p-23f;
        keys.push_back(Key(u, anyFloat()));
      }
      if (c.tie == 1) keys[c.n / 3] = keys[2 * c.n / 3];
      if (c.tie == 2) {
        keys[c.n / 3] = Key(0.0f, 7.0f);
        keys[2 * c.n / 3] = Key(-0.0f, 7.0f);
      }
      const std::vector<int> model = ModelPendingOrder(keys);
      std::vector<MeshVertex*> want;
      for (auto it = model.rbegin(); it != model.rend(); ++it) want.push_back(&keys[*it]);
      EventQueue* q = QueueCreate(&hooks_, c.n + 8);
      ASSERT_NE(q, nullptr);
      for (MeshVertex& k : keys) QueueAdd(&hooks_, q, &k);
      ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
      EXPECT_EQ(Drain(q), want);
      QueueDestroy(&hooks_, q);
    }
  }
}

// Where NaN coordinates may appear among the random keys.
enum class NaNKeys { None, PendingU, Anywhere };

// Random keys, many equal, against a record of which keys are live: pending
// keys, then a mix of heap insertions (never before the last key taken, as in
// the sweep), deletions by either kind of handle, peeks and extractions.
// Every live key must come out exactly once, and a peek must agree with the
// next take. Finite keys must come out in sweep order, except where NaN keys
// can disturb it: a pending key with NaN u compares false with every key, and
// the sort's bounded scans leave the other keys in order; a key with NaN v
// compares by u with keys of another u but not with keys of its own, and the
// heap's sift steps assume comparable keys, so with those only the
// bookkeeping is checked. (Passes reject non-finite input before the sweep.)
void RandomRounds(MemoryHooks* hooks, NaNKeys nanKeys, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> chance(0, 1);
  const double nanChance = nanKeys == NaNKeys::None ? 0.0 : 0.03;
  auto coordinate = [&](int base, bool mayBeNaN) -> float {
    if (mayBeNaN && chance(rng) < nanChance) return kNaN;
    return static_cast<float>(base + static_cast<int>(rng() % 4));
  };
  auto makeKey = [&](int baseU, bool pending) {
    const bool nanU = nanKeys == NaNKeys::Anywhere || (nanKeys == NaNKeys::PendingU && pending);
    const float u = coordinate(baseU, nanU);
    const float v = coordinate(0, nanKeys == NaNKeys::Anywhere);
    return Key(u, v);
  };
  for (int round = 0; round < 150; ++round) {
    const int n = round < 145 ? static_cast<int>(rng() % 200) : 3000;
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << n << " pending keys");
    std::deque<MeshVertex> store;  // stable addresses
    std::vector<std::pair<MeshVertex*, QueueHandle>> live;
    std::unordered_map<MeshVertex*, std::size_t> where;  // key -> index in live
    auto addLive = [&](MeshVertex* k, QueueHandle h) {
      where[k] = live.size();
      live.emplace_back(k, h);
    };
    auto dropLive = [&](MeshVertex* k) {
      const std::size_t i = where.at(k);
      where.erase(k);
      if (i + 1 != live.size()) {
        live[i] = live.back();
        where[live[i].first] = i;
      }
      live.pop_back();
    };

    EventQueue* q = QueueCreate(hooks, n + 8);
    ASSERT_NE(q, nullptr);
    struct Destroy {
      MemoryHooks* hooks;
      EventQueue* q;
      ~Destroy() { QueueDestroy(hooks, q); }
    } destroyAtExit{hooks, q};

    for (int i = 0; i < n; ++i) {
      store.push_back(makeKey(0, true));
      const QueueHandle h = QueueAdd(hooks, q, &store.back());
      ASSERT_EQ(h, ~i);
      addLive(&store.back(), h);
    }
    ASSERT_EQ(QueuePrepare(hooks, q), 1);

    const MeshVertex* lastTaken = nullptr;  // last finite key taken
    MeshVertex* peeked = nullptr;
    for (int step = 0;; ++step) {
      const double op = chance(rng);
      const bool draining = step > 4 * n + 50;
      if (!draining && op < 0.25) {
        // A heap key at or after the last key taken.
        MeshVertex k = makeKey(lastTaken == nullptr ? 0 : static_cast<int>(lastTaken->u), false);
        if (lastTaken != nullptr && k.u == lastTaken->u && k.v < lastTaken->v) k.v = lastTaken->v;
        store.push_back(k);
        const QueueHandle h = QueueAdd(hooks, q, &store.back());
        ASSERT_GT(h, 0);
        ASSERT_NE(h, InvalidQueueHandle);
        for (const auto& entry : live) ASSERT_NE(entry.second, h) << "handle given twice";
        addLive(&store.back(), h);
        peeked = nullptr;
      } else if (!draining && op < 0.40 && !live.empty()) {
        const auto [k, h] = live[rng() % live.size()];
        QueueRemove(q, h);
        dropLive(k);
        peeked = nullptr;
      } else if (op < 0.50) {
        peeked = QueuePeekMin(q);
        ASSERT_EQ(peeked == nullptr, live.empty());
      } else {
        MeshVertex* k = QueueTakeMin(q);
        if (peeked != nullptr) {
          ASSERT_EQ(k, peeked) << "peek and take disagree";
        }
        peeked = nullptr;
        if (live.empty()) {
          ASSERT_EQ(k, nullptr);
          if (draining) break;
          continue;
        }
        ASSERT_NE(k, nullptr) << live.size() << " live keys lost";
        ASSERT_EQ(where.count(k), 1u) << "key taken twice, or a deleted key taken";
        dropLive(k);
        if (std::isnan(k->u) || std::isnan(k->v)) continue;
        if (lastTaken != nullptr && nanKeys != NaNKeys::Anywhere) {
          ASSERT_TRUE(SweepOrderLeq(lastTaken, k))
              << "(" << k->u << ", " << k->v << ") after (" << lastTaken->u << ", " << lastTaken->v << ")";
        }
        lastTaken = k;
      }
    }
  }
}

TEST_F(EventQueueTest, RandomOperationsAgainstReference) { RandomRounds(&hooks_, NaNKeys::None, 99); }
TEST_F(EventQueueTest, RandomOperationsWithNaNInPendingU) { RandomRounds(&hooks_, NaNKeys::PendingU, 100); }
TEST_F(EventQueueTest, RandomOperationsWithNaNAnywhere) { RandomRounds(&hooks_, NaNKeys::Anywhere, 101); }

// Many pending keys with NaN coordinates: they compare false with every key,
// so partitions around them must not overlap (with overlapping parts every
// such key doubled the sort's time: 40 of them took half a minute). Every key
// comes out exactly once, and the finite keys in sweep order.
TEST_F(EventQueueTest, ManyNaNKeysSortOnceEach) {
  constexpr int n = 10000;
  struct Case {
    const char* name;
    int nanEvery;  // every k-th key has a NaN (1: all of them)
    bool nanInU;   // NaN in u (else in v, with a finite u)
  };
  const Case cases[] = {{"all u NaN", 1, true}, {"all v NaN", 1, false},
                        {"every 3rd u NaN", 3, true}, {"every 50th u NaN", 50, true},
                        {"every 2nd v NaN", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    std::vector<MeshVertex> keys;
    for (int i = 0; i < n; ++i) {
      const float u = static_cast<float>(rng() % 100);
      const float v = static_cast<float>(rng() % 100);
      if (i % c.nanEvery == 0) {
        keys.push_back(c.nanInU ? Key(kNaN, v) : Key(u, kNaN));
      } else {
        keys.push_back(Key(u, v));
      }
    }
    EventQueue* q = QueueCreate(&hooks_, n + 8);
    ASSERT_NE(q, nullptr);
    for (MeshVertex& k : keys) QueueAdd(&hooks_, q, &k);
    ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
    const std::vector<MeshVertex*> out = Drain(q);
    QueueDestroy(&hooks_, q);

    ASSERT_EQ(out.size(), keys.size());
    std::vector<int> seen(n, 0);
    for (MeshVertex* k : out) ++seen[k - keys.data()];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n) << "every key exactly once";
    if (c.nanInU) {
      const MeshVertex* last = nullptr;
      for (MeshVertex* k : out) {
        if (std::isnan(k->u)) continue;
        if (last != nullptr) {
          ASSERT_TRUE(SweepOrderLeq(last, k)) << "(" << k->u << ", " << k->v << ") after (" << last->u << ", " << last->v << ")";
        }
        last = k;
      }
    }
  }
}

// A vertex that moves to another record takes its queue entry along, pending
// or in the heap, and comes out where the old record would have; a handle
// that no longer holds the old key is left alone.
TEST_F(EventQueueTest, ReplacedKeyComesOutInItsPlace) {
  MeshVertex keys[5] = {Key(3, 0), Key(1, 0), Key(2, 0), Key(0, 5), Key(2, 5)};
  MeshVertex movedPending = keys[2];
  MeshVertex movedHeap = keys[4];
  MeshVertex stranger = Key(9, 9);
  EventQueue* q = QueueCreate(&hooks_, 8);
  ASSERT_NE(q, nullptr);
  QueueHandle h[5];
  for (int i = 0; i < 3; ++i) h[i] = QueueAdd(&hooks_, q, &keys[i]);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  for (int i = 3; i < 5; ++i) h[i] = QueueAdd(&hooks_, q, &keys[i]);

  QueueReplaceKey(q, h[2], &keys[2], &movedPending);
  QueueReplaceKey(q, h[4], &keys[4], &movedHeap);
  QueueReplaceKey(q, h[0], &stranger, &stranger);  // h[0] holds keys[0]: no change
  QueueReplaceKey(q, h[3], &keys[3], &keys[3]);
  const std::vector<MeshVertex*> want = {&keys[3], &keys[1], &movedPending, &movedHeap, &keys[0]};
  EXPECT_EQ(Drain(q), want);
  QueueDestroy(&hooks_, q);
}

// Pending keys: the n-th key of a queue of capacity n doubles the array.
TEST_F(EventQueueTest, PendingArrayGrowsByDoubling) {
  MeshVertex keys[9] = {Key(8, 0), Key(7, 0), Key(6, 0), Key(5, 0), Key(4, 0),
                        Key(3, 0), Key(2, 0), Key(1, 0), Key(0, 0)};
  EventQueue* q = QueueCreate(&hooks_, 4);
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QueueAdd(&hooks_, q, &keys[i]), ~i);
  EXPECT_EQ(q->capacity, 4);
  EXPECT_EQ(counters_.reallocations, 0);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[3]), -4);
  EXPECT_EQ(q->capacity, 8);
  EXPECT_EQ(counters_.reallocations, 1);
  for (int i = 4; i < 9; ++i) EXPECT_EQ(QueueAdd(&hooks_, q, &keys[i]), ~i);
  EXPECT_EQ(q->capacity, 16);
  EXPECT_EQ(counters_.reallocations, 2);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  std::vector<MeshVertex*> want;
  for (int i = 8; i >= 0; --i) want.push_back(&keys[i]);
  EXPECT_EQ(Drain(q), want);
  QueueDestroy(&hooks_, q);
}

// Heap keys: more than half of the capacity in use doubles both heap arrays.
TEST_F(EventQueueTest, HeapGrowsByDoubling) {
  std::vector<MeshVertex> keys;
  for (int i = 0; i < 9; ++i) keys.push_back(Key(static_cast<float>((i * 5) % 9), 0));
  EventQueue* q = QueueCreate(&hooks_, 4);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[0]), 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[1]), 2);
  EXPECT_EQ(q->heap->capacity, 4);
  EXPECT_EQ(counters_.reallocations, 0);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[2]), 3);
  EXPECT_EQ(q->heap->capacity, 8);
  EXPECT_EQ(counters_.reallocations, 2);  // handleAt and entries
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[3]), 4);
  EXPECT_EQ(q->heap->capacity, 8);
  for (int i = 4; i < 9; ++i) EXPECT_EQ(QueueAdd(&hooks_, q, &keys[i]), i + 1);
  EXPECT_EQ(q->heap->capacity, 32);
  EXPECT_EQ(counters_.reallocations, 6);
  std::vector<MeshVertex*> want(9);
  for (int i = 0; i < 9; ++i) want[static_cast<int>(keys[i].u)] = &keys[i];
  EXPECT_EQ(Drain(q), want);
  QueueDestroy(&hooks_, q);
}

TEST_F(EventQueueTest, NoGrowthWithoutReallocateHook) {
  hooks_.reallocate = nullptr;
  MeshVertex keys[4] = {Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0)};

  EventQueue* q = QueueCreate(&hooks_, 4);
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QueueAdd(&hooks_, q, &keys[i]), ~i);
  MeshVertex** before = q->keys;
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[3]), InvalidQueueHandle);
  EXPECT_EQ(q->keys, before);
  EXPECT_EQ(q->capacity, 4);
  QueueDestroy(&hooks_, q);

  q = QueueCreate(&hooks_, 4);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[0]), 1);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[1]), 2);
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[2]), InvalidQueueHandle);
  EXPECT_EQ(q->heap->capacity, 4);
  QueueDestroy(&hooks_, q);
}

TEST_F(EventQueueTest, FailedReallocateKeepsOldArrays) {
  counters_.failReallocations = true;
  MeshVertex keys[4] = {Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0)};

  EventQueue* q = QueueCreate(&hooks_, 4);
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 3; ++i) QueueAdd(&hooks_, q, &keys[i]);
  MeshVertex** before = q->keys;
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[3]), InvalidQueueHandle);
  EXPECT_EQ(q->keys, before);
  EXPECT_EQ(q->capacity, 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(q->keys[i], &keys[i]);
  QueueDestroy(&hooks_, q);

  q = QueueCreate(&hooks_, 4);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(QueuePrepare(&hooks_, q), 1);
  QueueAdd(&hooks_, q, &keys[0]);
  QueueAdd(&hooks_, q, &keys[1]);
  int32_t* handleAt = q->heap->handleAt;
  HeapEntry* entries = q->heap->entries;
  EXPECT_EQ(QueueAdd(&hooks_, q, &keys[2]), InvalidQueueHandle);
  EXPECT_EQ(q->heap->handleAt, handleAt);
  EXPECT_EQ(q->heap->entries, entries);
  EXPECT_EQ(q->heap->capacity, 4);
  QueueDestroy(&hooks_, q);
}

// Hooks whose k-th reallocation fails: lets the first heap array grow and
// the second fail.
struct SecondReallocFails {
  testing::HookCounters counters;
  int reallocCalls = 0;
  int failAt = 2;

  static void* Allocate(void* user, uint32_t size) {
    return testing::CountingAllocate(&static_cast<SecondReallocFails*>(user)->counters, size);
  }
  static void* Reallocate(void* user, void* block, uint32_t size) {
    auto* self = static_cast<SecondReallocFails*>(user);
    if (++self->reallocCalls == self->failAt) return nullptr;
    return testing::CountingReallocate(&self->counters, block, size);
  }
  static void Release(void* user, void* block) {
    testing::CountingRelease(&static_cast<SecondReallocFails*>(user)->counters, block);
  }
};

TEST_F(EventQueueTest, HeapGrowthFailingHalfwayLeavesQueueDestroyable) {
  SecondReallocFails failing;
  MemoryHooks hooks{};
  hooks.allocate = SecondReallocFails::Allocate;
  hooks.reallocate = SecondReallocFails::Reallocate;
  hooks.release = SecondReallocFails::Release;
  hooks.userData = &failing;
  MeshVertex keys[3] = {Key(0, 0), Key(1, 0), Key(2, 0)};
  EventQueue* q = QueueCreate(&hooks, 4);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(QueuePrepare(&hooks, q), 1);
  QueueAdd(&hooks, q, &keys[0]);
  QueueAdd(&hooks, q, &keys[1]);
  HeapEntry* entries = q->heap->entries;
  EXPECT_EQ(QueueAdd(&hooks, q, &keys[2]), InvalidQueueHandle);
  EXPECT_EQ(failing.reallocCalls, 2);
  EXPECT_EQ(q->heap->entries, entries);  // the array that failed to grow stays
  QueueDestroy(&hooks, q);
  EXPECT_EQ(failing.counters.Outstanding(), 0);
}

TEST_F(EventQueueTest, AllocationFailures) {
  // QueueCreate makes five blocks; failing any of them leaves nothing behind.
  for (int64_t k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    counters_.requests = 0;
    counters_.failAt = k;
    EXPECT_EQ(QueueCreate(&hooks_, 8), nullptr);
    EXPECT_EQ(counters_.Outstanding(), 0);
  }
  counters_.failAt = -1;
  counters_.requests = 0;
  EventQueue* q = QueueCreate(&hooks_, 8);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(counters_.requests, 5);

  MeshVertex k = Key(0, 0);
  QueueAdd(&hooks_, q, &k);
  counters_.failAt = counters_.requests + 1;
  EXPECT_EQ(QueuePrepare(&hooks_, q), 0);
  EXPECT_EQ(q->order, nullptr);
  EXPECT_EQ(q->initialized, 0);
  QueueDestroy(&hooks_, q);
}

}  // namespace
}  // namespace orvanel
