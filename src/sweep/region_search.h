// The search for the region of a new event vertex E (one with no edge in the
// dictionary yet): the lowest region whose upper edge E is on or below. The
// summaries here let the search step over runs of regions that lie wholly
// below E without testing them one by one (DictionaryFindSkipping), and
// provably return the region the walk from the bottom returns.
#pragma once

#include <limits>

#include "geometry/predicates.h"
#include "sweep/sweep_region.h"

namespace orvanel {

// The search's predicate for a region r with upper edge q, left end L =
// Destination(q), right end R = q.origin, is RegionAtOrBelow(probe, r) where
// the probe's left end is E itself (the probe's edge leaves E, and E is the
// current event): when L is E it compares slopes, otherwise it is
// EdgeSide(L, E, R) <= 0, with
//   gapL = E.u - L.u,  gapR = R.u - E.u,
//   EdgeSide = gapL + gapR > 0 ? (E.v - R.v) * gapL + (E.v - L.v) * gapR : 0,
// each operation rounded to float. It reads four numbers of r: L.u, L.v,
// R.u, R.v, which a node's copy holds in that order (Read).
//
// Testing from a copy (FromCopy): when the copy's L is at E's place, the
// copy does not tell and the predicate itself runs (L may be E); otherwise
// L is not E, and EdgeSide on the copied numbers performs the same float
// operations on the same values, so it gives the same result as long as the
// copy is what Read gives now. Only regions whose four numbers are all
// finite are copied (a copy out of use has L.u NaN, the dictionary's mark):
// the others are always tested with the predicate itself.
//
// A run's summary: s[0] = the largest L.u, s[1] = the smallest R.u, s[2] =
// the largest v of any end (L.v or R.v), over the run's regions, all
// copied, so all finite (a run with a region that cannot be copied is never
// fresh, never stepped over). Excludes(s) evaluates the same formula on the
// corner of those bounds:
//   gL = E.u - s[0],  gR = s[1] - E.u,  rise = E.v - s[2],
//   true when gL >= 0, gR >= 0, rise >= 0 and rise * gL + rise * gR > 0.
//
// Why the predicate is then false for every region of the run: rounding to
// nearest is monotone (x <= y gives fl(x) <= fl(y)), so each float operation
// is monotone in its operands wherever they are not negative. For every
// region, E.u - L.u >= E.u - s[0] and R.u - E.u >= s[1] - E.u and
// E.v - R.v, E.v - L.v >= E.v - s[2] hold exactly, so after rounding its
// gapL >= gL >= 0, gapR >= gR >= 0, (E.v - R.v) >= rise >= 0 and
// (E.v - L.v) >= rise, and its products and sum are at least those of the
// bound: EdgeSide >= rise * gL + rise * gR > 0 as floats, so "<= 0" is
// false. Its branch is the product branch: the bound's value is positive
// only when rise > 0 and gL or gR is positive, so gL + gR > 0 and the
// region's gapL + gapR >= gL + gR > 0. A product that would round to 0
// (underflow) leaves the bound's value 0 and the run is walked. The slope
// branch is never reached: L at E would make s[0] >= E.u and s[2] >= E.v,
// so gL >= 0 and rise >= 0 force gL = rise = 0 and the value 0. Overflow to
// infinity keeps the order too (EdgeSide is then at least infinity, still
// not <= 0).
//
// Both proofs read only the four numbers of each region as they were when
// they were copied: every place that changes them (a new upper edge, a split
// of an upper edge, an end moved to another vertex or place) reports the
// region with UpperEdgeMoved before the next search, which puts its copy out
// of use (it is tested with the predicate itself and copied again) and makes
// its run's summary stale until a search has passed the whole run again; a
// region leaving a run leaves a summary that still bounds the rest, and a
// new region joining a fresh run is copied as it joins and widens the run's
// summary by its four numbers (sweep/sweep_region.cpp, InsertRegionBelow).
// Vertices that are joined share one place, so a join that gives an edge
// another end record changes none of the four numbers.
struct RegionsBelowEvent {
  const Tesselator* tess;    // its currentEvent is E, the vertex being located
  const SweepRegion* probe;  // the region the search compares with: its upper edge leaves E (for audits)
  float eu;                  // E's u and v, read once: the search takes this record by value, so that its
  float ev;                  // stores to copies cannot be taken to change them

