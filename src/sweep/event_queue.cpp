#include "sweep/event_queue.h"

#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/predicates.h"
#include "memory/kept_memory.h"

namespace orvanel {
namespace {

// Largest capacity that still doubles within a signed 32-bit integer.
constexpr int32_t MaxDoublableCapacity = INT32_MAX / 2;

// Quicksort constants: pending ranges waiting at once (smaller parts first
// keeps this near log2(n)); ranges of at most 11 entries go to insertion sort;
// the generator restarts from one seed on every preparation so that equal
// keys always come out in the same order.
constexpr int MaxPendingRanges = 50;
constexpr int32_t InsertionSortSpan = 10;  // last - first at most this
constexpr uint32_t SortSeed = 2016473283u;
constexpr uint32_t SortMultiplier = 1539415821u;

// Every record and array of the queue has its own slot of the memory kept
// between passes: the next sweep's queue takes it back when it is large
// enough.
void* Allocate(MemoryHooks* hooks, KeptSlot slot, uint64_t count, uint64_t itemBytes) {
  uint32_t bytes = 0;
  if (!CheckedSize(count, itemBytes, 0, bytes)) return nullptr;
  return TakeBlock(hooks, slot, bytes);
}

// Gives back a block of count items, if there is one.
void Release(MemoryHooks* hooks, KeptSlot slot, void* block, uint64_t count, uint64_t itemBytes) {
  if (block != nullptr) KeepBlock(hooks, slot, block, static_cast<uint32_t>(count * itemBytes));
}

// Resizes block to count items; null (block untouched) on failure.
void* Resize(MemoryHooks* hooks, KeptSlot slot, void* block, uint64_t count, uint64_t itemBytes) {
  uint32_t bytes = 0;
  if (!CheckedSize(count, itemBytes, 0, bytes)) return nullptr;
  return ResizeTakenBlock(hooks, slot, block, bytes);
}

inline bool KeyLeq(const MeshVertex* a, const MeshVertex* b) { return SweepOrderLeq(a, b); }

void SiftUp(QueueHeap* heap, int32_t p) {
  int32_t* handleAt = heap->handleAt;
  HeapEntry* entries = heap->entries;
  const int32_t h = handleAt[p];
  while (p > 1) {
    const int32_t q = p / 2;
    const int32_t parent = handleAt[q];
    if (KeyLeq(entries[parent].key, entries[h].key)) break;
    handleAt[p] = parent;
    entries[parent].heapIndex = p;
    p = q;
  }
  handleAt[p] = h;
  entries[h].heapIndex = p;
}

void SiftDown(QueueHeap* heap, int32_t p) {
  int32_t* handleAt = heap->handleAt;
  HeapEntry* entries = heap->entries;
  const int32_t h = handleAt[p];
  for (;;) {
    int32_t c = 2 * p;
    if (c < heap->size && KeyLeq(entries[handleAt[c + 1]].key, entries[handleAt[c]].key)) ++c;
    if (c > heap->size) break;
    const int32_t child = handleAt[c];
    if (KeyLeq(entries[h].key, entries[child].key)) break;
    handleAt[p] = child;
    entries[child].heapIndex = p;
    p = c;
  }
  handleAt[p] = h;
  entries[h].heapIndex = p;
}

QueueHandle HeapAdd(MemoryHooks* hooks, QueueHeap* heap, MeshVertex* vertex) {
  const int32_t p = heap->size + 1;
  if (2 * static_cast<int64_t>(p) > heap->capacity) {
    if (hooks->reallocate == nullptr || heap->capacity > MaxDoublableCapacity) {
      return InvalidQueueHandle;
    }
    const int32_t capacity = heap->capacity < 1 ? 2 : heap->capacity * 2;
    auto* handleAt = static_cast<int32_t*>(Resize(hooks, KeptQueueHandleAt, heap->handleAt, static_cast<uint64_t>(capacity) + 1, sizeof(int32_t)));
    if (handleAt == nullptr) return InvalidQueueHandle;
    heap->handleAt = handleAt;
    auto* entries = static_cast<HeapEntry*>(Resize(hooks, KeptQueueEntries, heap->entries, static_cast<uint64_t>(capacity) + 1, sizeof(HeapEntry)));
    if (entries == nullptr) return InvalidQueueHandle;
    heap->entries = entries;
    heap->capacity = capacity;
  }
  heap->size = p;
  int32_t handle = p;
  if (heap->freeHandle != 0) {
    handle = heap->freeHandle;
    heap->freeHandle = heap->entries[handle].heapIndex;
  }
  heap->handleAt[p] = handle;
  heap->entries[handle].key = vertex;
  heap->entries[handle].heapIndex = p;
  SiftUp(heap, p);
  return handle;
}

void FreeHandle(QueueHeap* heap, int32_t handle) {
  heap->entries[handle].key = nullptr;
  heap->entries[handle].heapIndex = heap->freeHandle;
  heap->freeHandle = handle;
}

MeshVertex* HeapTakeMin(QueueHeap* heap) {
  const int32_t h = heap->handleAt[1];
  MeshVertex* key = heap->entries[h].key;
  if (heap->size > 0) {
    heap->handleAt[1] = heap->handleAt[heap->size];
    heap->entries[heap->handleAt[1]].heapIndex = 1;
    FreeHandle(heap, h);
    --heap->size;
    if (heap->size > 0) SiftDown(heap, 1);
  }
  return key;
}

void HeapRemove(QueueHeap* heap, int32_t handle) {
  const int32_t p = heap->entries[handle].heapIndex;
  const int32_t h = heap->handleAt[heap->size];
  heap->handleAt[p] = h;
  heap->entries[h].heapIndex = p;
  --heap->size;
  if (p <= heap->size) {
    if (p <= 1 || KeyLeq(heap->entries[heap->handleAt[p / 2]].key, heap->entries[h].key)) {
      SiftDown(heap, p);
    } else {
      SiftUp(heap, p);
    }
  }
  FreeHandle(heap, handle);
}

inline MeshVertex* HeapMin(const QueueHeap* heap) { return heap->entries[heap->handleAt[1]].key; }

// What the sort moves: a slot of keys, or such a slot with a copy of its
// key's coordinates (so that the sort reads one contiguous array instead of
// following two pointers per comparison). Both compare exactly as
// SweepOrderLeq on the key, so the sort takes the same steps on either.
struct SortEntry {
  float u;
  float v;
  MeshVertex** slot;
};

// A slot by its index in keys, with the rank of its key among the distinct
// keys (0 the smallest): ranks compare exactly as the keys do, equal keys
// having one rank, so the sort takes the same steps on these as on the keys,
// each step a comparison of two integers.
struct RankEntry {
  uint32_t rank;
  uint32_t index;
};

inline bool EntryLeq(MeshVertex** a, MeshVertex** b) { return KeyLeq(*a, *b); }
inline bool EntryLeq(const SortEntry& a, const SortEntry& b) { return a.u < b.u || (a.u == b.u && a.v <= b.v); }
inline bool EntryLeq(const RankEntry& a, const RankEntry& b) { return a.rank <= b.rank; }

// Bytes of sort scratch per key: room for a SortEntry, and for the radix
// sort's key and index arrays (12 bytes) with the ranks of tied keys (4 more).
constexpr uint64_t SortScratchBytesPerKey = sizeof(SortEntry) > 16 ? sizeof(SortEntry) : 16;

// Where a partition's scans stop, for the partition of ranked entries: room
// for as many positions as the range has, for each scan.
struct PartitionStops {
  int32_t* up;    // positions the upward scan stops at, lowest first
  int32_t* down;  // positions the downward scan stops at, highest first
};

// Hoare's partition of order[first..last] around pivot, which stands at
// order[first]: i scans up to the next entry at or before the pivot, j down
// to the next at or after it, the two are exchanged while i < j. Leaves i
// and j where the scans ended. Both scans are bounded to the range.
template <typename Entry>
inline void Partition(Entry* order, int32_t first, int32_t last, const Entry& pivot, int32_t& iOut, int32_t& jOut,
                      const PartitionStops*) {
  int32_t i = first - 1;
  int32_t j = last + 1;
  do {
    do {
      ++i;
    } while (i < last && !EntryLeq(order[i], pivot));
    do {
      --j;
    } while (j > first && !EntryLeq(pivot, order[j]));
    const Entry t = order[i];
    order[i] = order[j];
    order[j] = t;
  } while (i < j);
  const Entry t = order[i];
  order[i] = order[j];
  order[j] = t;
  iOut = i;
  jOut = j;
}

// Entries on one side's scan, taken at a time without branches.
constexpr int32_t StopBlock = 64;

// The same partition of ranked entries, to the same array and the same i and
// j, from the positions where the scans stop in the range as it was before
// any exchange, a_0 < a_1 < ... (rank at most the pivot's) and b_0 > b_1 >
// ... (at least): the k-th round exchanges a_k and b_k as long as a_k < b_k,
// because until then every place the scans pass between the last exchanged
// pair still holds what it held at first. The first round K without a_K <
// b_K ends the loop, its exchange undone: i stops at a_K or, when there is
// none before b_(K-1), at b_(K-1), which holds what a_(K-1) held; j at b_K,
// else at a_(K-1). (a_0 is first, the pivot's place; b reaches first at the
// latest.) The stops are found a block at a time, without the branches on
// each comparison that the scans cannot predict.
inline void Partition(RankEntry* order, int32_t first, int32_t last, const RankEntry& pivot, int32_t& iOut,
                      int32_t& jOut, const PartitionStops* stops) {
  int32_t* up = stops->up;
  int32_t* down = stops->down;
  const uint32_t p = pivot.rank;
  int32_t ups = 0;    // stops of the upward scan found
  int32_t downs = 0;  // of the downward one
  int32_t upNext = first;  // next place the upward scan reads
  int32_t downNext = last;
  int32_t k = 0;
  for (;; ++k) {
    while (ups == k && upNext <= last) {
      const int32_t end = last - upNext + 1 < StopBlock ? last + 1 : upNext + StopBlock;
      for (int32_t x = upNext; x < end; ++x) {
        up[ups] = x;
        ups += order[x].rank <= p;
      }
      upNext = end;
    }
    while (downs == k && downNext >= first) {
      const int32_t end = downNext - first + 1 < StopBlock ? first - 1 : downNext - StopBlock;
      for (int32_t x = downNext; x > end; --x) {
        down[downs] = x;
        downs += p <= order[x].rank;
      }
      downNext = end;
    }
    if (ups == k || downs == k || up[k] >= down[k]) break;
  }
  for (int32_t m = 0; m < k; ++m) {
    const RankEntry t = order[up[m]];
    order[up[m]] = order[down[m]];
    order[down[m]] = t;
  }
  if (k == 0) {
    iOut = first;
    jOut = down[0];
    return;
  }
  iOut = ups > k && up[k] < down[k - 1] ? up[k] : down[k - 1];
  jOut = downs > k && down[k] > up[k - 1] ? down[k] : up[k - 1];
}

// Sorts order[0..n-1] by key, largest first. Both partition scans are bounded
// to their range, so keys that compare false both ways (NaN) cannot lead a
// scan outside it, and the two parts of a range never overlap; such keys end
// up somewhere, each exactly once, in time polynomial in n. stops is what
// the partition of ranked entries needs (null for the others).
template <typename Entry>
void SortPending(Entry* order, int32_t n, const PartitionStops* stops = nullptr) {
  struct Range {
    int32_t first;
    int32_t last;
  };
  Range stack[MaxPendingRanges];
  int top = 0;
  uint32_t state = SortSeed;
  stack[top++] = Range{0, n - 1};
  while (top > 0) {
    Range r = stack[--top];
    int32_t first = r.first;
    int32_t last = r.last;
    // A full stack cannot happen for ordered keys (depth stays near log2 n);
    // keys that compare false both ways could force it, and then the range
    // is finished by insertion sort instead of overflowing the stack.
    while (last - first > InsertionSortSpan && top < MaxPendingRanges) {
      state = state * SortMultiplier + 1;
      const int32_t p = first + static_cast<int32_t>(state % static_cast<uint32_t>(last - first + 1));
      const Entry pivot = order[p];
      order[p] = order[first];
      order[first] = pivot;
      if (!EntryLeq(pivot, pivot)) {
        // A key with a NaN coordinate, the only kind that is not before
        // itself, cannot split the range: every key moves past it. All such
        // keys go to the end of the range, where they may stay, and the
        // range goes on with the rest, which has none.
        int32_t lo = first;
        int32_t hi = last;
        while (lo <= hi) {
          if (EntryLeq(order[lo], order[lo])) {
            ++lo;
          } else {
            const Entry t = order[lo];
            order[lo] = order[hi];
            order[hi] = t;
            --hi;
          }
        }
        last = hi;
        continue;
      }
      int32_t i;
      int32_t j;
      Partition(order, first, last, pivot, i, j, stops);
      // For ordered keys the scans end with i at most one past j. Past that,
      // the entries from j + 1 to i - 1 were passed by both scans: they
      // compare false with the pivot both ways, so each has a NaN. The parts
      // (first, i - 1) and (j + 1, last) would overlap there, and sorting
      // both would double the work at every level; those entries stay where
      // they are instead, between the parts (first, j) and (i, last), which
      // still hold the keys not below and not above the pivot.
      if (i > j + 1) {
        const int32_t lastOfFirstPart = j;
        j = i - 1;
        i = lastOfFirstPart + 1;
      }
      // Push the larger part (first on ties), keep partitioning the smaller.
      if (i - first < last - j) {
        stack[top++] = Range{j + 1, last};
        last = i - 1;
      } else {
        stack[top++] = Range{first, i - 1};
        first = j + 1;
      }
    }
    for (int32_t k = first + 1; k <= last; ++k) {
      const Entry taken = order[k];
      int32_t gap = k;
      while (gap > first && !EntryLeq(taken, order[gap - 1])) {
        order[gap] = order[gap - 1];
        --gap;
      }
      order[gap] = taken;
    }
  }
}

// Keys from this many on are sorted by radix first: below it the fixed cost
// of the digit counts (four tables of 256) outweighs what the quicksort's
// comparisons and their unpredictable branches cost (measured on map data,
// whose passes are mostly of a few dozen to a few hundred vertices).
constexpr int32_t RadixSortMinimum = 64;
constexpr int RadixDigits = 4;     // bytes of the 32-bit v key (runs of one u)
constexpr int RadixBuckets = 256;  // values of one byte
// From this many keys on, u is sorted in three digits of 11 bits instead of
// four bytes: one pass over the keys fewer, for counts eight times as long
// (their fixed cost is repaid from about a thousand keys on).
constexpr int32_t RadixWideMinimum = 2048;
constexpr int RadixWideDigitBits = 11;

// The 32-bit pattern of a coordinate mapped so that unsigned order is the
// float order, with -0 and +0 on one value (they compare equal). Not for NaN.
inline uint32_t OrderedBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  if (b == 0x80000000u) b = 0;
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// The radix sort's scratch: raw memory read and written through memcpy, so
// that it may hold keys and indices first and sort copies later.
inline uint32_t Load32(const unsigned char* base, int64_t i) {
  uint32_t t;
  std::memcpy(&t, base + 4 * i, sizeof t);
  return t;
}
inline void Store32(unsigned char* base, int64_t i, uint32_t t) { std::memcpy(base + 4 * i, &t, sizeof t); }

// Runs of equal u up to this length are put in order by insertion; longer
// ones (many vertices on one vertical line) by radix, which keeps the whole
// sort linear.
constexpr int32_t RunInsertionSortMaximum = 32;

// Sorts the k key indices at run (k >= 2), which share one u, by v largest
// first (equal v next to each other); true when two of them have equal v
// (equal keys). spare holds k indices of scratch.
bool SortRunByV(MeshVertex** keys, unsigned char* run, int32_t k, unsigned char* spare) {
  if (k <= RunInsertionSortMaximum) {
    bool tied = false;
    for (int32_t m = 1; m < k; ++m) {
      const uint32_t taken = Load32(run, m);
      const float v = keys[taken]->v;
      int32_t gap = m;
      for (; gap > 0; --gap) {
        const uint32_t before = Load32(run, gap - 1);
        const float w = keys[before]->v;
        if (w >= v) {
          // The nearest v not below: an equal one, if any, is met here.
          tied |= w == v;
          break;
        }
        Store32(run, gap, before);
      }
      Store32(run, gap, taken);
    }
    return tied;
  }
  unsigned char* from = run;
  unsigned char* to = spare;
  for (int d = 0; d < RadixDigits; ++d) {
    const int shift = 8 * d;
    uint32_t count[RadixBuckets] = {};
    for (int32_t m = 0; m < k; ++m) ++count[(~OrderedBits(keys[Load32(from, m)]->v) >> shift) & 0xFF];
    uint32_t sum = 0;
    for (int b = 0; b < RadixBuckets; ++b) {
      const uint32_t c = count[b];
      count[b] = sum;
      sum += c;
    }
    for (int32_t m = 0; m < k; ++m) {
      const uint32_t j = Load32(from, m);
      Store32(to, count[(~OrderedBits(keys[j]->v) >> shift) & 0xFF]++, j);
    }
    unsigned char* t = from;
    from = to;
    to = t;
  }
  // An even number of passes: the sorted run is back in place.
  static_assert(RadixDigits % 2 == 0);
  for (int32_t m = 1; m < k; ++m) {
    if (keys[Load32(run, m - 1)]->v == keys[Load32(run, m)]->v) return true;
  }
  return false;
}

#if defined(__SSE2__)
// Up to this many pending keys are ranked by comparing every pair, four at a
// time: a fixed amount of branch-free work, where the quicksort's branches
// on the comparisons cannot be predicted.
constexpr int32_t RankSortMaximum = 32;

// Writes the keys' slots largest first into order when no two keys are
// equal and none has a NaN, and returns true; else returns false, order
// untouched. Each key's place is the number of keys greater than it, which
// for distinct keys is the place any correct sort gives it (see
// RadixSort); two equal keys get the same count, so the counts are
// a permutation of 0..n-1 exactly when the keys are distinct. The vector
// comparisons are the scalar ones, four lanes at once; the lanes past n hold
// NaN, which compares false both ways and so counts for nothing.
bool RankSortDistinct(MeshVertex** keys, int32_t n, MeshVertex*** order) {
  static_assert(RankSortMaximum <= 32, "places are bits of one 32-bit mask");
  alignas(16) float u[RankSortMaximum];
  alignas(16) float v[RankSortMaximum];
  const int32_t lanes = (n + 3) & ~3;
  for (int32_t i = 0; i < n; ++i) {
    u[i] = keys[i]->u;
    v[i] = keys[i]->v;
    if (u[i] != u[i] || v[i] != v[i]) return false;
  }
  for (int32_t i = n; i < lanes; ++i) u[i] = v[i] = std::numeric_limits<float>::quiet_NaN();
  int32_t rank[RankSortMaximum];
  uint32_t taken = 0;  // places given so far, one bit each
  for (int32_t i = 0; i < n; ++i) {
    const __m128 ui = _mm_set1_ps(u[i]);
    const __m128 vi = _mm_set1_ps(v[i]);
    __m128i greater = _mm_setzero_si128();
    for (int32_t j = 0; j < lanes; j += 4) {
      const __m128 uj = _mm_load_ps(u + j);
      const __m128 vj = _mm_load_ps(v + j);
      const __m128 above = _mm_or_ps(_mm_cmpgt_ps(uj, ui), _mm_and_ps(_mm_cmpeq_ps(uj, ui), _mm_cmpgt_ps(vj, vi)));
      greater = _mm_sub_epi32(greater, _mm_castps_si128(above));  // a true lane is -1
    }
    alignas(16) int32_t g[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(g), greater);
    rank[i] = (g[0] + g[1]) + (g[2] + g[3]);
    taken |= 1u << rank[i];
  }
  if (taken != (n == 32 ? ~0u : (1u << n) - 1)) return false;  // two keys share a place: they are equal
  for (int32_t i = 0; i < n; ++i) order[rank[i]] = &keys[i];
  return true;
}
#else
constexpr int32_t RankSortMaximum = 0;  // no vector unit assumed: the quicksort serves
inline bool RankSortDistinct(MeshVertex**, int32_t, MeshVertex***) { return false; }
#endif

// The u passes of RadixSort with digits of DigitBits bits (the last digit
// takes the bits left): writes each key's complemented u to key, and the
// key indices sorted by it, stably, to from or to; returns which, or null
// when a key has a NaN. A digit that every key shares is skipped.
template <int DigitBits>
unsigned char* SortIndicesByU(MeshVertex** keys, int32_t n, unsigned char* key, unsigned char* from,
                              unsigned char* to) {
  constexpr int Digits = (32 + DigitBits - 1) / DigitBits;
  constexpr int Buckets = 1 << DigitBits;
  constexpr uint32_t Mask = Buckets - 1;
  uint32_t counts[Digits][Buckets] = {};
  for (int32_t i = 0; i < n; ++i) {
    const float u = keys[i]->u;
    const float v = keys[i]->v;
    if (u != u || v != v) return nullptr;
    const uint32_t k = ~OrderedBits(u);
    Store32(key, i, k);
    for (int d = 0; d < Digits; ++d) ++counts[d][(k >> (DigitBits * d)) & Mask];
  }
  bool identity = true;  // the order so far is the input order, not yet written
  for (int d = 0; d < Digits; ++d) {
    uint32_t* count = counts[d];
    const int shift = DigitBits * d;
    if (count[(Load32(key, 0) >> shift) & Mask] == static_cast<uint32_t>(n)) continue;  // every key has this digit
    uint32_t sum = 0;
    for (int b = 0; b < Buckets; ++b) {
      const uint32_t c = count[b];
      count[b] = sum;
      sum += c;
    }
    if (identity) {
      for (int32_t i = 0; i < n; ++i) Store32(to, count[(Load32(key, i) >> shift) & Mask]++, static_cast<uint32_t>(i));
    } else {
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t j = Load32(from, i);
        Store32(to, count[(Load32(key, j) >> shift) & Mask]++, j);
      }
    }
    identity = false;
    unsigned char* t = from;
    from = to;
    to = t;
  }
  if (identity) {  // one u for all: the input order, to be sorted by v after
    for (int32_t i = 0; i < n; ++i) Store32(from, i, static_cast<uint32_t>(i));
  }
  return from;
}

// Sorts the keys' slots largest first into order, as the seeded quicksort
// does, and returns true when no key has a NaN; returns false, order
// untouched, otherwise. Keys that are all distinct have exactly one order
// largest first, which the seeded quicksort reaches as well; only equal keys
// (whose order the quicksort's steps fix) and NaN (which orders nothing) need
// the quicksort. A stable least-significant-digit radix sort on u
// (complemented, so that ascending digit order is descending u), then each
// run of equal u by v, largest first. When two keys are equal, the quicksort
// runs, on the keys' ranks that the radix order gives. scratch holds SortScratchBytesPerKey bytes per key: the
// u keys, two index arrays, and the ranks (or the quicksort's entries over
// the first two).
bool RadixSort(MeshVertex** keys, int32_t n, unsigned char* scratch, MeshVertex*** order) {
  unsigned char* key = scratch;
  unsigned char* first = key + 4 * static_cast<int64_t>(n);
  unsigned char* second = first + 4 * static_cast<int64_t>(n);
  unsigned char* ranks = second + 4 * static_cast<int64_t>(n);
  unsigned char* from = n >= RadixWideMinimum ? SortIndicesByU<RadixWideDigitBits>(keys, n, key, first, second)
                                              : SortIndicesByU<8>(keys, n, key, first, second);
  if (from == nullptr) return false;
  unsigned char* to = from == first ? second : first;
  // Runs of equal u, by v largest first.
  bool tied = false;
  int32_t runStart = 0;
  for (int32_t i = 1; i <= n; ++i) {
    if (i < n && Load32(key, Load32(from, i)) == Load32(key, Load32(from, runStart))) continue;
    const int32_t k = i - runStart;
    unsigned char* run = from + 4 * static_cast<int64_t>(runStart);
    if (k == 2) {
      // Two keys on one vertical (mirror images across an axis): one
      // comparison, the insertion sort's.
      const uint32_t a = Load32(run, 0);
      const uint32_t b = Load32(run, 1);
      const float va = keys[a]->v;
      const float vb = keys[b]->v;
      if (va < vb) {
        Store32(run, 0, b);
        Store32(run, 1, a);
      }
      tied |= va == vb;
    } else if (k > 2) {
      tied |= SortRunByV(keys, run, k, to);
    }
    runStart = i;
  }
  if (!tied) {
    for (int32_t i = 0; i < n; ++i) order[i] = &keys[Load32(from, i)];
    return true;
  }
  // Equal keys are next to each other now: the number of distinct keys
  // after each one is its rank counted from the largest.
  uint32_t distinct = 0;
  uint32_t previous = Load32(from, 0);
  Store32(ranks, previous, 0);
  for (int32_t i = 1; i < n; ++i) {
    const uint32_t j = Load32(from, i);
    if (Load32(key, j) != Load32(key, previous) || keys[j]->v != keys[previous]->v) ++distinct;
    Store32(ranks, j, distinct);
    previous = j;
  }
  // The quicksort's entries, in the keys' order, over the u keys and the
  // first index array (neither is read again).
  auto* entries = reinterpret_cast<RankEntry*>(scratch);
  static_assert(sizeof(RankEntry) == 8 && alignof(RankEntry) <= 8, "two entries of 4 bytes per key");
  for (int32_t i = 0; i < n; ++i) entries[i] = RankEntry{distinct - Load32(ranks, i), static_cast<uint32_t>(i)};
  // The partitions' stops over the second index array and the ranks.
  PartitionStops stops{reinterpret_cast<int32_t*>(second), reinterpret_cast<int32_t*>(ranks)};
  SortPending(entries, n, &stops);
  for (int32_t i = 0; i < n; ++i) order[i] = &keys[entries[i].index];
  return true;
}

inline bool SlotEmpty(const EventQueue* queue, int32_t index) { return *queue->order[index] == nullptr; }

}  // namespace

