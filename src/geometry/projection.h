// Projection of the input onto the sweep plane.
#pragma once

#include "engine/tesselator.h"

namespace orvanel {

// Gives every vertex its sweep coordinates u, v (from a normal estimated
// from the input's extremes), turns v so that the +1 contours enclose a
// non-negative area, and records axes and bounds. False, with nothing
// written, when a coordinate is not finite or exceeds 2^60 in magnitude (the
// walk that finds the extremes for the normal checks them on the way).
bool ProjectUsableContours(Tesselator* tess);

}  // namespace orvanel
