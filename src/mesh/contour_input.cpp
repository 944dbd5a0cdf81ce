#include "mesh/contour_input.h"

#include <cstring>

#include "mesh/mesh_operations.h"

namespace orvanel {
namespace {

// The mesh may be inconsistent after a failed operation; it may only be
// destroyed, so it goes at once and no later call can touch it.
void AbandonContourInput(Tesselator* tess) {
  DestroyMesh(&tess->memoryHooks, tess->mesh);
  tess->mesh = nullptr;
  tess->allocationFailed = 1;
}

//   P0 o  e: P0 -> P0 (+1), face f on its left      the loop of one point,
//      '  its twin (-1), face g on its left          g just before f, both
//                                                    last in the face list
// MakeEdge and then Splice(mesh, e, e->twin), written out for this shape:
// the same records from the pools in the same order (P0, a second vertex, f
// and the pair; the second vertex goes back at once, as the splice joins it
// into P0; then g), the same list places, rings, anyEdge links, flags and
// ring lengths. Returns e, or null when a record cannot be had.
HalfEdge* StartLoop(Mesh* mesh) {
  auto* p0 = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
  auto* joined = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
  auto* f = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  if (p0 == nullptr || joined == nullptr || f == nullptr) {
    return nullptr;
  }
  auto* pair = static_cast<HalfEdgePair*>(PoolAlloc(mesh->edgePool));
  if (pair == nullptr) {
    return nullptr;
  }
  PoolFree(mesh->vertexPool, joined);
  auto* g = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  if (g == nullptr) {
    return nullptr;
  }
  HalfEdge* e = &pair->first;
  HalfEdge* t = &pair->second;
  HalfEdge* h = &mesh->edgeHead.first;  // the pair goes last in the edge list
  HalfEdge* q = h->twin->next;
  t->next = q;
  q->twin->next = e;
  e->next = h;
  h->twin->next = t;

  MeshVertex* vHead = &mesh->vertexHead;
  LinkBefore(p0, vHead);
  p0->anyEdge = e;
  p0->touchStamp = mesh->touchStamp;

  MeshFace* fHead = &mesh->faceHead;
  LinkBefore(g, fHead);
  LinkBefore(f, fHead);
  f->anyEdge = e;
  g->anyEdge = t;
  f->inside = g->inside = fHead->inside;
  f->ringLength = g->ringLength = 1;

  InitHalfEdge(e, t, t, e, p0, f, 1);
  InitHalfEdge(t, e, e, t, p0, g, -1);
  return e;
}

//   before:  Pk -------- closing --------> P0      the loop P0 -> ... -> Pk -> P0
//   after:   Pk -- closing --> w -- m ----> P0      w (the next point) cut into it
//
// The cut SplitEdge(mesh, closing) makes, written out for this one shape:
// the same records from the pools in the same order (the new pair, then w),
// the pair before closing's in the edge list, w just before P0 in the vertex
// list, the same rings, windings, anyEdge links and ring lengths (one more
// on each side). Every vertex of the loop has exactly two half-edges, so
// each origin ring is the pair of them and the cut only re-links its
// neighbours. Returns m (w -> P0, winding +1;
// its twin -1), or null when a record cannot be had.
HalfEdge* ExtendLoop(Mesh* mesh, HalfEdge* closing) {
  auto* pair = static_cast<HalfEdgePair*>(PoolAlloc(mesh->edgePool));
  if (pair == nullptr) {
    return nullptr;
  }
  HalfEdge* m = &pair->second;  // w -> P0, along the contour
  HalfEdge* n = &pair->first;   // P0 -> w, its twin
  HalfEdge* h = FirstHalf(closing);
  HalfEdge* q = h->twin->next;
  m->next = q;
  q->twin->next = n;
  n->next = h;
  h->twin->next = m;
  auto* w = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
  if (w == nullptr) {
    return nullptr;
  }
  HalfEdge* back = closing->twin;        // P0 -> Pk, to run w -> Pk
  HalfEdge* first = closing->leftNext;   // P0 -> P1 (closing itself for a one-point loop)
  HalfEdge* firstTwin = first->twin;     // P1 -> P0, whose face ring now goes on to n
  MeshVertex* p0 = back->origin;
  LinkBefore(w, p0);
  w->anyEdge = m;
  w->touchStamp = mesh->touchStamp;

  InitHalfEdge(m, n, back, first, w, closing->leftFace, 1);
  InitHalfEdge(n, m, first, back, p0, back->leftFace, -1);

  m->leftFace->ringLength += 1;
  n->leftFace->ringLength += 1;
  closing->leftNext = m;
  back->origin = w;
  back->originNext = m;
  first->originNext = n;
  firstTwin->leftNext = n;
  p0->anyEdge = n;
  return m;
}

}  // namespace

void InsertContour(Tesselator* tess, const float* points, int32_t count) {
  if (tess->mesh == nullptr) {  // the first contour since the last pass
    tess->pendingContours = 0;
    tess->badContour = -1;
    tess->badPoint = -1;
  }
  // This contour's number among the pending ones, counted whatever follows.
  const int32_t contour = tess->pendingContours++;
  if (tess->mesh == nullptr) {
    tess->mesh = CreateMesh(&tess->memoryHooks);
    if (tess->mesh == nullptr) {
      tess->allocationFailed = 1;
      return;
    }
  }
  if (count <= 0 || points == nullptr) {
    return;
  }
  Mesh* mesh = tess->mesh;
  HalfEdge* e = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (i == 0) {
      // A loop at one vertex with a different face on each side.
      e = StartLoop(mesh);
      if (e == nullptr) {
        AbandonContourInput(tess);
        return;
      }
    } else {
      // e now ends at a new vertex; the new half-edge returns to P0.
      e = ExtendLoop(mesh, e);
      if (e == nullptr) {
        AbandonContourInput(tess);
        return;
      }
    }
    // Copy bit for bit: the input may hold any float pattern.
    std::memcpy(&e->origin->position[0], &points[2 * static_cast<int64_t>(i)], sizeof(float));
    std::memcpy(&e->origin->position[1], &points[2 * static_cast<int64_t>(i) + 1], sizeof(float));
    e->origin->position[2] = 0.0f;
    // The first point the pass will refuse, noted as it arrives so that the
    // failure message can name it (the pass itself tests every coordinate).
    if (tess->badContour < 0 &&
        (!CoordinateIsUsable(e->origin->position[0]) || !CoordinateIsUsable(e->origin->position[1]))) {
      tess->badContour = contour;
      tess->badPoint = i;
    }
  }
}

}  // namespace orvanel
