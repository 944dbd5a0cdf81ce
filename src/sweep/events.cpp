// Connecting one event vertex E into the sweep.
#include "geometry/predicates.h"
#include "mesh/mesh_operations.h"
#include "sweep/region_search.h"
#include "sweep/sweep_region.h"

namespace orvanel {
namespace {

// v has no right-going edge left: its left regions are closed, R is the
// region above it and lowestLeft its lowest left-going edge.
//
//        a (R's upper edge)  <-------- aR
//     v  <----- highestLeft                 a temporary edge t runs from v
//        <----- lowestLeft                  to the right end met first
//        b (S's upper edge)  <-------- bR
void LinkRightEndEvent(Tesselator* tess, SweepRegion* r, HalfEdge* lowestLeft) {
  Mesh* mesh = tess->mesh;
  MeshVertex* event = tess->currentEvent;
  HalfEdge* highestLeft = lowestLeft->originNext;
  SweepRegion* s = NextRegionDown(r);
  HalfEdge* a = r->upperEdge;
  HalfEdge* b = s->upperEdge;
  bool merged = false;

  if (Destination(a) != Destination(b)) {
    ResolveEdgeCrossing(tess, r);
  }
  if (SameLocation(a->origin, event)) {
    Need(tess, Splice(mesh, OriginPrev(highestLeft), a) != 0);
    r = Need(tess, RegionAboveSameOrigin(tess, r));
    highestLeft = NextRegionDown(r)->upperEdge;
    CloseRegionsLeftOfEvent(tess, NextRegionDown(r), s);
    merged = true;
  }
  if (SameLocation(b->origin, event)) {
    Need(tess, Splice(mesh, lowestLeft, OriginPrev(b)) != 0);
    lowestLeft = CloseRegionsLeftOfEvent(tess, s, nullptr);
    merged = true;
  }
  if (merged) {
    InsertRightGoingEdges(tess, r, lowestLeft->originNext, highestLeft, highestLeft, 1);
    return;
  }
  HalfEdge* target = SweepOrderLeq(b->origin, a->origin) ? OriginPrev(b) : a;
  HalfEdge* t = Need(tess, ConnectTemporaryEdge(mesh, LeftPrev(lowestLeft), target));
  InsertRightGoingEdges(tess, r, t, t->originNext, t->originNext, 0);
  t->twin->region->fixableUpperEdge = 1;
  RepairDirtyRegions(tess, r);
}

// v lies on a = R's upper edge or at one of its ends.
void MergeEventWithUpperEdge(Tesselator* tess, SweepRegion* r, MeshVertex* v) {
  Mesh* mesh = tess->mesh;
  HalfEdge* a = r->upperEdge;
  if (SameLocation(a->origin, v)) {
    // v coincides with a's unprocessed right end: v's edges join it.
    Need(tess, Splice(mesh, a, v->anyEdge) != 0);
    return;
  }
  if (!SameLocation(Destination(a), v)) {
    //   aL <----------- a ------------ aR     a is split at v's location
    //            v                            and v takes the new vertex's place
    Need(tess, SplitEdge(mesh, a->twin));
    UpperEdgeMoved(r);
    if (r->fixableUpperEdge) {
      Need(tess, DeleteEdge(mesh, a->originNext) != 0);
      r->fixableUpperEdge = 0;
    }
    Need(tess, Splice(mesh, v->anyEdge, a) != 0);
    ProcessEvent(tess, v);
    return;
  }
  // v coincides with a's left end w, processed earlier: w's edges join v and
  // w's right-going edges are inserted again.
  SweepRegion* t = RegionAboveSameDestination(r);
  SweepRegion* u = NextRegionDown(t);
  HalfEdge* highestRight = u->upperEdge->twin;
  HalfEdge* k = highestRight->originNext;
  HalfEdge* stop = k;
  if (u->fixableUpperEdge) {
    RemoveRegion(tess, u);
    Need(tess, DeleteEdge(mesh, highestRight) != 0);
    highestRight = OriginPrev(k);
  }
  Need(tess, Splice(mesh, v->anyEdge, highestRight) != 0);
  if (!EdgeHeadsLeft(k)) {
    k = nullptr;
  }
  InsertRightGoingEdges(tess, t, highestRight->originNext, stop, k, 1);
}

// v has no edge in the dictionary yet: locate it among the regions.
void LinkLeftEndEvent(Tesselator* tess, MeshVertex* v) {
  Mesh* mesh = tess->mesh;
  SweepRegion probe;
  probe.upperEdge = v->anyEdge->twin;
  // DictionaryFind with the dictionary's predicate (RegionOrder) expanded
  // (always: it is the body of the search's loops), stepping over runs of
  // regions wholly below v (sweep/region_search.h).
  auto atOrBelow = [tess, &probe](void* key) __attribute__((always_inline)) {
    return RegionAtOrBelow(tess, &probe, static_cast<SweepRegion*>(key)) != 0;
  };
  DictionaryNode* found = DictionaryFindSkipping(tess->dictionary, atOrBelow, RegionsBelowEvent{tess, &probe});
  if (tess->auditSearches) {
    AuditRegionSearch(tess, &probe, found);
  }
  SweepRegion* r = RegionOf(found);
  if (r == nullptr) {
    // Only the head: the sentinels bound every finite vertex, so the input
    // check makes this unreachable; never skip silently.
    JumpToRecovery(tess);
  }
  SweepRegion* s = NextRegionDown(r);
  if (s == nullptr) {
    return;
  }
  HalfEdge* a = r->upperEdge;
  HalfEdge* b = s->upperEdge;
  if (EdgeSide(Destination(a), v, a->origin) == 0) {
    MergeEventWithUpperEdge(tess, r, v);
    return;
  }
  SweepRegion* t = SweepOrderLeq(Destination(b), Destination(a)) ? r : s;
  if (r->inside || t->fixableUpperEdge) {
    HalfEdge* n;
    if (t == r) {
      n = Need(tess, ConnectEdges(mesh, v->anyEdge->twin, a->leftNext));
    } else {
      n = Need(tess, ConnectEdges(mesh, LeftPrev(b->twin), v->anyEdge))->twin;
    }
    if (t->fixableUpperEdge) {
      ReplaceFixableEdge(tess, t, n);
    } else {
      AssignWinding(tess, InsertRegionBelow(tess, r, n));
    }
    ProcessEvent(tess, v);
    return;
  }
  InsertRightGoingEdges(tess, r, v->anyEdge, v->anyEdge, nullptr, 1);
}

}  // namespace

void ProcessEvent(Tesselator* tess, MeshVertex* v) {
  tess->currentEvent = v;
  // Every upper edge then has a touched left end: it is never dormant, and
  // its face can be read.
  if (tess->mesh->stopLazy) {
    StopLazyFaces(tess->mesh);  // a point where no mesh operation is under way
  }
  TouchVertex(tess->mesh, v);
  HalfEdge* e = v->anyEdge;
  while (e->region == nullptr) {
    e = e->originNext;
    if (e == v->anyEdge) {
      LinkLeftEndEvent(tess, v);
      return;
    }
  }
  SweepRegion* r = Need(tess, RegionAboveSameOrigin(tess, e->region));
  SweepRegion* s = NextRegionDown(r);
  HalfEdge* highestLeft = s->upperEdge;
  HalfEdge* lowestLeft = CloseRegionsLeftOfEvent(tess, s, nullptr);
  if (lowestLeft->originNext == highestLeft) {
    LinkRightEndEvent(tess, r, lowestLeft);
  } else {
    InsertRightGoingEdges(tess, r, lowestLeft->originNext, highestLeft, highestLeft, 1);
  }
}

}  // namespace orvanel