EventQueue* QueueCreate(MemoryHooks* hooks, int32_t n) {
  if (n < 0) return nullptr;
  // The heap arrays always reach index 1, where the empty heap's minimum
  // (none) is read, even for a capacity of 0.
  const uint64_t heapSlots = static_cast<uint64_t>(n < 1 ? 1 : n) + 1;
  auto* queue = static_cast<EventQueue*>(Allocate(hooks, KeptQueueRecord, 1, sizeof(EventQueue)));
  auto* heap = static_cast<QueueHeap*>(Allocate(hooks, KeptQueueHeapRecord, 1, sizeof(QueueHeap)));
  int32_t* handleAt = static_cast<int32_t*>(Allocate(hooks, KeptQueueHandleAt, heapSlots, sizeof(int32_t)));
  auto* entries = static_cast<HeapEntry*>(Allocate(hooks, KeptQueueEntries, heapSlots, sizeof(HeapEntry)));
  auto* keys = static_cast<MeshVertex**>(Allocate(hooks, KeptQueueKeys, static_cast<uint64_t>(n), sizeof(MeshVertex*)));
  if (queue == nullptr || heap == nullptr || handleAt == nullptr || entries == nullptr || keys == nullptr) {
    Release(hooks, KeptQueueKeys, keys, static_cast<uint64_t>(n), sizeof(MeshVertex*));
    Release(hooks, KeptQueueEntries, entries, heapSlots, sizeof(HeapEntry));
    Release(hooks, KeptQueueHandleAt, handleAt, heapSlots, sizeof(int32_t));
    Release(hooks, KeptQueueHeapRecord, heap, 1, sizeof(QueueHeap));
    Release(hooks, KeptQueueRecord, queue, 1, sizeof(EventQueue));
    return nullptr;
  }
  heap->handleAt = handleAt;
  heap->entries = entries;
  heap->size = 0;
  heap->capacity = n;
  heap->freeHandle = 0;
  handleAt[1] = 1;
  entries[1].key = nullptr;
  entries[1].heapIndex = 0;
  queue->heap = heap;
  queue->keys = keys;
  queue->order = nullptr;
  queue->size = 0;
  queue->capacity = n;
  queue->initialized = 0;
  return queue;
}

