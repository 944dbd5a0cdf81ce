// Delaunay refinement of the inside triangles by edge flips.
#pragma once

#include <cstdint>

#include "memory/memory_hooks.h"
#include "mesh/mesh.h"

namespace orvanel {

// Positive when d lies inside the circle through a, b, c (counter-clockwise),
// zero on it, negative outside; single precision in a fixed grouping.
float CircumcircleTest(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d);

// Replaces e (shared by two triangles) by the other diagonal of their
// quadrilateral; keeps every record, changes no list.
void FlipEdge(HalfEdge* e);

// What one refinement did, for tests and tools (the pass itself needs none
// of it).
struct FlipPassReport {
  bool ran;                 // false when the stack's array could not be had
  bool stackEmpty;          // the loop ended because no candidate was left
  int64_t insideFaceCount;  // F: the inside triangles
  int64_t iterationCap;     // min(F^2, 2^22 + 8 F bitlen(F))
  int64_t pops;             // in-circle tests made, at most iterationCap; jumped-over cycles count
  int64_t jumpedPops;       // pops of the cycles jumped over (counted in pops)
  int64_t flips;            // edges flipped
  int64_t skippedPushes;    // pushes without room on the stack; those edges stay marked, untested
};

// Flips edges between inside triangles towards Delaunay; never fails. The
// first 2^22 pops flip on the single-precision in-circle value alone; later
// pops also need the exact value to be positive, or exactly 0 on an edge
// pair not yet flipped on a tie, so that no flip sequence can cycle. Where
// the first rule cycles, the pass jumps over whole proven cycles when
// skipCycles is set (flip_cycle.h); the result is the same either way.
FlipPassReport DelaunayFlipPass(Mesh* mesh, MemoryHooks* hooks, bool skipCycles = true);

}  // namespace orvanel
