// Restoring the order between two neighbouring upper edges: R is the region
// examined, S the region below it; a = R's upper edge, b = S's. aR, aL are
// the right and left ends of a (its origin and destination), bR, bL those of b.
#include "geometry/crossing.h"
#include "geometry/predicates.h"
#include "mesh/mesh_operations.h"
#include "sweep/event_queue.h"
#include "sweep/sweep_region.h"

namespace orvanel {
namespace {

// The two neighbouring upper edges of R and of the region below it, with
// their ends, bound once when a repair starts.
struct Neighbours {
  SweepRegion* s;
  HalfEdge* a;
  HalfEdge* b;
  MeshVertex* aR;
  MeshVertex* aL;
  MeshVertex* bR;
  MeshVertex* bL;
};

Neighbours BindNeighbours(SweepRegion* r) {
  SweepRegion* s = NextRegionDown(r);
  HalfEdge* a = r->upperEdge;
  HalfEdge* b = s->upperEdge;
  return Neighbours{s, a, b, a->origin, Destination(a), b->origin, Destination(b)};
}

}  // namespace

//  aR on or below b (aR first):          bR on or above a (bR first):
//
//      aL ------------ aR                  aL ------ x ------ aR
//      bL ------ x ----------- bR                    bR
//                aR                        bL ------ bR
//  b is split at x and aR spliced in      a is split at x and bR spliced in
int32_t RepairOriginOrder(Tesselator* tess, SweepRegion* r) {
  auto [s, a, b, aR, aL, bR, bL] = BindNeighbours(r);
  Mesh* mesh = tess->mesh;

  if (SweepOrderLeq(aR, bR)) {
    if (EdgeSide(bL, aR, bR) > 0) {
      return 0;
    }
    if (!SameLocation(aR, bR)) {
      Need(tess, SplitEdge(mesh, b->twin));
      UpperEdgeMoved(s);
      Need(tess, Splice(mesh, a, OriginPrev(b)) != 0);
      s->dirty = r->dirty = 1;
      return 1;
    }
    if (aR == bR) {
      return 1;
    }
    QueueRemove(tess->eventQueue, aR->queueHandle);
    // bR survives; when aR's ring is the longer, bR moves into aR's record
    // (only the shorter ring is re-pointed, so a run of coincident edges
    // merges in linear time) and its queue entry follows it. The event, which
    // the sweep holds on to, never moves.
    if (bR == tess->currentEvent) {
      Need(tess, Splice(mesh, OriginPrev(b), a) != 0);
      return 1;
    }
    MeshVertex* joined = Need(tess, SpliceJoiningVertices(mesh, OriginPrev(b), a));
    if (joined != bR) {
      QueueReplaceKey(tess->eventQueue, joined->queueHandle, bR, joined);
    }
    return 1;
  }
  // bR strictly first. A side value of exactly 0 (bR on a) splits a as well:
  // leaving bR unspliced would let later edges pass on the wrong side of it.
  if (EdgeSide(aL, bR, aR) < 0) {
    return 0;
  }
  r->dirty = NextRegionUp(r)->dirty = 1;
  Need(tess, SplitEdge(mesh, a->twin));
  UpperEdgeMoved(r);
  Need(tess, Splice(mesh, OriginPrev(b), a) != 0);
  return 1;
}

//  aL first, bL on or above a:            bL first, aL on or below b:
//
//      aL ------- x ------- aR                      aL
//                 bL                      bL ------ x ------- bR
//           bL -------- bR                     aL ----- aR
//  a is split at x and bL spliced in      b is split at x and aL spliced in
namespace {

// The repairs themselves, kept out of line so that the tests before them,
// which pass for most pairs, stay small where they are inlined.
[[gnu::noinline]] int32_t SplitUpperAtLowerLeftEnd(Tesselator* tess, SweepRegion* r) {
  const Neighbours n = BindNeighbours(r);
  r->dirty = NextRegionUp(r)->dirty = 1;
  HalfEdge* e = Need(tess, SplitEdge(tess->mesh, n.a));
  UpperEdgeMoved(r);
  Need(tess, Splice(tess->mesh, n.b->twin, e) != 0);
  LeftFaceOf(tess->mesh, e)->inside = static_cast<uint8_t>(r->inside);
  return 1;
}

[[gnu::noinline]] int32_t SplitLowerAtUpperLeftEnd(Tesselator* tess, SweepRegion* r) {
  const Neighbours n = BindNeighbours(r);
  n.s->dirty = r->dirty = 1;
  HalfEdge* e = Need(tess, SplitEdge(tess->mesh, n.b));
  UpperEdgeMoved(n.s);
  Need(tess, Splice(tess->mesh, n.a->leftNext, n.b->twin) != 0);
  LeftFaceOf(tess->mesh, e->twin)->inside = static_cast<uint8_t>(r->inside);
  return 1;
}

// RepairDestinationOrder, inline for RepairDirtyRegions.
inline int32_t RepairDestinationOrderAt(Tesselator* tess, SweepRegion* r) {
  const Neighbours n = BindNeighbours(r);
  if (SweepOrderLeq(n.aL, n.bL)) {
    if (EdgeSide(n.aL, n.bL, n.aR) < 0) {
      return 0;
    }
    return SplitUpperAtLowerLeftEnd(tess, r);
  }
  if (EdgeSide(n.bL, n.aL, n.bR) > 0) {
    return 0;
  }
  return SplitLowerAtUpperLeftEnd(tess, r);
}

}  // namespace

int32_t RepairDestinationOrder(Tesselator* tess, SweepRegion* r) { return RepairDestinationOrderAt(tess, r); }

//        aL ----.         .---- aR
//                 `. X .´               both edges are cut at one new vertex
//                 .´   `.               N at the crossing X, which enters the
//        bL ----´         `---- bR      event queue
namespace {

// a and b do cross (or touch) to the right of the event: everything after
// ResolveEdgeCrossing's tests, out of line (see above).
[[gnu::noinline]] int32_t CutCrossingEdges(Tesselator* tess, SweepRegion* r) {
  auto [s, a, b, aR, aL, bR, bL] = BindNeighbours(r);
  MeshVertex* event = tess->currentEvent;
  Mesh* mesh = tess->mesh;

  MeshVertex x;  // scratch: only u and v are used
  EdgeCrossing(aL, aR, bL, bR, &x);
  if (SweepOrderLeq(&x, event)) {
    x.u = event->u;
    x.v = event->v;
  }
  MeshVertex* nearerRight = SweepOrderLeq(aR, bR) ? aR : bR;
  if (SweepOrderLeq(nearerRight, &x)) {
    x.u = nearerRight->u;
    x.v = nearerRight->v;
  }

  if (SameLocation(&x, aR) || SameLocation(&x, bR)) {
    RepairOriginOrder(tess, r);
    return 0;
  }

  if ((!SameLocation(aL, event) && EdgeSide(aL, event, &x) >= 0) ||
      (!SameLocation(bL, event) && EdgeSide(bL, event, &x) <= 0)) {
    // The cut edges would pass on the wrong side of the event or through it.
    if (bL == event) {
      // a is split at E: its right part becomes a right-going edge of E.
      Need(tess, SplitEdge(mesh, a->twin));
      UpperEdgeMoved(r);
      Need(tess, Splice(mesh, b->twin, a) != 0);
      SweepRegion* t = Need(tess, RegionAboveSameOrigin(tess, r));
      HalfEdge* e = NextRegionDown(t)->upperEdge;
      CloseRegionsLeftOfEvent(tess, NextRegionDown(t), s);
      InsertRightGoingEdges(tess, t, OriginPrev(e), e, e, 1);
      return 1;
    }
    if (aL == event) {
      // b is split at E: its right part becomes a right-going edge of E.
      Need(tess, SplitEdge(mesh, b->twin));
      UpperEdgeMoved(s);
      Need(tess, Splice(mesh, a->leftNext, OriginPrev(b)) != 0);
      SweepRegion* t = RegionAboveSameDestination(r);
      HalfEdge* k = NextRegionDown(t)->upperEdge->twin->originNext;
      r->upperEdge = OriginPrev(b);
      UpperEdgeMoved(r);
      HalfEdge* g = CloseRegionsLeftOfEvent(tess, r, nullptr);
      InsertRightGoingEdges(tess, t, g->originNext, a->twin->originNext, k, 1);
      return 1;
    }
    // Neither left end is E: split whichever edge passes wrongly at E's
    // location; the caller merges the new vertices into E at once.
    if (EdgeSide(aL, event, &x) >= 0) {
      r->dirty = NextRegionUp(r)->dirty = 1;
      Need(tess, SplitEdge(mesh, a->twin));
      UpperEdgeMoved(r);
      a->origin->u = event->u;
      a->origin->v = event->v;
    }
    if (EdgeSide(bL, event, &x) <= 0) {
      s->dirty = r->dirty = 1;
      Need(tess, SplitEdge(mesh, b->twin));
      UpperEdgeMoved(s);
      b->origin->u = event->u;
      b->origin->v = event->v;
    }
    return 0;
  }

  // General case: cut both edges at one new vertex N.
  Need(tess, SplitEdge(mesh, a->twin));
  Need(tess, SplitEdge(mesh, b->twin));
  UpperEdgeMoved(r);
  UpperEdgeMoved(s);
  Need(tess, Splice(mesh, OriginPrev(b), a) != 0);
  MeshVertex* n = a->origin;
  n->u = x.u;
  n->v = x.v;
  n->queueHandle = QueueAdd(&tess->memoryHooks, tess->eventQueue, n);
  if (n->queueHandle == InvalidQueueHandle) {
    QueueDestroy(&tess->memoryHooks, tess->eventQueue);
    tess->eventQueue = nullptr;
    JumpToRecovery(tess);
  }
  n->position[0] = n->position[1] = n->position[2] = 0;
  BlendPosition(n, aR, aL);
  BlendPosition(n, bR, bL);
  s->dirty = r->dirty = NextRegionUp(r)->dirty = 1;
  return 0;
}

// ResolveEdgeCrossing, inline for RepairDirtyRegions.
inline int32_t ResolveEdgeCrossingAt(Tesselator* tess, SweepRegion* r) {
  const Neighbours n = BindNeighbours(r);
  if (n.aR == n.bR) {
    return 0;
  }
  const float aMinV = n.aR->v < n.aL->v ? n.aR->v : n.aL->v;
  const float bMaxV = n.bR->v > n.bL->v ? n.bR->v : n.bL->v;
  if (aMinV > bMaxV) {
    return 0;  // a lies wholly above b
  }
  if (SweepOrderLeq(n.aR, n.bR)) {
    if (EdgeSide(n.bL, n.aR, n.bR) > 0) return 0;
  } else {
    if (EdgeSide(n.aL, n.bR, n.aR) < 0) return 0;
  }
  return CutCrossingEdges(tess, r);
}

}  // namespace

int32_t ResolveEdgeCrossing(Tesselator* tess, SweepRegion* r) { return ResolveEdgeCrossingAt(tess, r); }

void RepairDirtyRegions(Tesselator* tess, SweepRegion* r) {
  Mesh* mesh = tess->mesh;
  SweepRegion* s = NextRegionDown(r);
  for (;;) {
    while (s->dirty) {
      r = s;
      s = NextRegionDown(s);
    }
    if (!r->dirty) {
      s = r;
      r = NextRegionUp(r);
      if (r == nullptr || !r->dirty) {
        return;
      }
    }
    r->dirty = 0;
    HalfEdge* a = r->upperEdge;
    HalfEdge* b = s->upperEdge;
    if (Destination(a) != Destination(b) && RepairDestinationOrderAt(tess, r)) {
      // A temporary edge that a left end was spliced into is no longer needed.
      if (s->fixableUpperEdge) {
        RemoveRegion(tess, s);
        Need(tess, DeleteEdge(mesh, b) != 0);
        s = NextRegionDown(r);
        b = s->upperEdge;
      } else if (r->fixableUpperEdge) {
        RemoveRegion(tess, r);
        Need(tess, DeleteEdge(mesh, a) != 0);
        r = NextRegionUp(s);
        a = r->upperEdge;
      }
    }
    if (a->origin != b->origin) {
      if (Destination(a) != Destination(b) && !r->fixableUpperEdge && !s->fixableUpperEdge &&
          (Destination(a) == tess->currentEvent || Destination(b) == tess->currentEvent)) {
        if (ResolveEdgeCrossingAt(tess, r)) {
          return;
        }
      } else {
        RepairOriginOrder(tess, r);
      }
    }
    if (a->origin == b->origin && Destination(a) == Destination(b)) {
      // Two edges joining the same two vertices: the lower one keeps both windings.
      b->winding += a->winding;
      b->twin->winding += a->twin->winding;
      RemoveRegion(tess, r);
      Need(tess, DeleteEdge(mesh, a) != 0);
      r = NextRegionUp(s);
    }
  }
}

}  // namespace orvanel
