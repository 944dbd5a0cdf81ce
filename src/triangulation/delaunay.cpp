#include "triangulation/delaunay.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/exact_incircle.h"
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

HalfEdge* Pop(FlipStack& stack) { return stack.items[--stack.size]; }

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

// Orientation of p, q, r in double precision: positive when counter-clockwise.
inline double Orient(const MeshVertex* p, const MeshVertex* q, const MeshVertex* r) {
  return (static_cast<double>(q->u) - p->u) * (static_cast<double>(r->v) - p->v) -
         (static_cast<double>(q->v) - p->v) * (static_cast<double>(r->u) - p->u);
}

// The in-circle value of CircumcircleTest, expanded where the pass needs it.
// Every product, sum and difference is one single-precision operation with
// the operands the formula gives; only independent operations run side by
// side, in the lanes of one SSE2 register where the target has them, so the
// value is the same bit for bit either way.
#if defined(__SSE2__)
// Loads (p.u, p.v) into the low two lanes; u and v are adjacent fields.
inline __m128 LoadUv(__m128 high, const MeshVertex* p) {
  return _mm_loadl_pi(high, reinterpret_cast<const __m64*>(&p->u));
}

// The value and the intermediate lanes the filters below read.
struct InCircleLanes {
  __m128 ab;       // au av bu bv: the differences from d
  __m128 cc;       // cu cv cu cv
  __m128 lifts;    // au·au + av·av, bu·bu + bv·bv, cu·cu + cv·cv (twice)
  __m128 left;     // bu·cv, av·cu, au·bv (twice): the first product of each cross
  __m128 right;    // bv·cu, au·cv, av·bu (twice): the second one
  __m128 crosses;  // left − right
  float value;
};

inline InCircleLanes InCircleParts(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c,
                                   const MeshVertex* d) {
  InCircleLanes p;
  const __m128 zero = _mm_setzero_ps();
  __m128 dd = LoadUv(zero, d);
  dd = _mm_movelh_ps(dd, dd);                                                     // du dv du dv
  __m128 ab = _mm_loadh_pi(LoadUv(zero, a), reinterpret_cast<const __m64*>(&b->u));  // a.u a.v b.u b.v
  __m128 cc = LoadUv(zero, c);
  cc = _mm_movelh_ps(cc, cc);                                                     // c.u c.v c.u c.v
  ab = _mm_sub_ps(ab, dd);                                                        // au av bu bv
  cc = _mm_sub_ps(cc, dd);                                                        // cu cv cu cv
  p.ab = ab;
  p.cc = cc;
  const __m128 squaresAb = _mm_mul_ps(ab, ab);
  const __m128 squaresC = _mm_mul_ps(cc, cc);
  p.lifts = _mm_add_ps(_mm_shuffle_ps(squaresAb, squaresC, _MM_SHUFFLE(0, 0, 2, 0)),
                       _mm_shuffle_ps(squaresAb, squaresC, _MM_SHUFFLE(1, 1, 3, 1)));
  // bu·cv − bv·cu, av·cu − au·cv, au·bv − av·bu
  p.left = _mm_mul_ps(_mm_shuffle_ps(ab, ab, _MM_SHUFFLE(0, 0, 1, 2)), _mm_shuffle_ps(cc, ab, _MM_SHUFFLE(3, 3, 0, 1)));
  p.right = _mm_mul_ps(_mm_shuffle_ps(ab, ab, _MM_SHUFFLE(1, 1, 0, 3)), _mm_shuffle_ps(cc, ab, _MM_SHUFFLE(2, 2, 1, 0)));
  p.crosses = _mm_sub_ps(p.left, p.right);
  // third, second, first (second's factors swapped: a product is the same
  // either way, up to which NaN it carries, and no comparison tells NaNs apart)
  const __m128 terms = _mm_mul_ps(p.lifts, p.crosses);
  const float third = _mm_cvtss_f32(terms);
  const float second = _mm_cvtss_f32(_mm_shuffle_ps(terms, terms, _MM_SHUFFLE(1, 1, 1, 1)));
  const float first = _mm_cvtss_f32(_mm_shuffle_ps(terms, terms, _MM_SHUFFLE(2, 2, 2, 2)));
  p.value = (first + second) + third;
  return p;
}

