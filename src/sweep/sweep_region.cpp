#include "sweep/sweep_region.h"

#include "geometry/predicates.h"
#include "mesh/mesh_operations.h"
#include "sweep/region_search.h"

namespace orvanel {

int RegionOrder(void* context, void* key1, void* key2) {
  return RegionAtOrBelow(static_cast<Tesselator*>(context), static_cast<SweepRegion*>(key1), static_cast<SweepRegion*>(key2));
}

SweepRegion* InsertRegionBelow(Tesselator* tess, SweepRegion* above, HalfEdge* edge) {
  auto* region = Need(tess, static_cast<SweepRegion*>(PoolAlloc(tess->sweepRegionPool)));
  region->upperEdge = edge;
  // DictionaryInsertBefore with the dictionary's predicate (RegionOrder)
  // expanded: the scan runs on every insertion of every pass. The region
  // search's reading of keys keeps a fresh run fresh (sweep/region_search.h).
  region->dictionaryNode = DictionaryInsertBeforeCovered(
      tess->dictionary, above->dictionaryNode, region,
      [tess, region](void* nodeKey) __attribute__((always_inline)) {
        return RegionAtOrBelow(tess, static_cast<SweepRegion*>(nodeKey), region) != 0;
      },
      RegionsBelowEvent{tess, nullptr});
  if (region->dictionaryNode == nullptr) {
    PoolFree(tess->sweepRegionPool, region);  // not yet reachable from the dictionary
    JumpToRecovery(tess);
  }
  region->dirty = 0;
  region->fixableUpperEdge = 0;
  edge->region = region;
  return region;
}

int32_t SweepFillRule(const Tesselator* tess) {
  // x, y map to u, v through the axes; their determinant's sign tells
  // whether the map keeps turns (+1) or mirrors them (-1). Input lies in
  // the plane z = 0; a projection onto another plane sees it edge-on, and
  // the determinant 0 leaves the rule as it is (nothing has area there).
  const float* u = tess->uAxis;
  const float* v = tess->vAxis;
  const bool mirrored = u[0] * v[1] - u[1] * v[0] < 0;
  if (mirrored && tess->fillRule == FillPositive) return FillNegative;
  if (mirrored && tess->fillRule == FillNegative) return FillPositive;
  return tess->fillRule;
}

void AssignWinding(Tesselator* tess, SweepRegion* region) {
  region->windingNumber = NextRegionUp(region)->windingNumber + region->upperEdge->winding;
  region->inside = InsideByRule(tess, region->windingNumber);
}

void RemoveRegion(Tesselator* tess, SweepRegion* region) {
  region->upperEdge->region = nullptr;
  DictionaryRemove(tess->dictionary, region->dictionaryNode);
  PoolFree(tess->sweepRegionPool, region);
}

void CloseRegion(Tesselator* tess, SweepRegion* region) {
  MeshFace* f = LeftFaceOf(tess->mesh, region->upperEdge);
  f->inside = static_cast<uint8_t>(region->inside);
  f->anyEdge = region->upperEdge;
  RemoveRegion(tess, region);
}

// Deletes the temporary upper edge and puts edge in its place; false when the
// deletion fails (the caller jumps to the recovery point).
static bool ReplaceFixable(Tesselator* tess, SweepRegion* region, HalfEdge* edge) {
  if (!DeleteEdge(tess->mesh, region->upperEdge)) {
    return false;
  }
  region->fixableUpperEdge = 0;
  region->upperEdge = edge;
  UpperEdgeMoved(region);
  edge->region = region;
  return true;
}

void ReplaceFixableEdge(Tesselator* tess, SweepRegion* region, HalfEdge* edge) {
  Need(tess, ReplaceFixable(tess, region, edge));
}

SweepRegion* RegionAboveSameOrigin(Tesselator* tess, SweepRegion* region) {
  const MeshVertex* v = region->upperEdge->origin;
  do {
    region = NextRegionUp(region);
  } while (region->upperEdge->origin == v);
  if (!region->fixableUpperEdge) {
    return region;
  }
  //   R's temporary edge t runs from its right end to some left end L; the
  //   new edge n runs from v to L and takes t's place.
  HalfEdge* n = ConnectEdges(tess->mesh, NextRegionDown(region)->upperEdge->twin, region->upperEdge->leftNext);
  if (n == nullptr) {
    return nullptr;
  }
  if (!ReplaceFixable(tess, region, n)) {
    return nullptr;
  }
  return NextRegionUp(region);
}

SweepRegion* RegionAboveSameDestination(SweepRegion* region) {
  const MeshVertex* w = Destination(region->upperEdge);
  do {
    region = NextRegionUp(region);
  } while (Destination(region->upperEdge) == w);
  return region;
}

HalfEdge* CloseRegionsLeftOfEvent(Tesselator* tess, SweepRegion* first, SweepRegion* stop) {
  SweepRegion* r = first;
  HalfEdge* p = first->upperEdge;
  // CloseRegion reads and sets faces; the operations below leave no cut put
  // off (only ConnectTemporaryEdge makes one).
  SettleFaces(tess->mesh);
  while (r != stop) {
    r->fixableUpperEdge = 0;
    SweepRegion* s = NextRegionDown(r);
    HalfEdge* q = s->upperEdge;
    if (q->origin != p->origin) {
      if (!s->fixableUpperEdge) {
        CloseRegion(tess, r);
        return p;
      }
      // Replace s's temporary edge by one from v to its left end.
      q = Need(tess, ConnectEdges(tess->mesh, LeftPrev(p), q->twin));
      ReplaceFixableEdge(tess, s, q);
    }
    if (p->originNext != q) {
      Need(tess, Splice(tess->mesh, OriginPrev(q), q) && Splice(tess->mesh, p, q));
    }
    CloseRegion(tess, r);
    p = s->upperEdge;
    r = s;
  }
  return p;
}

void InsertRightGoingEdges(Tesselator* tess, SweepRegion* above, HalfEdge* first, HalfEdge* stop, HalfEdge* pivot,
                           int repair) {
  HalfEdge* e = first;
  do {
    InsertRegionBelow(tess, above, e->twin);
    e = e->originNext;
  } while (e != stop);

  if (pivot == nullptr) {
    pivot = NextRegionDown(above)->upperEdge->twin->originNext;
  }
  SweepRegion* regionPrev = above;
  HalfEdge* p = pivot;
  bool isFirst = true;
  for (;;) {
    SweepRegion* r = NextRegionDown(regionPrev);
    HalfEdge* q = r->upperEdge->twin;
    if (q->origin != p->origin) {
      break;
    }
    if (q->originNext != p) {
      // Make the ring around v follow the dictionary order.
      Need(tess, MoveInOriginRing(tess->mesh, q, p) != 0);
    }
    r->windingNumber = regionPrev->windingNumber - q->winding;
    r->inside = InsideByRule(tess, r->windingNumber);
    regionPrev->dirty = 1;
    if (!isFirst && RepairOriginOrder(tess, regionPrev)) {
      // p and q now join the same two vertices: q survives with both windings.
      q->winding += p->winding;
      q->twin->winding += p->twin->winding;
      RemoveRegion(tess, regionPrev);
      Need(tess, DeleteEdge(tess->mesh, p) != 0);
    }
    isFirst = false;
    regionPrev = r;
    p = q;
  }
  regionPrev->dirty = 1;
  if (repair) {
    RepairDirtyRegions(tess, regionPrev);
  }
}

}  // namespace orvanel
