// Triangulation of the inside faces the sweep leaves monotone.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

namespace orvanel {

// Cuts one monotone face into triangles with diagonals. 1, or 0 when a
// diagonal cannot be made.
int32_t TriangulateMonotoneRegion(Mesh* mesh, MeshFace* face);

// Triangulates every inside face in face-list order. 1, or 0 on failure.
int32_t TriangulateInterior(Mesh* mesh);

}  // namespace orvanel
