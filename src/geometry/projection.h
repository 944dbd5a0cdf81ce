// Projection of the input onto the sweep plane.
#pragma once

#include "engine/tesselator.h"

namespace orvanel {

// Writes a normal of the input (not normalised) into normal.
void EstimateNormal(Tesselator* tess, float normal[3]);

// Gives every vertex its sweep coordinates u, v, turns v so that the +1
// contours enclose a non-negative area, and records axes and bounds.
void ProjectContours(Tesselator* tess);

}  // namespace orvanel
