#include "geometry/crossing.h"

#include <utility>

#include "geometry/predicates.h"

namespace orvanel {
namespace {

inline float Absolute(float d) {
  if (0 > d) {
    d = -d;
  }
  return d;
}

// One coordinate of the crossing. Order: sweep (u) or transposed (v) order;
// Offset and Side the matching predicates; Coord reads u or v.
template <bool (*Leq)(const MeshVertex*, const MeshVertex*),
          float (*Offset)(const MeshVertex*, const MeshVertex*, const MeshVertex*),
          float (*Side)(const MeshVertex*, const MeshVertex*, const MeshVertex*), float MeshVertex::*Coord>
float CrossingCoordinate(const MeshVertex*& o1, const MeshVertex*& d1, const MeshVertex*& o2, const MeshVertex*& d2) {
  if (!Leq(o1, d1)) std::swap(o1, d1);
  if (!Leq(o2, d2)) std::swap(o2, d2);
  if (!Leq(o1, o2)) {
    std::swap(o1, o2);
    std::swap(d1, d2);
  }
  if (!Leq(o2, d1)) {
    // No overlap: the second edge starts after the first ends.
    return (o2->*Coord + d1->*Coord) * 0.5f;
  }
  if (Leq(d1, d2)) {
    // Staggered: the first edge ends within the second.
    float z1 = Offset(o1, o2, d1);
    float z2 = Offset(o2, d1, d2);
    if (z1 + z2 < 0) {
      z1 = -z1;
      z2 = -z2;
    }
    return CrossingInterpolate(z1, o2->*Coord, z2, d1->*Coord);
  }
  // Nested: the second edge lies within the extent of the first.
  float z1 = Side(o1, o2, d1);
  float z2 = -Side(o1, d2, d1);
  if (z1 + z2 < 0) {
    z1 = -z1;
    z2 = -z2;
  }
  return CrossingInterpolate(z1, o2->*Coord, z2, d2->*Coord);
}

}  // namespace

float CrossingInterpolate(float a, float x, float b, float y) {
  if (0 > a) a = 0;
  if (0 > b) b = 0;
  if (b >= a) {
    if (b == 0) {
      return (x + y) * 0.5f;
    }
    return x + (y - x) * (a / (a + b));
  }
  return y + (x - y) * (b / (a + b));
}

void EdgeCrossing(const MeshVertex* o1, const MeshVertex* d1, const MeshVertex* o2, const MeshVertex* d2,
                  MeshVertex* result) {
  result->u = CrossingCoordinate<SweepOrderLeq, EdgeOffset, EdgeSide, &MeshVertex::u>(o1, d1, o2, d2);
  result->v =
      CrossingCoordinate<TransposedOrderLeq, TransposedEdgeOffset, TransposedEdgeSide, &MeshVertex::v>(o1, d1, o2, d2);
}

void BlendPosition(MeshVertex* newVertex, const MeshVertex* edgeStart, const MeshVertex* edgeEnd) {
  const float distStart = Absolute(edgeStart->u - newVertex->u) + Absolute(edgeStart->v - newVertex->v);
  const float distEnd = Absolute(edgeEnd->u - newVertex->u) + Absolute(edgeEnd->v - newVertex->v);
  const float weightStart = (distEnd * 0.5f) / (distStart + distEnd);
  const float weightEnd = (distStart * 0.5f) / (distStart + distEnd);
  for (int k = 0; k < 3; ++k) {
    newVertex->position[k] =
        (weightStart * edgeStart->position[k] + weightEnd * edgeEnd->position[k]) + newVertex->position[k];
  }
}

}  // namespace orvanel
