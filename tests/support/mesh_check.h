// Consistency checker for a mesh: the invariants every successful mesh
// operation keeps. Used by tests after every stage; costs a walk of every
// ring, so it is not called by the engine itself.
#pragma once

#include <cstddef>

#include "mesh/mesh.h"

namespace orvanel {

struct MeshCheckResult {
  bool ok;
  const char* problem;  // static text naming the first violated invariant; null when ok
  std::size_t vertices;  // records on the vertex list
  std::size_t faces;     // records on the face list
  std::size_t edges;     // edge pairs on the edge list
};

// Checks: twins pair up; every origin and face ring closes and agrees on its
// origin / left face; originNext.twin.leftNext is the identity; every listed
// vertex and face has an anyEdge on it; the lists hold exactly the records
// that the edges use (no stale or missing record); list links are mutual.
MeshCheckResult CheckMesh(const Mesh* mesh);

}  // namespace orvanel
