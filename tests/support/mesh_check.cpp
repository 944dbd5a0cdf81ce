/*
 * Validates a half-edge mesh in three passes and stops at the first broken invariant. The list
 * walks come first and gather every vertex, face and half-edge into sets. The ring walks then test
 * each half-edge's pointers against those sets and note which vertices and faces are used. Last,
 * each listed record must point back to one of its own half-edges and be among those used.
 */
#include "support/mesh_check.h"

#include <unordered_set>

namespace orvanel {
namespace {

// Keeps the pointer itself, so pass string literals; the counts stay 0 on failure.
MeshCheckResult Fail(const char* problem) { return MeshCheckResult{false, problem, 0, 0, 0}; }

}  // namespace

MeshCheckResult CheckMesh(const Mesh* mesh) {
  // Walks are bounded by the number of half-edges so that a corrupted ring
  // cannot hang the checker.
  std::unordered_set<const MeshVertex*> vertices;
  std::unordered_set<const MeshFace*> faces;
  std::unordered_set<const HalfEdge*> halves;

  const MeshVertex* vHead = &mesh->vertexHead;
  if (vHead->anyEdge != nullptr) return Fail("vertex list head has an edge");
  for (const MeshVertex* v = vHead->next; v != vHead; v = v->next) {
    if (v->next->prev != v || v->prev->next != v) return Fail("vertex list links are not mutual");
    // Also ends the walk if the list loops without coming back to the head.
    if (!vertices.insert(v).second) return Fail("vertex list visits a record twice");
  }
  const MeshFace* fHead = &mesh->faceHead;
  if (fHead->anyEdge != nullptr || fHead->inside) return Fail("face list head is not blank");
  for (const MeshFace* f = fHead->next; f != fHead; f = f->next) {
    if (f->next->prev != f || f->prev->next != f) return Fail("face list links are not mutual");
    if (!faces.insert(f).second) return Fail("face list visits a record twice");
  }
  const HalfEdge* eHead = &mesh->edgeHead.first;
  if (eHead->twin != &mesh->edgeHead.second || eHead->twin->twin != eHead) return Fail("edge list head twins broken");
  std::size_t pairs = 0;
  for (const HalfEdge* e = eHead->next; e != eHead; e = e->next) {
    if (e != FirstHalf(const_cast<HalfEdge*>(e))) return Fail("edge list forward link reaches a second half");
    if (e->twin == e || e->twin->twin != e) return Fail("twins do not pair up");
    // Second halves are chained in reverse: if pair A is followed by B, B's twin must lead to A's
    // twin.
    if (e->next->twin->next != e->twin) return Fail("edge list backward link does not mirror forward link");
    if (!halves.insert(e).second || !halves.insert(e->twin).second) return Fail("edge list visits a pair twice");
    ++pairs;
  }
  // The loop tests the link from each pair to its successor, the last one's being the head, but
  // not the link from the head to the first pair.
  if (eHead->next->twin->next != eHead->twin && pairs > 0) return Fail("edge list head backward link broken");

  // A ring holds each half-edge at most once, so 3 pairs allow 6 steps; exceeding the bound of 7
  // means the walk is circling without meeting its start.
  const std::size_t bound = halves.size() + 1;
  std::unordered_set<const MeshVertex*> usedVertices;
  std::unordered_set<const MeshFace*> usedFaces;
  for (const HalfEdge* h : halves) {
    if (h->origin == nullptr || vertices.count(h->origin) == 0) return Fail("half-edge origin is not a listed vertex");
    if (h->leftFace == nullptr || faces.count(h->leftFace) == 0) return Fail("half-edge left face is not a listed face");
    if (h->originNext == nullptr || h->leftNext == nullptr) return Fail("half-edge ring link is null");
    if (halves.count(h->originNext) == 0 || halves.count(h->leftNext) == 0) return Fail("ring link leaves the mesh");
    // The twin of the next edge around the origin arrives at that origin, and its face ring must
    // continue with h. This ties the origin rings to the face rings.
    if (h->originNext->twin->leftNext != h) return Fail("originNext.twin.leftNext is not the identity");
    std::size_t steps = 0;
    const HalfEdge* e = h;
    do {
      if (e->origin != h->origin) return Fail("origin ring disagrees on its origin");
      e = e->originNext;
      if (++steps > bound) return Fail("origin ring does not close");
    } while (e != h);
    steps = 0;
    e = h;
    do {
      if (e->leftFace != h->leftFace) return Fail("face ring disagrees on its left face");
      e = e->leftNext;
      if (++steps > bound) return Fail("face ring does not close");
    } while (e != h);
    // steps was reset after the origin walk, so it counts the face ring alone: 3 for a triangle.
    if (steps != static_cast<std::size_t>(h->leftFace->ringLength)) return Fail("face ringLength is not its ring's length");
    usedVertices.insert(h->origin);
    usedFaces.insert(h->leftFace);
  }
  for (const MeshVertex* v : vertices) {
    // Membership is tested before anyEdge is dereferenced, so a pointer to an unlisted half-edge
    // is rejected without being read.
    if (v->anyEdge == nullptr || halves.count(v->anyEdge) == 0 || v->anyEdge->origin != v) {
      return Fail("vertex anyEdge does not leave the vertex");
    }
  }
  for (const MeshFace* f : faces) {
    if (f->anyEdge == nullptr || halves.count(f->anyEdge) == 0 || f->anyEdge->leftFace != f) {
      return Fail("face anyEdge does not bound the face");
    }
  }
  // Every used vertex was already found on the list, so equal sizes mean equal sets; the same
  // holds for faces.
  if (usedVertices.size() != vertices.size()) return Fail("a listed vertex is used by no half-edge");
  if (usedFaces.size() != faces.size()) return Fail("a listed face is used by no half-edge");
  return MeshCheckResult{true, nullptr, vertices.size(), faces.size(), pairs};
}

}  // namespace orvanel
