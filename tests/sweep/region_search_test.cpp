// The region search's run summaries and copies (sweep/region_search.h)
// checked against the predicate itself: a summary that excludes a run must
// mean the predicate is false for every region of it, and a copy must test
// as the region does, on adversarial coordinates (points a few units in the
// last place apart, products that underflow, subnormals, huge spans, ends at
// the event's place).
#include "sweep/region_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace orvanel {
namespace {

// Upper edges with their ends and regions, outside any mesh: only what the
// predicate and the summary read (origin, twin, the vertices' u and v).
struct Edges {
  std::vector<MeshVertex> vertices;  // 2 per edge: left end, right end
  std::vector<HalfEdgePair> pairs;
  std::vector<SweepRegion> regions;

  explicit Edges(size_t n) : vertices(2 * n), pairs(n), regions(n) {
    for (size_t k = 0; k < n; ++k) {
      HalfEdge* q = &pairs[k].first;  // leftward: origin is the right end
      q->twin = &pairs[k].second;
      pairs[k].second.twin = q;
      pairs[k].second.origin = &vertices[2 * k];
      q->origin = &vertices[2 * k + 1];
      regions[k].upperEdge = q;
    }
  }
  MeshVertex& Left(size_t k) { return vertices[2 * k]; }
  MeshVertex& Right(size_t k) { return vertices[2 * k + 1]; }
};

// The event E, the probe region whose upper edge leaves E, and a
// tessellator whose currentEvent is E.
struct Probe {
  MeshVertex event{};
  MeshVertex farEnd{};
  HalfEdgePair pair{};
  SweepRegion region{};
  Tesselator tess{};
  Probe(float u, float v) {
    event.u = u;
    event.v = v;
    farEnd.u = u + 1;
    farEnd.v = v;
    pair.first.twin = &pair.second;
    pair.second.twin = &pair.first;
    pair.first.origin = &farEnd;  // the probe's edge runs leftwards from farEnd to E
    pair.second.origin = &event;
    region.upperEdge = &pair.first;
    tess.currentEvent = &event;
  }
  RegionsBelowEvent Bounds() const { return RegionsBelowEvent{&tess, &region}; }
  bool Predicate(const SweepRegion& r) const { return RegionAtOrBelow(&tess, &region, &r) != 0; }
};

// A coordinate near `at`: equal, a few units in the last place away, a tiny
// or subnormal step away, or far away; now and then huge or tiny in itself.
float Near(std::mt19937& rng, float at) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const float sign = pick(2) ? 1.0f : -1.0f;
  switch (pick(8)) {
    case 0: return at;
    case 1: {
      float x = at;
      for (int k = pick(4) + 1; k > 0; --k) x = std::nextafter(x, sign * std::numeric_limits<float>::infinity());
      return x;
    }
    case 2: return at + sign * std::ldexp(1.0f, -pick(150));  // down to subnormal steps
    case 3: return at + sign * std::ldexp(static_cast<float>(rng() % 1000) / 1000.0f, pick(64) - 32);
    case 4: return sign * std::ldexp(1.0f, 60 - pick(8));  // huge
    case 5: return sign * std::ldexp(1.0f, -126 - pick(20));  // subnormal
    default: return at + sign * static_cast<float>(rng() % 100000) / 1000.0f;
  }
}

// For many random runs around many events: whenever the run's summary
// excludes it, no region of it holds the predicate; every copy that tells
// tests as its region does. Counts the runs excluded, so that the test is seen to reach
// the skipping case, near-misses included.
TEST(RegionSearch, SummaryExcludesOnlyRegionsThePredicateRejects) {
  std::mt19937 rng(20261224);
  int64_t excluded = 0, excludedNearMiss = 0, checked = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const float eu = trial % 3 == 0 ? 0.0f : Near(rng, 1.0f);
    const float ev = trial % 5 == 0 ? 0.0f : Near(rng, -3.0f);
    Probe probe(eu, ev);
    const RegionsBelowEvent bounds = probe.Bounds();
    const size_t n = 1 + rng() % 4;
    Edges edges(n);
    for (size_t k = 0; k < n; ++k) {
      // Ends mostly left and right of E and below it, at adversarial distances.
      edges.Left(k).u = Near(rng, eu);
      edges.Left(k).v = Near(rng, ev);
      edges.Right(k).u = Near(rng, eu);
      edges.Right(k).v = Near(rng, ev);
      if (rng() % 8) edges.Left(k).u = std::fmin(edges.Left(k).u, eu);
      if (rng() % 8) edges.Right(k).u = std::fmax(edges.Right(k).u, eu);
      if (rng() % 8) edges.Left(k).v = std::fmin(edges.Left(k).v, ev);
      if (rng() % 8) edges.Right(k).v = std::fmin(edges.Right(k).v, ev);
      if (rng() % 50 == 0) edges.pairs[k].second.origin = &probe.event;  // the left end is E itself
    }
    float s[3];
    bounds.Start(s);
    bool anyHolds = false;
    bool anyTiny = false;
    bool copied = true;
    for (size_t k = 0; k < n; ++k) {
      float copy[4];
      copied = bounds.Read(copy, &edges.regions[k]) && copied;
      bounds.Add(s, copy);
      const bool holds = probe.Predicate(edges.regions[k]);
      anyHolds = anyHolds || holds;
      const int32_t verdict = bounds.FromCopy(copy);
      if (verdict >= 0) {
        EXPECT_EQ(verdict != 0, holds) << "trial " << trial << " edge " << k;
      } else {
        EXPECT_TRUE(copy[0] == eu && copy[1] == ev) << "a copy not at E's place must tell";
      }
      const float side = EdgeSide(Destination(edges.regions[k].upperEdge), &probe.event, edges.regions[k].upperEdge->origin);
      anyTiny = anyTiny || std::fabs(side) < std::numeric_limits<float>::min();
      ++checked;
    }
    if (copied && bounds.Excludes(s)) {
      ++excluded;
      excludedNearMiss += anyTiny;
      ASSERT_FALSE(anyHolds) << "trial " << trial << ": the summary excluded a region the predicate accepts";
    }
  }
  EXPECT_GT(excluded, 2000);
  EXPECT_GT(excludedNearMiss, 100) << "no excluded run came near the underflow boundary";
  EXPECT_GT(checked, 400000);
}

