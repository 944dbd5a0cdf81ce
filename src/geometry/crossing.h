// The crossing point of two edges and the blended input coordinates of a
// crossing vertex.
#pragma once

#include "mesh/mesh.h"

namespace orvanel {

// The point dividing x..y in the ratio a : b (negative weights count as 0),
// computed from the nearer end; the midpoint when both weights are 0.
float CrossingInterpolate(float a, float x, float b, float y);

// Writes into result.u, result.v the crossing of o1-d1 and o2-d2, each
// coordinate interpolated inside the overlap of the two edges' extents.
void EdgeCrossing(const MeshVertex* o1, const MeshVertex* d1, const MeshVertex* o2, const MeshVertex* d2,
                  MeshVertex* result);

// Adds one half of newVertex.position from the edge's two ends, each
// weighted by the other's L1 distance from newVertex in (u, v).
void BlendPosition(MeshVertex* newVertex, const MeshVertex* edgeStart, const MeshVertex* edgeEnd);

}  // namespace orvanel