inline float InCircleValue(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  return InCircleParts(a, b, c, d).value;
}

inline __m128 Magnitude(__m128 x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }

// Filters that read the sign of an exact value off the single-precision
// lanes. Each rounded difference, product and sum carries a relative error
// of at most u = 2^-24 while its result is a normal float; a product that
// underflows is off by at most 2^-150 instead, and a sum or difference that
// underflows is exact. A value is taken only when its magnitude is above
// (a) its rounding error bound against the rounded permanent, with a factor
// of at least 4 to spare, and (b) 2^-100, far above every underflow error.
// A NaN or infinity fails both comparisons, so the filters then decide
// nothing, and neither does a permanent that overflows.
constexpr float FilterFloor = 0x1p-100f;
// Bound factor of a cross product l − r of rounded differences: its error is
// below 4.01 u (|l| + |r|); 2^-20 is 16 u.
constexpr float CrossBoundFactor = 0x1p-20f;
// Bound factor of the in-circle value: its error is below 12.1 u times the
// sum of lift × (|l| + |r|) over the three terms; 2^-18 is 64 u.
constexpr float InCircleBoundFactor = 0x1p-18f;
// Differences below this (other than 0) could make a product of two of them
// underflow, whose error a lift would then magnify beyond the floor: the
// in-circle filter leaves such points to the exact path.
constexpr float SmallestFilteredDifference = 0x1p-60f;

// Whether the quadrilateral A, B (the flipped edge's ends), C and D is
// strictly convex: D, C, A and C, D, B both counter-clockwise in double
// precision, (q.u − p.u)(r.v − p.v) − (q.v − p.v)(r.u − p.u) for p, q, r.
// In exact arithmetic these are the crosses av·cu − au·cv and bu·cv − bv·cu
// of the in-circle value. When both float crosses pass the filter, their
// signs are the exact signs, and the double values, whose error is below
// 4.01·2^-53 (|l| + |r|), far under the exact magnitudes then, have them too.
// Otherwise both orientations are computed in double, in the two lanes of
// SSE2 registers, each lane with the operations and order above.
inline bool StrictlyConvex(const InCircleLanes& lanes, const MeshVertex* A, const MeshVertex* B, const MeshVertex* C,
                           const MeshVertex* D) {
  const __m128 size = Magnitude(lanes.crosses);
  const __m128 bound = _mm_mul_ps(_mm_add_ps(Magnitude(lanes.left), Magnitude(lanes.right)), _mm_set1_ps(CrossBoundFactor));
  const __m128 decided = _mm_and_ps(_mm_cmpgt_ps(size, bound), _mm_cmpge_ps(size, _mm_set1_ps(FilterFloor)));
  // Lanes 0 and 1 hold C, D, B and D, C, A; a decided value is not 0, so a
  // clear sign bit means positive.
  if ((_mm_movemask_ps(decided) & 3) == 3) return (_mm_movemask_ps(lanes.crosses) & 3) == 0;
  const __m128d a = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), A));  // A.u A.v
  const __m128d b = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), B));
  const __m128d c = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), C));
  const __m128d d = _mm_cvtps_pd(LoadUv(_mm_setzero_ps(), D));
  const __m128d qu = _mm_unpacklo_pd(c, d), qv = _mm_unpackhi_pd(c, d);  // q of each: C, D
  const __m128d pu = _mm_unpacklo_pd(d, c), pv = _mm_unpackhi_pd(d, c);  // p of each: D, C
  const __m128d ru = _mm_unpacklo_pd(a, b), rv = _mm_unpackhi_pd(a, b);  // r of each: A, B
  const __m128d orient = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(qu, pu), _mm_sub_pd(rv, pv)),
                                    _mm_mul_pd(_mm_sub_pd(qv, pv), _mm_sub_pd(ru, pu)));
  return _mm_movemask_pd(_mm_cmpgt_pd(orient, _mm_setzero_pd())) == 3;
}

