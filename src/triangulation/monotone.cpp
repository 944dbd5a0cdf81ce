#include "triangulation/monotone.h"

#include "geometry/predicates.h"
#include "mesh/mesh_operations.h"

namespace orvanel {

// The face ring always reads: bottom, the pending chain up to top's origin,
// top and the rest of the upper chain, the first vertex, the rest of the
// lower chain back to bottom. Each diagonal cuts one triangle off:
//
//   lower-chain step                      upper-chain step
//        top.origin ...                        pending ... top.origin
//      /                                            \        |
//   bottom.origin ---- n ---- dest(bottom.leftNext)  dest(top) -- n -- leftPrev(top).origin
int32_t TriangulateMonotoneRegion(Mesh* mesh, MeshFace* face) {
  HalfEdge* top = face->anyEdge;
  while (EdgeHeadsLeft(top)) top = LeftPrev(top);
  while (EdgeHeadsRight(top)) top = top->leftNext;
  HalfEdge* bottom = LeftPrev(top);

  while (top->leftNext != bottom) {
    if (SweepOrderLeq(Destination(top), bottom->origin)) {
      // The next vertex is bottom.origin, on the lower chain.
      while (bottom->leftNext != top &&
             (EdgeHeadsLeft(bottom->leftNext) ||
              EdgeSide(bottom->origin, Destination(bottom), Destination(bottom->leftNext)) <= 0)) {
        HalfEdge* n = CutOffTriangle(mesh, bottom->leftNext, bottom);
        if (n == nullptr) return 0;
        bottom = n->twin;
      }
      bottom = LeftPrev(bottom);
    } else {
      // The next vertex is Destination(top), on the upper chain.
      while (bottom->leftNext != top &&
             (EdgeHeadsRight(LeftPrev(top)) ||
              EdgeSide(Destination(top), top->origin, LeftPrev(top)->origin) >= 0)) {
        HalfEdge* n = CutOffTriangle(mesh, top, LeftPrev(top));
        if (n == nullptr) return 0;
        top = n->twin;
      }
      top = top->leftNext;
    }
  }
  // Final fan from the first vertex.
  while (bottom->leftNext->leftNext != top) {
    HalfEdge* n = CutOffTriangle(mesh, bottom->leftNext, bottom);
    if (n == nullptr) return 0;
    bottom = n->twin;
  }
  return 1;
}

int32_t TriangulateInterior(Mesh* mesh) {
  MeshFace* head = &mesh->faceHead;
  MeshFace* next = nullptr;
  for (MeshFace* f = head->next; f != head; f = next) {
    next = f->next;
    if (f->inside && !TriangulateMonotoneRegion(mesh, f)) {
      return 0;
    }
  }
  return 1;
}

}  // namespace orvanel
