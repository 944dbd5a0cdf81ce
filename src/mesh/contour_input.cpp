#include "mesh/contour_input.h"

#include <cstring>

#include "mesh/mesh.h"

namespace orvanel {
namespace {

// The mesh may be inconsistent after a failed operation; it may only be
// destroyed, so it goes at once and no later call can touch it.
void AbandonContourInput(Tesselator* tess) {
  DestroyMesh(&tess->memoryHooks, tess->mesh);
  tess->mesh = nullptr;
  tess->allocationFailed = 1;
}

// Writes the point's coordinates into v bit for bit (the input may hold any
// float pattern) with z = +0, and notes the first point a pass will refuse,
// so that the failure message can name it (the pass itself tests every
// coordinate).
inline void CopyPoint(Tesselator* tess, MeshVertex* v, const float* points, int32_t contour, int32_t i) {
  std::memcpy(&v->position[0], &points[2 * static_cast<int64_t>(i)], sizeof(float));
  std::memcpy(&v->position[1], &points[2 * static_cast<int64_t>(i) + 1], sizeof(float));
  v->position[2] = 0.0f;
  if (tess->badContour < 0 && (!CoordinateIsUsable(v->position[0]) || !CoordinateIsUsable(v->position[1]))) {
    tess->badContour = contour;
    tess->badPoint = i;
  }
}

// The loop of the points P0 .. Pk-1 (k = count >= 1), built in one walk:
//
//          E0           E1                 E(k-1)
//   P0 ---------> P1 ---------> P2 ... P(k-1) ---------> P0     +1, face f on the left
//      <---------    <---------        <-----------              -1, face g on the left
//          T0           T1                 T(k-1)
//
// E0 and T0 are the first and second half of the first pair; for i >= 1, Ei
// and Ti are the second and first half of pair i. Around each Pi the origin
// ring is Ei, T(i-1); f's ring runs E0, E1, ..., g's runs T(k-1), ..., T0.
// This is the mesh MakeEdge and Splice(mesh, e, e->twin) give for P0, each
// further point then cut into the closing edge by SplitEdge, with the same
// records taken from the pools in the same order (P0, a second vertex, f and
// the first pair; the second vertex goes back at once, as the splice joins
// it into P0; then g; then pair i and Pi for each further point), the same
// list places (P1 .. Pk-1, P0 last in the vertex list; g, f last in the face
// list; pairs k-1 down to 0 last in the edge list), anyEdge links, windings,
// flags and ring lengths; written directly, as the cuts' intermediate states
// are never seen. False when a record cannot be had (the mesh is then only
// fit to be destroyed).
bool InsertLoop(Tesselator* tess, const float* points, int32_t count, int32_t contour) {
  Mesh* mesh = tess->mesh;
  auto* p0 = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
  auto* joined = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
  auto* f = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  if (p0 == nullptr || joined == nullptr || f == nullptr) {
    return false;
  }
  auto* firstPair = static_cast<HalfEdgePair*>(PoolAlloc(mesh->edgePool));
  if (firstPair == nullptr) {
    return false;
  }
  PoolFree(mesh->vertexPool, joined);
  auto* g = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  if (g == nullptr) {
    return false;
  }
  const uint32_t stamp = mesh->touchStamp;
  HalfEdge* e0 = &firstPair->first;
  HalfEdge* t0 = &firstPair->second;
  CopyPoint(tess, p0, points, contour, 0);
  p0->touchStamp = stamp;

  // The loop so far ends at P(i-1); ePrev, tPrev are E(i-1), T(i-1),
  // of which ePrev->leftNext, tPrev->origin and tPrev->originNext wait for
  // the next point (or for the closing, back to P0).
  MeshVertex* vHead = &mesh->vertexHead;
  HalfEdge* ePrev = e0;
  HalfEdge* tPrev = t0;
  HalfEdgePair* pairPrev = firstPair;
  MeshVertex* listPrev = vHead->prev;  // the vertex the next one in the list follows
  InitHalfEdge(e0, t0, nullptr, nullptr, p0, f, 1);
  InitHalfEdge(t0, e0, nullptr, nullptr, nullptr, g, -1);
  for (int32_t i = 1; i < count; ++i) {
    auto* pair = static_cast<HalfEdgePair*>(PoolAlloc(mesh->edgePool));
    if (pair == nullptr) {
      return false;
    }
    auto* w = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
    if (w == nullptr) {
      return false;
    }
    HalfEdge* e = &pair->second;  // Ei: Pi -> P(i+1)
    HalfEdge* t = &pair->first;   // Ti: its twin
    CopyPoint(tess, w, points, contour, i);
    w->touchStamp = stamp;
    w->anyEdge = e;
    w->prev = listPrev;
    listPrev->next = w;
    listPrev = w;
    InitHalfEdge(e, t, tPrev, nullptr, w, f, 1);
    InitHalfEdge(t, e, nullptr, tPrev, nullptr, g, -1);
    ePrev->leftNext = e;
    tPrev->origin = w;
    tPrev->originNext = e;
    // Pair i goes just before pair i-1 in the edge list.
    pair->first.next = &pairPrev->first;
    pairPrev->second.next = &pair->second;
    pairPrev = pair;
    ePrev = e;
    tPrev = t;
  }
  // Closing: E(k-1) and T(k-1) meet P0 and E0.
  ePrev->leftNext = e0;
  tPrev->origin = p0;
  tPrev->originNext = e0;
  e0->originNext = tPrev;
  t0->leftNext = tPrev;
  p0->anyEdge = count == 1 ? e0 : tPrev;

  // The pairs k-1 .. 0 go last in the edge list, the vertices P1 .. P(k-1),
  // P0 last in the vertex list.
  HalfEdge* h = &mesh->edgeHead.first;
  HalfEdge* q = h->twin->next;  // second half of the pair that was last
  pairPrev->second.next = q;
  q->twin->next = &pairPrev->first;
  firstPair->first.next = h;
  h->twin->next = &firstPair->second;
  listPrev->next = p0;
  p0->prev = listPrev;
  p0->next = vHead;
  vHead->prev = p0;

  MeshFace* fHead = &mesh->faceHead;
  LinkBefore(g, fHead);
  LinkBefore(f, fHead);
  f->anyEdge = e0;
  g->anyEdge = t0;
  f->inside = g->inside = fHead->inside;
  f->ringLength = g->ringLength = count;
  return true;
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
  if (!InsertLoop(tess, points, count, contour)) {
    AbandonContourInput(tess);
  }
}

}  // namespace orvanel
