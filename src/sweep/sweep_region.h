// Sweep regions and winding numbers (vocabulary: src/sweep/README.md).
#pragma once

#include <cstdint>

#include "engine/tesselator.h"
#include "geometry/predicates.h"
#include "sweep/edge_dictionary.h"

namespace orvanel {

struct SweepRegion {
  HalfEdge* upperEdge;              // upper boundary, leftward half; never null in the dictionary
  DictionaryNode* dictionaryNode;   // this region's node; valid while in the dictionary
  int32_t windingNumber;            // winding number of the area; 0 outside all contours
  int32_t inside;                   // 1 when the pass's fill rule counts windingNumber as inside
  int32_t dirty;                    // upper edge and the one below must be checked again
  int32_t fixableUpperEdge;         // upper edge is temporary
};

// The tessellator's fill rule as it applies to the sweep's winding numbers,
// which count turns in (u, v): where the projection mirrors the input (v
// runs against y), positive and negative trade places. Set once per pass,
// after the projection, into sweepFillRule.
int32_t SweepFillRule(const Tesselator* tess);

// 1 when a region of the given winding number is inside by the running
// pass's rule (sweepFillRule), else 0. Winding 0 is outside by every rule,
// so the sentinels and everything beyond the contours stay outside.
inline int32_t InsideByRule(const Tesselator* tess, int32_t winding) {
  switch (tess->sweepFillRule) {
    case FillNonzero:
      return winding != 0;
    case FillPositive:
      return winding > 0;
    case FillNegative:
      return winding < 0;
    default:
      return (winding & 1) != 0;
  }
}

inline SweepRegion* RegionOf(DictionaryNode* node) { return static_cast<SweepRegion*>(node->key); }
// The region above r; null above the highest region.
inline SweepRegion* NextRegionUp(SweepRegion* r) { return RegionOf(r->dictionaryNode->next); }
// The region below r; null below the lowest region.
inline SweepRegion* NextRegionDown(SweepRegion* r) { return RegionOf(r->dictionaryNode->prev); }

// 1 when r1's upper edge is at or below r2's on the sweep line through the
// tessellator's currentEvent. Reads only upperEdge. Always expanded in
// place: it is the body of the sweep's hottest loops.
[[gnu::always_inline]] inline int RegionAtOrBelow(const Tesselator* tess, const SweepRegion* r1, const SweepRegion* r2) {
  const MeshVertex* event = tess->currentEvent;
  const HalfEdge* p = r1->upperEdge;
  const HalfEdge* q = r2->upperEdge;
  const MeshVertex* pLeft = Destination(p);
  const MeshVertex* qLeft = Destination(q);
  if (pLeft == event) {
    if (qLeft == event) {
      // Both start at the event: compare slopes through the right end met first.
      if (SweepOrderLeq(p->origin, q->origin)) {
        return EdgeSide(event, p->origin, q->origin) <= 0;
      }
      return EdgeSide(event, q->origin, p->origin) >= 0;
    }
    return EdgeSide(qLeft, event, q->origin) <= 0;
  }
  if (qLeft == event) {
    return EdgeSide(pLeft, event, p->origin) >= 0;
  }
  const float dp = EdgeOffset(pLeft, event, p->origin);
  const float dq = EdgeOffset(qLeft, event, q->origin);
  return dp >= dq;
}

// Reports that the ends of r's upper edge have changed (a new upper edge, a
// split of it, an end moved to another vertex or place), so that the region
// search's summary of r's run is made again before it is used. Every such
// change calls this before the next search (sweep/region_search.h).
inline void UpperEdgeMoved(SweepRegion* r) { DictionaryKeyChanged(r->dictionaryNode); }

// The same as the dictionary's predicate (context: the tessellator).
int RegionOrder(void* context, void* r1, void* r2);

SweepRegion* InsertRegionBelow(Tesselator* tess, SweepRegion* above, HalfEdge* edge);
void AssignWinding(Tesselator* tess, SweepRegion* region);
void RemoveRegion(Tesselator* tess, SweepRegion* region);
// Sets the face on the left of region's upper edge from the region and removes
// the region; the caller has settled any face cut put off (SettleFaces).
void CloseRegion(Tesselator* tess, SweepRegion* region);
void ReplaceFixableEdge(Tesselator* tess, SweepRegion* region, HalfEdge* edge);
SweepRegion* RegionAboveSameOrigin(Tesselator* tess, SweepRegion* region);
SweepRegion* RegionAboveSameDestination(SweepRegion* region);
HalfEdge* CloseRegionsLeftOfEvent(Tesselator* tess, SweepRegion* first, SweepRegion* stop);
void InsertRightGoingEdges(Tesselator* tess, SweepRegion* above, HalfEdge* first, HalfEdge* stop, HalfEdge* pivot,
                           int repair);

// Repairs between neighbouring upper edges.
int32_t RepairOriginOrder(Tesselator* tess, SweepRegion* r);
int32_t RepairDestinationOrder(Tesselator* tess, SweepRegion* r);
int32_t ResolveEdgeCrossing(Tesselator* tess, SweepRegion* r);
void RepairDirtyRegions(Tesselator* tess, SweepRegion* r);

// Event processing.
void ProcessEvent(Tesselator* tess, MeshVertex* v);

// A mesh operation's or region search's result, or the jump to the recovery
// point when it failed (false, or null).
inline void Need(Tesselator* tess, bool ok) {
  if (!ok) JumpToRecovery(tess);
}
template <typename Record>
inline Record* Need(Tesselator* tess, Record* record) {
  if (record == nullptr) JumpToRecovery(tess);
  return record;
}

}  // namespace orvanel
