// Delaunay refinement of the inside triangles by edge flips.
#pragma once

#include "memory/memory_hooks.h"
#include "mesh/mesh.h"

namespace orvanel {

// Positive when d lies inside the circle through a, b, c (counter-clockwise),
// zero on it, negative outside; single precision in a fixed grouping.
float CircumcircleTest(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d);

// Replaces e (shared by two triangles) by the other diagonal of their
// quadrilateral; keeps every record, changes no list.
void FlipEdge(HalfEdge* e);

// Flips edges between inside triangles towards Delaunay; never fails.
void DelaunayFlipPass(Mesh* mesh, MemoryHooks* hooks);

}  // namespace orvanel
