// The in-circle sign of four points, evaluated exactly: no rounding, for
// every finite float coordinate (subnormals included, up to the largest
// float). It decides the flips that must not cycle, where the single
// precision value of the in-circle test is noise.
#pragma once

#include "mesh/mesh.h"

namespace orvanel {

// Sign (+1, 0, -1) of the in-circle determinant of the sweep coordinates:
// with au = a.u - d.u, ..., cv = c.v - d.v taken exactly,
//   (cu^2 + cv^2)(au bv - av bu) + (av cu - au cv)(bu^2 + bv^2) + (au^2 + av^2)(bu cv - bv cu),
// positive when d lies inside the circle through a, b, c (counter-clockwise),
// zero on it. A non-finite coordinate has no exact value: the result is -1,
// the answer that keeps an edge where it is.
int InCircleSignExact(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d);

// The same sign from the integer arithmetic alone, without the
// double-precision filter that decides most inputs first: tests reach the
// integer paths (64- to 256-bit and arbitrary width) with it.
int InCircleSignUnfiltered(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d);

}  // namespace orvanel
