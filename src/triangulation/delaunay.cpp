#include "triangulation/delaunay.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "geometry/exact_incircle.h"
#include "geometry/incircle_lanes.h"
#include "triangulation/flip_cycle.h"
#include "memory/kept_memory.h"

namespace orvanel {
namespace {

// Edges waiting for the in-circle test, last in first out, in one array
// that doubles when it is full.
struct FlipStack {
  HalfEdge** items;     // the stack, bottom first; never null once the pass runs
  int64_t size;         // edges on the stack
  int64_t capacity;     // room in items
  MemoryHooks* hooks;   // where the array comes from and goes back to
};

// Room the stack starts with, independent of the hooks' settings: 4 KB,
// enough for the initial stack of a few hundred triangles.
constexpr int64_t FlipStackStartCapacity = 512;
// Largest room: the array's size must fit the hooks' 32-bit sizes.
constexpr int64_t FlipStackMaxCapacity = (int64_t{1} << 31) / static_cast<int64_t>(sizeof(HalfEdge*));

// Doubles the stack's room; false (stack unchanged) when the array cannot
// grow. Out of line: it runs a handful of times per pass.
[[gnu::noinline]] bool Grow(FlipStack& stack) {
  if (stack.capacity >= FlipStackMaxCapacity) return false;
  const int64_t capacity = stack.capacity * 2;
  void* grown = GrowTakenBlock(stack.hooks, KeptFlipStack, stack.items,
                               static_cast<uint32_t>(stack.capacity * static_cast<int64_t>(sizeof(HalfEdge*))),
                               static_cast<uint32_t>(capacity * static_cast<int64_t>(sizeof(HalfEdge*))));
  if (grown == nullptr) return false;
  stack.items = static_cast<HalfEdge**>(grown);
  stack.capacity = capacity;
  return true;
}

// A push for which the array cannot grow is skipped (false); the edge's
// marks stay set.
inline bool Push(FlipStack& stack, HalfEdge* e) {
  if (stack.size == stack.capacity && !Grow(stack)) return false;
  stack.items[stack.size++] = e;
  return true;
}

// Bits of HalfEdge.flipMark during the pass. Both halves of an edge pair
// always carry the same bits.
// Queued: the edge is on the stack (or its push was skipped).
constexpr int32_t Queued = 1;
// TieFlipped: the pair was flipped on an exact in-circle value of 0 after
// the exact rule took over; it is not flipped on a tie again in this pass.
// The marking pass writes every inside edge's mark, which clears it.
constexpr int32_t TieFlipped = 2;
// Interior: the edge has an inside face on both sides. The marking pass sets
// it on every half-edge of an inside face whose right face is inside too;
// flips move half-edges only between two inside faces, so it stays true, and
// the pass reads it instead of the face beyond an edge.
constexpr int32_t Interior = 4;

// Pops that follow the single-precision rule alone (2^22). Every pass that
// ends within them keeps exactly the result of that rule; from here on a flip
// also needs the exact in-circle value, so the flips cannot cycle.
constexpr int64_t SinglePrecisionPops = int64_t{1} << 22;

// Number of binary digits of n (1 for n = 0 or 1).
int64_t BitLength(uint64_t n) {
  int64_t bits = 1;
  while (n >>= 1) ++bits;
  return bits;
}

inline bool InsideOnRight(const HalfEdge* h) {
  const MeshFace* right = RightFace(h);
  return right != nullptr && right->inside;
}

}  // namespace

float CircumcircleTest(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  return InCircleValue(a, b, c, d);
}

namespace {

// The two triangles on both sides of a half-edge e, read before a flip.
struct Quad {
  HalfEdge* e;
  HalfEdge* s;   // e's twin
  HalfEdge* a1;  // e, a1, a2: the left triangle A -> B -> C
  HalfEdge* a2;
  HalfEdge* b1;  // s, b1, b2: the right triangle B -> A -> D
  HalfEdge* b2;
  MeshFace* fL;  // e's left face
  MeshFace* fR;  // s's left face
  MeshVertex* A;
  MeshVertex* B;
  MeshVertex* C;
  MeshVertex* D;
};

// The quadrilateral's half-edges and its corners A, C and D: what the
// in-circle test needs (B is read as e.leftNext.origin).
inline Quad ReadCorners(HalfEdge* e) {
  Quad q;
  q.e = e;
  q.s = e->twin;
  q.a1 = e->leftNext;
  q.a2 = q.a1->leftNext;
  q.b1 = q.s->leftNext;
  q.b2 = q.b1->leftNext;
  q.A = e->origin;
  q.C = q.a2->origin;
  q.D = q.b2->origin;
  return q;
}

// The rest a flip needs: both faces and B as the twin's origin.
inline void ReadFacesAndB(Quad& q) {
  q.fL = q.e->leftFace;
  q.fR = q.s->leftFace;
  q.B = q.s->origin;
}

inline Quad ReadQuad(HalfEdge* e) {
  Quad q = ReadCorners(e);
  ReadFacesAndB(q);
  return q;
}

/*
   before:            C                 after:             C
                    /   \                                 /|\
              a2  /  fL   \ a1                      a2  /  |  \ a1
                /     e     \                         / fL | fR \
              A ------------> B                     A     e|s     B
                \     s     /                         \    |    /
              b1  \  fR   / b2                      b1  \  |  / b2
                    \   /                                 \|/
                      D                                    D
   e: A -> B, s: B -> A                  e: D -> C, s: C -> D
*/
inline void FlipQuad(const Quad& q) {
  HalfEdge* e = q.e;
  HalfEdge* s = q.s;
  HalfEdge* a1 = q.a1;
  HalfEdge* a2 = q.a2;
  HalfEdge* b1 = q.b1;
  HalfEdge* b2 = q.b2;

  e->origin = q.D;
  e->originNext = b1->twin;
  s->origin = q.C;
  s->originNext = a1->twin;

  a2->originNext = s;
  b2->originNext = e;
  b1->originNext = a2->twin;
  a1->originNext = b2->twin;

  e->leftNext = a2;
  a2->leftNext = b1;
  b1->leftNext = e;
  s->leftNext = b2;
  b2->leftNext = a1;
  a1->leftNext = s;

  a1->leftFace = q.fR;
  b1->leftFace = q.fL;
  q.fL->anyEdge = e;
  q.fR->anyEdge = s;

  if (q.A->anyEdge == e) q.A->anyEdge = b1;
  if (q.B->anyEdge == s) q.B->anyEdge = a1;
}

}  // namespace

void FlipEdge(HalfEdge* e) { FlipQuad(ReadQuad(e)); }

namespace {

// One run of the flip loop: the stack and the counters of the report.
struct FlipRun {
  FlipStack stack;
  int64_t flips;           // edges flipped, skipped cycles included
  int64_t skippedPushes;   // pushes without room on the stack
  int64_t pops;            // in-circle tests made, skipped cycles included
  int64_t jumpedPops;      // pops of the cycles jumped over
};

// Pushes x, marked on both halves, when it lies between two inside faces
// and is not queued yet; the caller has made sure items has room.
inline void PushIfInteriorUnqueued(HalfEdge** items, int64_t& size, HalfEdge* x) {
  if ((x->flipMark & (Queued | Interior)) == Interior) {
    x->twin->flipMark |= Queued;
    x->flipMark |= Queued;
    items[size++] = x;
  }
}

// Whether the pop of e, whose quadrilateral q has been read, flips it.
// Exact: the pop's number is SinglePrecisionPops or more, so a flip also
// needs the exact in-circle value; a tie sets e's mark here.
template <bool Exact>
[[gnu::always_inline]] inline bool ShouldFlip(HalfEdge* e, const Quad& q) {
  const MeshVertex* A = q.A;
  const MeshVertex* B = q.a1->origin;
  const MeshVertex* C = q.C;
  const MeshVertex* D = q.D;
  // Flip only a strictly convex quadrilateral: on slivers the
  // single-precision in-circle value can be 0 or positive for one that is
  // not, and that flip would fold triangles over each other.
  const InCircleLanes lanes = InCircleParts(A, B, C, D);
  if (lanes.value < 0 || !StrictlyConvex(A, B, C, D)) return false;
  if (!Exact) return true;
  // A flip on a positive exact value lowers the lifted surface, so the
  // removed edge never comes back; one on an exact tie happens at most
  // once per edge pair.
  if (InCirclePositiveByFloat(lanes)) return true;
  const int exact = InCircleSignExact(A, B, C, D);
  if (exact > 0) return true;
  if (exact < 0 || (e->flipMark & TieFlipped) != 0) return false;
  e->flipMark |= TieFlipped;
  e->twin->flipMark |= TieFlipped;
  return true;
}

// Unwatched pops until the stack is empty or the pop count reaches `until`
// (at most SinglePrecisionPops when not Exact, and the count is at least
// that when Exact). The stack and the counters live in locals meanwhile, so
// that the stores of a flip, which the compiler cannot tell apart from them,
// do not send them through memory on every pop.
template <bool Exact>
void RunPops(FlipRun& run, int64_t until) {
  FlipStack& stack = run.stack;
  HalfEdge** items = stack.items;
  int64_t size = stack.size;
  int64_t capacity = stack.capacity;
  int64_t pops = run.pops;
  int64_t flips = run.flips;
  while (size > 0 && pops < until) {
    HalfEdge* e = items[--size];
    ++pops;
    // The corners first; the faces and the twin's origin only for a flip.
    Quad q = ReadCorners(e);
    q.s->flipMark &= ~Queued;
    e->flipMark &= ~Queued;
    if (!ShouldFlip<Exact>(e, q)) continue;
    ReadFacesAndB(q);
    ++flips;
    FlipQuad(q);
    // After the flip these are e.leftNext, leftPrev(e), e.twin.leftNext
    // and leftPrev(e.twin): the orientation tests make C and D distinct
    // from each other and from A and B, and e joins two distinct vertices,
    // so the six half-edges of the two triangles are distinct records.
    if (size + 4 <= capacity) {
      // Room for all four without growing: no room test per push.
      PushIfInteriorUnqueued(items, size, q.a2);
      PushIfInteriorUnqueued(items, size, q.b1);
      PushIfInteriorUnqueued(items, size, q.b2);
      PushIfInteriorUnqueued(items, size, q.a1);
      continue;
    }
    stack.size = size;
    for (HalfEdge* x : {q.a2, q.b1, q.b2, q.a1}) {
      if ((x->flipMark & (Queued | Interior)) != Interior) continue;
      x->twin->flipMark |= Queued;
      x->flipMark |= Queued;
      if (!Push(stack, x)) ++run.skippedPushes;
    }
    items = stack.items;
    size = stack.size;
    capacity = stack.capacity;
  }
  stack.size = size;
  run.pops = pops;
  run.flips = flips;
}

// What watched pops change on every pop, held in locals while they run (as
// RunPops holds its own), and written back to the run when they stop.
struct WatchState {
  HalfEdge** items;  // the stack's array
  int64_t size;      // edges on the stack
  int64_t capacity;  // room in items
  int64_t pops;
  int64_t flips;
  uint64_t hash;     // the state's hash, relative to the watch's start (see WatchForCycle)
};

inline WatchState LoadWatch(const FlipRun& run, uint64_t hash) {
  return {run.stack.items, run.stack.size, run.stack.capacity, run.pops, run.flips, hash};
}

inline void StoreWatch(FlipRun& run, const WatchState& w) {
  run.stack.items = w.items;
  run.stack.size = w.size;
  run.stack.capacity = w.capacity;
  run.pops = w.pops;
  run.flips = w.flips;
}

// One watched pop: the pop of RunPops (watches run below SinglePrecisionPops,
// so the single-precision rule decides), with the state's hash kept and,
// when Logging, every write logged for a proof.
template <bool Logging>
[[gnu::always_inline]] inline void WatchedPop(FlipRun& run, WatchState& w, FlipCycleLog* log) {
  w.hash ^= StackSlotHash(w.items[w.size - 1], w.size - 1);
  HalfEdge* e = w.items[--w.size];
  ++w.pops;
  Quad q = ReadCorners(e);
  if (Logging) {
    LogEdge(*log, e);
    LogEdge(*log, q.s);
  }
  q.s->flipMark &= ~Queued;
  e->flipMark &= ~Queued;
  if (!ShouldFlip<false>(e, q)) return;
  ReadFacesAndB(q);
  ++w.flips;
  // The flip moves e from A to D and s from B to C, a1 from fL to fR and
  // b1 from fR to fL, and leaves every other origin and left face.
  w.hash ^= OriginHash(q.e, q.A) ^ OriginHash(q.e, q.D) ^ OriginHash(q.s, q.B) ^ OriginHash(q.s, q.C) ^
            LeftFaceHash(q.a1, q.fL) ^ LeftFaceHash(q.a1, q.fR) ^ LeftFaceHash(q.b1, q.fR) ^ LeftFaceHash(q.b1, q.fL);
  if (Logging) {
    for (HalfEdge* h : {q.e, q.s, q.a1, q.a2, q.b1, q.b2}) LogEdge(*log, h);
    LogFace(*log, q.fL);
    LogFace(*log, q.fR);
    LogVertex(*log, q.A);
    LogVertex(*log, q.B);
  }
  FlipQuad(q);
  for (HalfEdge* x : {q.a2, q.b1, q.b2, q.a1}) {
    if ((x->flipMark & (Queued | Interior)) != Interior) continue;
    if (Logging) {
      LogEdge(*log, x);
      LogEdge(*log, x->twin);
      if (w.size < w.capacity) LogSlot(*log, w.items, w.size);
    }
    x->twin->flipMark |= Queued;
    x->flipMark |= Queued;
    if (w.size < w.capacity) {
      w.items[w.size] = x;
      w.hash ^= StackSlotHash(x, w.size);
      ++w.size;
      continue;
    }
    run.stack.size = w.size;
    if (!Push(run.stack, x)) {
      ++run.skippedPushes;
    } else {
      w.hash ^= StackSlotHash(x, run.stack.size - 1);
    }
    w.items = run.stack.items;
    w.size = run.stack.size;
    w.capacity = run.stack.capacity;
  }
}

// Longest cycle the pass looks for, in pops: the cycles of circles and of
// exact ties seen so far are 10 to 60 pops long, and the log of a candidate
// holds some 16 records per pop.
constexpr int64_t MaxCyclePops = 1024;

// Runs k more pops with every write logged, then proves that the state is
// what it was k pops ago; if so, jumps over as many whole cycles of k pops as
// fit before `end`, counting their pops and flips, and returns true.
bool ProveCycleAndSkip(FlipRun& run, WatchState& w, FlipCycleLog& log, int64_t k, int64_t end) {
  if (w.pops + k > end) return false;
  const int64_t sizeAtStart = w.size;
  const int64_t flipsAtStart = w.flips;
  const int64_t skippedAtStart = run.skippedPushes;
  StartFlipLog(log);
  int64_t done = 0;
  while (done < k && w.size > 0) {
    WatchedPop<true>(run, w, &log);
    ++done;
  }
  // A skipped push makes later pops depend on the hooks, which a jump
  // would not ask again.
  if (done < k || w.size != sizeAtStart || run.skippedPushes != skippedAtStart) return false;
  if (!StateRepeatsLogStart(log, w.items, w.size)) return false;
  const int64_t cycles = (end - w.pops) / k;
  w.pops += cycles * k;
  run.jumpedPops = cycles * k;
  w.flips += cycles * (w.flips - flipsAtStart);
  return true;
}

// Runs watched pops, at most some 4 MaxCyclePops of them before `end`,
// looking for a repeated state hash with Brent's method (a checkpoint that
// moves on after 1, 2, 4, ... pops, up to MaxCyclePops); a candidate period
// is proven before any jump. True when the run jumped over its cycles.
bool WatchForCycle(FlipRun& run, FlipCycleLog& log, int64_t end) {
  // The hash starts from 0 instead of the hash of the whole state: every
  // update replaces a record's or slot's old hash by its new one, so the
  // running value is the whole state's hash exclusive-or that of the state
  // at the start, and two states have equal running values exactly when
  // their whole hashes are equal.
  WatchState w = LoadWatch(run, 0);
  int64_t checkAt = w.pops;
  uint64_t checkHash = w.hash;
  int64_t power = 1;
  int rounds = 0;  // checkpoints moved on at the longest period
  bool jumped = false;
  while (w.size > 0 && w.pops < end) {
    WatchedPop<false>(run, w, nullptr);
    const int64_t k = w.pops - checkAt;
    if (w.hash == checkHash) {
      // Through a copy, so that w itself stays in registers.
      WatchState proof = w;
      jumped = ProveCycleAndSkip(run, proof, log, k, end);
      w = proof;
      if (jumped) break;
      checkAt = w.pops;
      checkHash = w.hash;
    } else if (k == power) {
      if (power < MaxCyclePops) {
        power *= 2;
      } else if (++rounds == 2) {
        break;
      }
      checkAt = w.pops;
      checkHash = w.hash;
    }
  }
  StoreWatch(run, w);
  return jumped;
}

// Pops a pass makes before it first watches for a cycle, besides 2 per
// inside face: ordinary inputs end well within them, and the watch costs a
// hash per write.
constexpr int64_t FirstWatchPops = 4096;

}  // namespace

FlipPassReport DelaunayFlipPass(Mesh* mesh, MemoryHooks* hooks, bool skipCycles) {
  FlipPassReport report{};
  FlipStack stack{static_cast<HalfEdge**>(TakeBlock(hooks, KeptFlipStack, FlipStackStartCapacity * sizeof(HalfEdge*))),
                  0, FlipStackStartCapacity, hooks};
  if (stack.items == nullptr) {
    return report;
  }
  int64_t insideFaceCount = 0;
  MeshFace* head = &mesh->faceHead;
  for (MeshFace* f = head->next; f != head; f = f->next) {
    if (!f->inside) continue;
    HalfEdge* h = f->anyEdge;
    do {
      // A whole write: it also clears a tie mark left by an earlier pass.
      if (InsideOnRight(h)) {
        h->flipMark = Queued | Interior;
        if ((h->twin->flipMark & Queued) == 0 && !Push(stack, h)) ++report.skippedPushes;
      } else {
        h->flipMark = 0;
      }
      h = h->leftNext;
    } while (h != f->anyEdge);
    ++insideFaceCount;
  }
  // The square of the triangle count bounds every flip sequence of the
  // single-precision rule, which can cycle; once the exact rule takes over at
  // pop 2^22, 8 F log2(F) more pops let it converge on ordinary input, and
  // bound the inputs whose flip distance is itself quadratic.
  const int64_t iterationCap =
      std::min(insideFaceCount * insideFaceCount,
               SinglePrecisionPops + 8 * insideFaceCount * BitLength(static_cast<uint64_t>(insideFaceCount)));
  FlipRun run{stack, 0, report.skippedPushes, 0, 0};
  FlipCycleLog log{nullptr, 0, 0, false, hooks};
  // The single-precision rule alone decides pops below singleEnd; there the
  // pass may cycle. Watches start after a long run and then whenever the pop
  // count has doubled, so they cost a small share of any pass; a cycle, once
  // entered, never ends, so a later watch still finds it.
  const int64_t singleEnd = std::min(iterationCap, SinglePrecisionPops);
  int64_t nextWatch = skipCycles ? 2 * insideFaceCount + FirstWatchPops : INT64_MAX;
  while (run.stack.size > 0 && run.pops < iterationCap) {
    if (run.pops >= nextWatch && run.pops < singleEnd) {
      nextWatch = WatchForCycle(run, log, singleEnd) ? INT64_MAX : 2 * run.pops;
      continue;
    }
    const int64_t until =
        run.pops < nextWatch && nextWatch < singleEnd ? std::min(nextWatch, iterationCap) : iterationCap;
    if (run.pops < SinglePrecisionPops) {
      RunPops<false>(run, std::min(until, SinglePrecisionPops));
    } else {
      RunPops<true>(run, until);
    }
  }
  ReleaseFlipLog(log);
  stack = run.stack;
  report.flips = run.flips;
  report.skippedPushes = run.skippedPushes;
  report.jumpedPops = run.jumpedPops;
  const int64_t pops = run.pops;
  report.ran = true;
  report.insideFaceCount = insideFaceCount;
  report.iterationCap = iterationCap;
  report.pops = pops;
  report.stackEmpty = stack.size == 0;
  KeepBlock(hooks, KeptFlipStack, stack.items, static_cast<uint32_t>(stack.capacity * static_cast<int64_t>(sizeof(HalfEdge*))));
  return report;
}

}  // namespace orvanel
