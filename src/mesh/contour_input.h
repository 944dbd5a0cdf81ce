// Contour input: one closed loop of edges per contour.
#pragma once

#include <cstdint>

#include "engine/tesselator.h"

namespace orvanel {

// Adds the contour P0 -> P1 -> ... -> Pk-1 -> P0 to the tessellator's mesh
// (creating the mesh first when there is none): the half-edges along the
// contour carry winding +1, their twins -1. Nothing is validated. When memory
// runs out, the mesh (now possibly inconsistent) is destroyed and
// allocationFailed is set. points holds count (x, y) pairs; count <= 0 adds nothing.
void InsertContour(Tesselator* tess, const float* points, int32_t count);

}  // namespace orvanel
