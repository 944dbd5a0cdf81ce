// Output assembly: the vertex and triangle arrays of a pass.
#pragma once

#include "engine/tesselator.h"

namespace orvanel {

// Numbers the vertices of inside triangles in first-meeting order and writes
// the two arrays; sets allocationFailed when one cannot be allocated.
void BuildOutput(Tesselator* tess, Mesh* mesh);

}  // namespace orvanel