// True when the float lanes prove the exact in-circle value positive; false
// when they do not decide (the exact path then answers). With every
// difference 0 or at least SmallestFilteredDifference, no product of two
// differences underflows, so only the three terms and the permanent's
// products can, each by at most 2^-150.
inline bool InCirclePositiveByFloat(const InCircleLanes& lanes) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 smallest = _mm_set1_ps(SmallestFilteredDifference);
  const __m128 ab = Magnitude(lanes.ab), cc = Magnitude(lanes.cc);
  const __m128 tooSmall = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(ab, zero), _mm_cmplt_ps(ab, smallest)),
                                    _mm_and_ps(_mm_cmpgt_ps(cc, zero), _mm_cmplt_ps(cc, smallest)));
  if (_mm_movemask_ps(tooSmall) != 0) return false;
  const __m128 perms = _mm_mul_ps(lanes.lifts, _mm_add_ps(Magnitude(lanes.left), Magnitude(lanes.right)));
  const float permanent = (_mm_cvtss_f32(_mm_shuffle_ps(perms, perms, _MM_SHUFFLE(2, 2, 2, 2))) +
                           _mm_cvtss_f32(_mm_shuffle_ps(perms, perms, _MM_SHUFFLE(1, 1, 1, 1)))) +
                          _mm_cvtss_f32(perms);
  return lanes.value >= FilterFloor && lanes.value > permanent * InCircleBoundFactor;
}
#else
// Orientation of p, q, r in double precision: positive when counter-clockwise.
inline double Orient(const MeshVertex* p, const MeshVertex* q, const MeshVertex* r) {
  return (static_cast<double>(q->u) - p->u) * (static_cast<double>(r->v) - p->v) -
         (static_cast<double>(q->v) - p->v) * (static_cast<double>(r->u) - p->u);
}

struct InCircleLanes {
  float value;
};

inline InCircleLanes InCircleParts(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c,
                                   const MeshVertex* d) {
  const float au = a->u - d->u, av = a->v - d->v;
  const float bu = b->u - d->u, bv = b->v - d->v;
  const float cu = c->u - d->u, cv = c->v - d->v;
  const float first = (cu * cu + cv * cv) * (au * bv - av * bu);
  const float second = (av * cu - au * cv) * (bu * bu + bv * bv);
  const float third = (au * au + av * av) * (bu * cv - bv * cu);
  return {(first + second) + third};
}

inline float InCircleValue(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  return InCircleParts(a, b, c, d).value;
}

// Whether the quadrilateral A, B (the flipped edge's ends), C and D is
// strictly convex: D, C, A and C, D, B both counter-clockwise by Orient.
inline bool StrictlyConvex(const InCircleLanes&, const MeshVertex* A, const MeshVertex* B, const MeshVertex* C,
                           const MeshVertex* D) {
  return Orient(D, C, A) > 0 && Orient(C, D, B) > 0;
}

// Without the lanes the exact path decides every case.
inline bool InCirclePositiveByFloat(const InCircleLanes&) { return false; }
#endif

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

