// Cost of the event queue's main use: every vertex of a mesh added, one
// preparation (the sort), then all of them taken out in sweep order.
//
// Reported per key: items_per_second, and time_per_key (the same figure
// inverted, printed with an SI prefix: "150n" is 150 ns); per_key_per_log2n
// divides it by log2(n), which stays flat when the total grows like n log n.
// The fitted complexity is printed after each family of runs.
//
// Two layouts of the same keys: vertices stored in random order, and
// vertices stored in sweep order but added in random order, so that the
// vertices one range of the sort touches lie close together in memory (their
// slots in the queue still do not). The sort compares about 1.3 n log2 n
// times either way; what grows faster than log2(n) per key is memory traffic
// once the keys outgrow the caches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "memory/memory_hooks.h"
#include "sweep/event_queue.h"

namespace orvanel {
namespace {

// Vertices at random locations in a square, as the sweep sees them after
// projection; a fixed seed so that every run sorts the same keys.
std::vector<MeshVertex> RandomVertices(int64_t n) {
  std::mt19937 rng(1234567);
  std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
  std::vector<MeshVertex> vertices(static_cast<std::size_t>(n));
  for (MeshVertex& v : vertices) {
    v = MeshVertex{};
    v.u = coordinate(rng);
    v.v = coordinate(rng);
  }
  return vertices;
}

// The vertices in sweep order in memory, and a random order of insertion.
struct SweepOrderedStorage {
  std::vector<MeshVertex> vertices;
  std::vector<MeshVertex*> insertion;
};

SweepOrderedStorage SweepOrdered(int64_t n) {
  SweepOrderedStorage s{RandomVertices(n), {}};
  std::sort(s.vertices.begin(), s.vertices.end(), [](const MeshVertex& a, const MeshVertex& b) {
    return a.u < b.u || (a.u == b.u && a.v < b.v);
  });
  for (MeshVertex& v : s.vertices) s.insertion.push_back(&v);
  std::mt19937 rng(7654321);
  std::shuffle(s.insertion.begin(), s.insertion.end(), rng);
  return s;
}

void SetCounters(benchmark::State& state, int64_t n) {
  const double keys = static_cast<double>(n);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
  const auto perKey = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  state.counters["time_per_key"] = benchmark::Counter(keys, perKey);
  state.counters["per_key_per_log2n"] = benchmark::Counter(keys * std::log2(keys), perKey);
}

// Fill, prepare and drain one queue with the given keys; false when a key
// was lost or duplicated or memory ran out.
bool FillPrepareDrain(MemoryHooks* hooks, MeshVertex* const* keys, int64_t n) {
  // The sweep driver's capacity: every vertex plus room for crossings.
  EventQueue* queue = QueueCreate(hooks, static_cast<int32_t>(n) + 8);
  if (queue == nullptr) return false;
  for (int64_t i = 0; i < n; ++i) keys[i]->queueHandle = QueueAdd(hooks, queue, keys[i]);
  if (QueuePrepare(hooks, queue) == 0) {
    QueueDestroy(hooks, queue);
    return false;
  }
  int64_t taken = 0;
  while (MeshVertex* v = QueueTakeMin(queue)) {
    benchmark::DoNotOptimize(v);
    ++taken;
  }
  QueueDestroy(hooks, queue);
  return taken == n;
}

void BM_FillPrepareDrain(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<MeshVertex> vertices = RandomVertices(n);
  std::vector<MeshVertex*> keys;
  for (MeshVertex& v : vertices) keys.push_back(&v);
  MemoryHooks hooks = DefaultMemoryHooks;
  for (auto _ : state) {
    if (!FillPrepareDrain(&hooks, keys.data(), n)) {
      state.SkipWithError("queue failed");
      break;
    }
  }
  SetCounters(state, n);
}

void BM_FillPrepareDrainSweepOrderedStorage(benchmark::State& state) {
  const int64_t n = state.range(0);
  SweepOrderedStorage storage = SweepOrdered(n);
  MemoryHooks hooks = DefaultMemoryHooks;
  for (auto _ : state) {
    if (!FillPrepareDrain(&hooks, storage.insertion.data(), n)) {
      state.SkipWithError("queue failed");
      break;
    }
  }
  SetCounters(state, n);
}

BENCHMARK(BM_FillPrepareDrain)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_FillPrepareDrainSweepOrderedStorage)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
}  // namespace orvanel

BENCHMARK_MAIN();