namespace {

// QueueAdd's body, shared with the bulk fill so that its loop has it inline.
inline QueueHandle AddKey(MemoryHooks* hooks, EventQueue* queue, MeshVertex* vertex) {
  if (queue->initialized) {
    return HeapAdd(hooks, queue->heap, vertex);
  }
  const int32_t i = queue->size;
  if (i + 1 >= queue->capacity) {
    if (hooks->reallocate == nullptr || queue->capacity > MaxDoublableCapacity) return InvalidQueueHandle;
    const int32_t capacity = queue->capacity < 1 ? 1 : queue->capacity * 2;
    auto* keys = static_cast<MeshVertex**>(Resize(hooks, KeptQueueKeys, queue->keys, static_cast<uint64_t>(capacity), sizeof(MeshVertex*)));
    if (keys == nullptr) return InvalidQueueHandle;
    queue->keys = keys;
    queue->capacity = capacity;
  }
  queue->size = i + 1;
  queue->keys[i] = vertex;
  return ~i;
}

}  // namespace

QueueHandle QueueAdd(MemoryHooks* hooks, EventQueue* queue, MeshVertex* vertex) { return AddKey(hooks, queue, vertex); }

bool QueueAddVertices(MemoryHooks* hooks, EventQueue* queue, MeshVertex* head) {
  for (MeshVertex* v = head->next; v != head; v = v->next) {
    v->queueHandle = AddKey(hooks, queue, v);
    if (v->queueHandle == InvalidQueueHandle) return false;
  }
  return true;
}

