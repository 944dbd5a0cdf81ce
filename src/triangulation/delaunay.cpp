#include "triangulation/delaunay.h"

#include <algorithm>
#include <cstdint>

#include "geometry/exact_incircle.h"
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

// A push for which the array cannot grow is skipped (false); the edge's
// marks stay set.
bool Push(FlipStack& stack, HalfEdge* e) {
  if (stack.size == stack.capacity) {
    if (stack.capacity >= FlipStackMaxCapacity) return false;
    const int64_t capacity = stack.capacity * 2;
    void* grown = GrowTakenBlock(stack.hooks, KeptFlipStack, stack.items,
                                 static_cast<uint32_t>(stack.capacity * static_cast<int64_t>(sizeof(HalfEdge*))),
                                 static_cast<uint32_t>(capacity * static_cast<int64_t>(sizeof(HalfEdge*))));
    if (grown == nullptr) return false;
    stack.items = static_cast<HalfEdge**>(grown);
    stack.capacity = capacity;
  }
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
double Orient(const MeshVertex* p, const MeshVertex* q, const MeshVertex* r) {
  return (static_cast<double>(q->u) - p->u) * (static_cast<double>(r->v) - p->v) -
         (static_cast<double>(q->v) - p->v) * (static_cast<double>(r->u) - p->u);
}

}  // namespace

float CircumcircleTest(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  const float au = a->u - d->u, av = a->v - d->v;
  const float bu = b->u - d->u, bv = b->v - d->v;
  const float cu = c->u - d->u, cv = c->v - d->v;
  const float first = (cu * cu + cv * cv) * (au * bv - av * bu);
  const float second = (av * cu - au * cv) * (bu * bu + bv * bv);
  const float third = (au * au + av * av) * (bu * cv - bv * cu);
  return (first + second) + third;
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
void FlipEdge(HalfEdge* e) {
  HalfEdge* s = e->twin;
  HalfEdge* a1 = e->leftNext;
  HalfEdge* a2 = a1->leftNext;
  HalfEdge* b1 = s->leftNext;
  HalfEdge* b2 = b1->leftNext;
  MeshFace* fL = e->leftFace;
  MeshFace* fR = s->leftFace;
  MeshVertex* A = e->origin;
  MeshVertex* B = s->origin;
  MeshVertex* C = a2->origin;
  MeshVertex* D = b2->origin;

  e->origin = D;
  e->originNext = b1->twin;
  s->origin = C;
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

  a1->leftFace = fR;
  b1->leftFace = fL;
  fL->anyEdge = e;
  fR->anyEdge = s;

  if (A->anyEdge == e) A->anyEdge = b1;
  if (B->anyEdge == s) B->anyEdge = a1;
}

FlipPassReport DelaunayFlipPass(Mesh* mesh, MemoryHooks* hooks) {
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
        h->flipMark = Queued;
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
  int64_t pops = 0;
  while (stack.size > 0 && pops < iterationCap) {
    HalfEdge* e = Pop(stack);
    e->twin->flipMark &= ~Queued;
    e->flipMark &= ~Queued;
    const MeshVertex* A = e->origin;
    const MeshVertex* B = e->leftNext->origin;
    const MeshVertex* C = e->leftNext->leftNext->origin;
    const MeshVertex* D = e->twin->leftNext->leftNext->origin;
    // Flip only a strictly convex quadrilateral: on slivers the
    // single-precision in-circle value can be 0 or positive for one that is
    // not, and that flip would fold triangles over each other.
    bool flip = !(CircumcircleTest(A, B, C, D) < 0) && Orient(D, C, A) > 0 && Orient(C, D, B) > 0;
    if (flip && pops >= SinglePrecisionPops) {
      // A flip on a positive exact value lowers the lifted surface, so the
      // removed edge never comes back; one on an exact tie happens at most
      // once per edge pair.
      const int exact = InCircleSignExact(A, B, C, D);
      if (exact == 0 && (e->flipMark & TieFlipped) == 0) {
        e->flipMark |= TieFlipped;
        e->twin->flipMark |= TieFlipped;
      } else if (exact <= 0) {
        flip = false;
      }
    }
    if (flip) {
      ++report.flips;
      FlipEdge(e);
      HalfEdge* candidates[4] = {e->leftNext, LeftPrev(e), e->twin->leftNext, LeftPrev(e->twin)};
      for (HalfEdge* x : candidates) {
        if ((x->flipMark & Queued) == 0 && InsideOnRight(x)) {
          x->twin->flipMark |= Queued;
          x->flipMark |= Queued;
          if (!Push(stack, x)) ++report.skippedPushes;
        }
      }
    }
    ++pops;
  }
  report.ran = true;
  report.insideFaceCount = insideFaceCount;
  report.iterationCap = iterationCap;
  report.pops = pops;
  report.stackEmpty = stack.size == 0;
  KeepBlock(hooks, KeptFlipStack, stack.items, static_cast<uint32_t>(stack.capacity * static_cast<int64_t>(sizeof(HalfEdge*))));
  return report;
}

}  // namespace orvanel
