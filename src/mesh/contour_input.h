// Contour input: one closed loop of edges per contour.
#pragma once

#include <cstdint>

#include "engine/tesselator.h"

namespace orvanel {

// Adds the contour P0 -> P1 -> ... -> Pk-1 -> P0 to the tessellator's mesh
// (creating the mesh first when there is none): the half-edges along the
// contour carry winding +1, their twins -1. Nothing is refused here; the
// contour is counted in pendingContours and its first coordinate that a pass
// will refuse, if no earlier pending contour had one, is noted in badContour
// and badPoint (all three start afresh with a new mesh). When memory
// runs out, the mesh (now possibly inconsistent) is destroyed and
// allocationFailed is set. points holds count (x, y) pairs; count <= 0 adds nothing.
void InsertContour(Tesselator* tess, const float* points, int32_t count);

}  // namespace orvanel