  RegionsBelowEvent(const Tesselator* t, const SweepRegion* p)
      : tess(t), probe(p), eu(t->currentEvent->u), ev(t->currentEvent->v) {}

  bool Read(float c[4], void* key) const {
    const HalfEdge* q = static_cast<const SweepRegion*>(key)->upperEdge;
    const MeshVertex* left = Destination(q);
    const MeshVertex* right = q->origin;
    c[0] = left->u;
    c[1] = left->v;
    c[2] = right->u;
    c[3] = right->v;
    // x - x is 0 for every finite x, NaN for infinities and NaN.
    if ((c[0] - c[0]) + (c[1] - c[1]) + (c[2] - c[2]) + (c[3] - c[3]) != 0) {
      c[0] = std::numeric_limits<float>::quiet_NaN();
      return false;
    }
    return true;
  }

  void Start(float s[3]) const {
    s[0] = -std::numeric_limits<float>::infinity();
    s[1] = std::numeric_limits<float>::infinity();
    s[2] = -std::numeric_limits<float>::infinity();
  }

  void Add(float s[3], const float c[4]) const {
    if (c[0] > s[0]) s[0] = c[0];
    if (c[2] < s[1]) s[1] = c[2];
    if (c[1] > s[2]) s[2] = c[1];
    if (c[3] > s[2]) s[2] = c[3];
  }

  bool Excludes(const float s[3]) const {
    const float gL = eu - s[0];
    const float gR = s[1] - eu;
    const float rise = ev - s[2];
    return gL >= 0 && gR >= 0 && rise >= 0 && rise * gL + rise * gR > 0;
  }

  int32_t FromCopy(const float c[4]) const {
    if (c[0] == eu && c[1] == ev) {
      return -1;
    }
    MeshVertex left;
    MeshVertex e;
    MeshVertex right;
    e.u = eu;
    e.v = ev;
    left.u = c[0];
    left.v = c[1];
    right.u = c[2];
    right.v = c[3];
    return EdgeSide(&left, &e, &right) <= 0 ? 1 : 0;
  }

  // FromCopy over an array, a block of copies at a time without branches
  // (so that the block compiles to vector operations): each copy gets the
  // same float operations on the same values as in FromCopy, and its
  // "not 0" is (L at E's place) or not (gapL + gapR > 0) or (the products'
  // sum <= 0), which is FromCopy's result read as a truth value (the
  // products of a copy with gapL + gapR <= 0 are computed and ignored).
  int32_t FirstNotFalse(const float (*c)[4], int32_t count) const {
    // Eight copies to a block: two vectors of four lanes.
    constexpr int32_t Block = 8;
    int32_t i = 0;
    for (; i + Block <= count; i += Block) {
      int32_t any = 0;
      for (int32_t j = 0; j < Block; ++j) {
        const float* k = c[i + j];
        const float gapL = eu - k[0];
        const float gapR = k[2] - eu;
        const float side = (ev - k[3]) * gapL + (ev - k[1]) * gapR;
        any |= static_cast<int32_t>(k[0] == eu) & static_cast<int32_t>(k[1] == ev);
        any |= static_cast<int32_t>(!(gapL + gapR > 0));
        any |= static_cast<int32_t>(side <= 0);
      }
      if (any != 0) {
        break;
      }
    }
    for (; i < count; ++i) {
      if (FromCopy(c[i]) != 0) {
        return i;
      }
    }
    return count;
  }
};

// For tests (Tesselator::auditSearches): checks the search for probe's
// left end that returned found against the walk from the bottom, the runs'
// shape, every copy in use and every listed run's array against the regions
// as they are now, and every fresh run's summary (it must bound them, and
// when it excludes them no region of the run may hold the predicate). Each mismatch adds 1 to searchAuditFailures. Walks
// the whole dictionary.
void AuditRegionSearch(Tesselator* tess, const SweepRegion* probe, const DictionaryNode* found);

}  // namespace orvanel
