// Projection of the input onto the sweep plane.
#pragma once

#include "engine/tesselator.h"

namespace orvanel {

// Writes a normal of the input (not normalised) into normal.
void EstimateNormal(Tesselator* tess, float normal[3]);

// Gives every vertex its sweep coordinates u, v, turns v so that the +1
// contours enclose a non-negative area, and records axes and bounds.
void ProjectContours(Tesselator* tess);

// The same, for a pass: false, with nothing written, when a coordinate is
// not finite or exceeds 2^60 in magnitude (the walk that finds the extremes
// for the normal checks them on the way).
bool ProjectUsableContours(Tesselator* tess);

}  // namespace orvanel
