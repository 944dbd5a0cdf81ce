// Planar predicates on the sweep coordinates u, v: the only geometric tests
// of the sweep and the triangulation. Every float operation is single
// precision in the written order and grouping; comparisons are plain ordered
// comparisons, so a NaN makes <, <=, == false. No tolerance anywhere.
#pragma once

#include "mesh/mesh.h"

namespace orvanel {

// a is at or before b in sweep order: by u, then by v.
inline bool SweepOrderLeq(const MeshVertex* a, const MeshVertex* b) {
  return a->u < b->u || (a->u == b->u && a->v <= b->v);
}

// The same order with u and v exchanged.
inline bool TransposedOrderLeq(const MeshVertex* a, const MeshVertex* b) {
  return a->v < b->v || (a->v == b->v && a->u <= b->u);
}

inline bool SameLocation(const MeshVertex* a, const MeshVertex* b) { return a->u == b->u && a->v == b->v; }

inline bool EdgeHeadsLeft(const HalfEdge* e) { return SweepOrderLeq(Destination(e), e->origin); }
inline bool EdgeHeadsRight(const HalfEdge* e) { return SweepOrderLeq(e->origin, Destination(e)); }

// Signed v-distance of b above the segment a-c, measured at b.u and
// interpolated from the end nearer to b; 0 when a, b, c share one u.
inline float EdgeOffset(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c) {
  const float gapL = b->u - a->u;
  const float gapR = c->u - b->u;
  if (gapL + gapR > 0) {
    if (gapL < gapR) {
      const float r = gapL / (gapL + gapR);
      return (b->v - a->v) + (a->v - c->v) * r;
    }
    const float r = gapR / (gapL + gapR);
    return (b->v - c->v) + (c->v - a->v) * r;
  }
  return 0;
}

// A value with the sign of EdgeOffset, without division.
inline float EdgeSide(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c) {
  const float gapL = b->u - a->u;
  const float gapR = c->u - b->u;
  if (gapL + gapR > 0) {
    return (b->v - c->v) * gapL + (b->v - a->v) * gapR;
  }
  return 0;
}

inline float TransposedEdgeOffset(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c) {
  const float gapL = b->v - a->v;
  const float gapR = c->v - b->v;
  if (gapL + gapR > 0) {
    if (gapL < gapR) {
      const float r = gapL / (gapL + gapR);
      return (b->u - a->u) + (a->u - c->u) * r;
    }
    const float r = gapR / (gapL + gapR);
    return (b->u - c->u) + (c->u - a->u) * r;
  }
  return 0;
}

inline float TransposedEdgeSide(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c) {
  const float gapL = b->v - a->v;
  const float gapR = c->v - b->v;
  if (gapL + gapR > 0) {
    return (b->u - c->u) * gapL + (b->u - a->u) * gapR;
  }
  return 0;
}

}  // namespace orvanel