int32_t QueuePrepare(MemoryHooks* hooks, EventQueue* queue) {
  auto* order = static_cast<MeshVertex***>(
      Allocate(hooks, KeptQueueOrder, static_cast<uint64_t>(queue->size) + 1, sizeof(MeshVertex**)));
  if (order == nullptr) return 0;
  queue->order = order;
  const int32_t n = queue->size;
  if (n > 0) {
    // Sorted as copies next to their slots when there is memory for them,
    // else in place: the same order either way.
    auto* entries = static_cast<SortEntry*>(Allocate(hooks, KeptQueueSortEntries, static_cast<uint64_t>(n), SortScratchBytesPerKey));
    if (entries == nullptr) {
      for (int32_t i = 0; i < n; ++i) order[i] = &queue->keys[i];
      SortPending(order, n);
    } else if (n >= 2 && n <= RankSortMaximum && RankSortDistinct(queue->keys, n, order)) {
      Release(hooks, KeptQueueSortEntries, entries, static_cast<uint64_t>(n), SortScratchBytesPerKey);
    } else if (n >= RadixSortMinimum && RadixSort(queue->keys, n, reinterpret_cast<unsigned char*>(entries), order)) {
      Release(hooks, KeptQueueSortEntries, entries, static_cast<uint64_t>(n), SortScratchBytesPerKey);
    } else {
      for (int32_t i = 0; i < n; ++i) entries[i] = SortEntry{queue->keys[i]->u, queue->keys[i]->v, &queue->keys[i]};
      SortPending(entries, n);
      for (int32_t i = 0; i < n; ++i) order[i] = entries[i].slot;
      Release(hooks, KeptQueueSortEntries, entries, static_cast<uint64_t>(n), SortScratchBytesPerKey);
    }
  }
  queue->initialized = 1;
  return 1;
}