// The scan of a listed run's array (FirstNotFalse, a block of copies at a
// time without branches) stops at the copy where FromCopy, copy by copy,
// first says anything but false, for every length of the array: on
// adversarial copies (mostly false ones, so that whole blocks are passed),
// ends at E's place, spans of zero width and products that overflow.
TEST(RegionSearch, ArrayScanStopsWhereTheCopiesDo) {
  std::mt19937 rng(7);
  int64_t deep = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const float eu = trial % 3 == 0 ? 0.0f : Near(rng, 1.0f);
    const float ev = trial % 5 == 0 ? 0.0f : Near(rng, -3.0f);
    Probe probe(eu, ev);
    const RegionsBelowEvent bounds = probe.Bounds();
    float list[RunSplitNodes][4];
    int32_t first = RunSplitNodes;  // the first copy FromCopy does not call false
    for (int32_t i = 0; i < RunSplitNodes; ++i) {
      float* c = list[i];
      do {
        c[0] = rng() % 8 ? std::fmin(Near(rng, eu), eu) : Near(rng, eu);
        c[1] = rng() % 8 ? std::fmin(Near(rng, ev), ev) : Near(rng, ev);
        c[2] = rng() % 8 ? std::fmax(Near(rng, eu), eu) : Near(rng, eu);
        c[3] = rng() % 8 ? std::fmin(Near(rng, ev), ev) : Near(rng, ev);
        if (rng() % 40 == 0) {  // the left end at E's place
          c[0] = eu;
          c[1] = ev;
        }
      } while (bounds.FromCopy(c) != 0 && rng() % 64 != 0);
      if (first == RunSplitNodes && bounds.FromCopy(c) != 0) first = i;
    }
    deep += first >= 16;
    for (int32_t count = 0; count <= RunSplitNodes; ++count) {
      ASSERT_EQ(bounds.FirstNotFalse(list, count), std::min(first, count)) << "trial " << trial << " count " << count;
    }
  }
  EXPECT_GT(deep, 400) << "too few scans passed whole blocks (" << deep << ")";
}

// Hand-made runs at the edges of the proof.
TEST(RegionSearch, SummaryAtTheBoundaries) {
  const float tiny = std::ldexp(1.0f, -80);  // rise and gaps whose products (2^-160) underflow to 0
  struct Case {
    const char* what;
    float eu, ev;
    float lu, lv, ru, rv;
    bool excludes;
  };
  const Case cases[] = {
      {"well below: excluded", 0, 0, -1, -1, 1, -1, true},
      {"an end at E's height: walked", 0, 0, -1, -1, 1, 0, false},
      {"left end at E's place: walked", 0, 0, 0, 0, 1, -1, false},
      {"right end at E's u and height: walked", 0, 0, -1, -1, 0, 0, false},
      {"E outside the u range: walked", 2, 0, -1, -1, 1, -1, false},
      {"products underflow to 0 (the predicate holds): walked", 0, 0, -tiny, -tiny, tiny, -tiny, false},
      {"one product survives: excluded", 0, 0, -tiny, -tiny, 1, -tiny, true},
      {"an end one unit in the last place below: excluded", 1, 1, 0, std::nextafter(1.0f, 0.0f), 2,
       std::nextafter(1.0f, 0.0f), true},
      {"vertical edge at E's u: walked", 0, 0, 0, -2, 0, -1, false},
      {"not finite: never copied, walked", 0, 0, -1, -1, std::numeric_limits<float>::infinity(), -1, false},
      {"NaN: never copied, walked", 0, 0, -1, std::numeric_limits<float>::quiet_NaN(), 1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe(c.eu, c.ev);
    Edges edges(1);
    edges.Left(0).u = c.lu;
    edges.Left(0).v = c.lv;
    edges.Right(0).u = c.ru;
    edges.Right(0).v = c.rv;
    const RegionsBelowEvent bounds = probe.Bounds();
    float s[3], copy[4];
    bounds.Start(s);
    const bool copied = bounds.Read(copy, &edges.regions[0]);
    bounds.Add(s, copy);
    EXPECT_EQ(copied && bounds.Excludes(s), c.excludes);
    if (copied && bounds.Excludes(s)) {
      EXPECT_FALSE(probe.Predicate(edges.regions[0]));
    }
  }
}

}  // namespace
}  // namespace orvanel