// One run of the flip loop: the stack, the counters of the report, and,
// while the pass watches for a cycle, the hash of its state and the log of a
// candidate period's writes.
struct FlipRun {
  FlipStack stack;
  int64_t flips;           // edges flipped, skipped cycles included
  int64_t skippedPushes;   // pushes without room on the stack
  int64_t pops;            // in-circle tests made, skipped cycles included
  int64_t jumpedPops;      // pops of the cycles jumped over
  uint64_t hash;           // watched pops only: the state's hash, relative to the watch's start (see WatchForCycle)
  FlipCycleLog* log;       // watched pops only: where writes are logged; null when none is proven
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
  if (lanes.value < 0 || !StrictlyConvex(lanes, A, B, C, D)) return false;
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

// One watched pop: the pop of RunPops, with the state's hash kept and, while
// a candidate period is proven, every write logged.
void WatchedPop(FlipRun& run) {
  FlipStack& stack = run.stack;
  FlipCycleLog* log = run.log;
  run.hash ^= StackSlotHash(stack.items[stack.size - 1], stack.size - 1);
  HalfEdge* e = Pop(stack);
  Quad q = ReadCorners(e);
  if (log != nullptr) {
    LogEdge(*log, e);
    LogEdge(*log, q.s);
  }
  q.s->flipMark &= ~Queued;
  e->flipMark &= ~Queued;
  const bool flip = run.pops >= SinglePrecisionPops ? ShouldFlip<true>(e, q) : ShouldFlip<false>(e, q);
  ++run.pops;
  if (!flip) return;
  ReadFacesAndB(q);
  ++run.flips;
  run.hash ^= EdgePairHash(q.e) ^ EdgePairHash(q.a1) ^ EdgePairHash(q.b1);
  if (log != nullptr) {
    for (HalfEdge* h : {q.e, q.s, q.a1, q.a2, q.b1, q.b2}) LogEdge(*log, h);
    LogFace(*log, q.fL);
    LogFace(*log, q.fR);
    LogVertex(*log, q.A);
    LogVertex(*log, q.B);
  }
  FlipQuad(q);
  run.hash ^= EdgePairHash(q.e) ^ EdgePairHash(q.a1) ^ EdgePairHash(q.b1);
  for (HalfEdge* x : {q.a2, q.b1, q.b2, q.a1}) {
    if ((x->flipMark & (Queued | Interior)) != Interior) continue;
    if (log != nullptr) {
      LogEdge(*log, x);
      LogEdge(*log, x->twin);
      if (stack.size < stack.capacity) LogSlot(*log, stack.items, stack.size);
    }
    x->twin->flipMark |= Queued;
    x->flipMark |= Queued;
    if (!Push(stack, x)) {
      ++run.skippedPushes;
    } else {
      run.hash ^= StackSlotHash(x, stack.size - 1);
    }
  }
}

// Longest cycle the pass looks for, in pops: the cycles of circles and of
// exact ties seen so far are 10 to 60 pops long, and the log of a candidate
// holds some 16 records per pop.
constexpr int64_t MaxCyclePops = 1024;

// Runs k more pops with every write logged, then proves that the state is
// what it was k pops ago; if so, jumps over as many whole cycles of k pops as
// fit before `end`, counting their pops and flips, and returns true.
bool ProveCycleAndSkip(FlipRun& run, FlipCycleLog& log, int64_t k, int64_t end) {
  if (run.pops + k > end) return false;
  const int64_t sizeAtStart = run.stack.size;
  const int64_t flipsAtStart = run.flips;
  const int64_t skippedAtStart = run.skippedPushes;
  StartFlipLog(log);
  run.log = &log;
  int64_t done = 0;
  while (done < k && run.stack.size > 0) {
    WatchedPop(run);
    ++done;
  }
  run.log = nullptr;
  // A skipped push makes later pops depend on the hooks, which a jump
  // would not ask again.
  if (done < k || run.stack.size != sizeAtStart || run.skippedPushes != skippedAtStart) return false;
  if (!StateRepeatsLogStart(log, run.stack.items, run.stack.size)) return false;
  const int64_t cycles = (end - run.pops) / k;
  run.pops += cycles * k;
  run.jumpedPops = cycles * k;
  run.flips += cycles * (run.flips - flipsAtStart);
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
  run.hash = 0;
  int64_t checkAt = run.pops;
  uint64_t checkHash = run.hash;
  int64_t power = 1;
  int rounds = 0;  // checkpoints moved on at the longest period
  while (run.stack.size > 0 && run.pops < end) {
    WatchedPop(run);
    const int64_t k = run.pops - checkAt;
    if (run.hash == checkHash) {
      if (ProveCycleAndSkip(run, log, k, end)) return true;
      checkAt = run.pops;
      checkHash = run.hash;
    } else if (k == power) {
      if (power < MaxCyclePops) {
        power *= 2;
      } else if (++rounds == 2) {
        return false;
      }
      checkAt = run.pops;
      checkHash = run.hash;
    }
  }
  return false;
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
  FlipRun run{stack, 0, report.skippedPushes, 0, 0, 0, nullptr};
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