MeshVertex* QueuePeekMin(const EventQueue* queue) {
  const QueueHeap* heap = queue->heap;
  if (queue->size == 0) return HeapMin(heap);
  MeshVertex* s = *queue->order[queue->size - 1];
  if (heap->size > 0) {
    MeshVertex* t = HeapMin(heap);
    if (KeyLeq(t, s)) return t;
  }
  return s;
}

MeshVertex* QueueTakeMin(EventQueue* queue) {
  QueueHeap* heap = queue->heap;
  if (queue->size == 0) return HeapTakeMin(heap);
  MeshVertex* s = *queue->order[queue->size - 1];
  if (heap->size > 0) {
    MeshVertex* t = HeapMin(heap);
    if (KeyLeq(t, s)) return HeapTakeMin(heap);
  }
  do {
    --queue->size;
  } while (queue->size > 0 && SlotEmpty(queue, queue->size - 1));
  return s;
}

void QueueRemove(EventQueue* queue, QueueHandle handle) {
  if (handle >= 0) {
    HeapRemove(queue->heap, handle);
    return;
  }
  queue->keys[~handle] = nullptr;
  while (queue->size > 0 && SlotEmpty(queue, queue->size - 1)) --queue->size;
}

void QueueReplaceKey(EventQueue* queue, QueueHandle handle, const MeshVertex* oldKey, MeshVertex* newKey) {
  if (handle < 0) {
    const int32_t slot = ~handle;
    if (slot < queue->capacity && queue->keys[slot] == oldKey) queue->keys[slot] = newKey;
    return;
  }
  QueueHeap* heap = queue->heap;
  if (handle <= heap->capacity && heap->entries[handle].key == oldKey) heap->entries[handle].key = newKey;
}

void QueueDestroy(MemoryHooks* hooks, EventQueue* queue) {
  // The sizes are what the queue asked for last; a block kept from an
  // earlier queue may be larger, and the store knows its real size.
  const uint64_t heapSlots = static_cast<uint64_t>(queue->heap->capacity < 1 ? 1 : queue->heap->capacity) + 1;
  Release(hooks, KeptQueueEntries, queue->heap->entries, heapSlots, sizeof(HeapEntry));
  Release(hooks, KeptQueueHandleAt, queue->heap->handleAt, heapSlots, sizeof(int32_t));
  Release(hooks, KeptQueueHeapRecord, queue->heap, 1, sizeof(QueueHeap));
  Release(hooks, KeptQueueOrder, queue->order, 1, sizeof(MeshVertex**));
  Release(hooks, KeptQueueKeys, queue->keys, static_cast<uint64_t>(queue->capacity), sizeof(MeshVertex*));
  Release(hooks, KeptQueueRecord, queue, 1, sizeof(EventQueue));
}

}  // namespace orvanel
