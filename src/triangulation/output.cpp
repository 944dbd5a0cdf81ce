#include "triangulation/output.h"

namespace orvanel {
namespace {

// Corners written per triangle.
constexpr int32_t CornersPerTriangle = 3;

// How many faces ahead the walk asks for a face's first half-edge, and for
// the records that half-edge points to: far enough to hide a memory access
// behind the work on the faces between.
constexpr int FarAhead = 16;
constexpr int NearAhead = 8;

inline void Prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// From the memory the last output left, when it is large enough.
void* AllocateArray(MemoryHooks& hooks, KeptSlot slot, int64_t count, uint64_t itemBytes) {
  uint32_t bytes = 0;
  if (count < 0 || !CheckedSize(static_cast<uint64_t>(count), itemBytes, 0, bytes)) {
    return nullptr;  // larger than a 32-bit size: treated as exhausted memory
  }
  return TakeBlock(&hooks, slot, bytes);
}

}  // namespace

void BuildOutput(Tesselator* tess, Mesh* mesh) {
  MeshVertex* vHead = &mesh->vertexHead;
  MeshFace* fHead = &mesh->faceHead;
  for (MeshVertex* v = vHead->next; v != vHead; v = v->next) v->outputIndex = UndefinedIndex;

  int64_t faceCount = 0;
  for (MeshFace* f = fHead->next; f != fHead; f = f->next) faceCount += f->inside ? 1 : 0;

  tess->outputElementCount = static_cast<int32_t>(faceCount);
  tess->outputElements =
      static_cast<int32_t*>(AllocateArray(tess->memoryHooks, KeptOutputElements, faceCount, CornersPerTriangle * sizeof(int32_t)));
  if (tess->outputElements == nullptr) {
    tess->allocationFailed = 1;
    return;
  }
  // One walk over the inside faces numbers the vertices in the order they
  // are first met (face list order, then ring order from anyEdge) and writes
  // each face's first three corners.
  int64_t vertexCount = 0;
  int32_t* out = tess->outputElements;
  // Faces further down the list, whose records the walk asks the cache for
  // ahead of time: on large meshes the rings and vertices of consecutive
  // faces lie far apart, and waiting for each in turn dominates the walk.
  MeshFace* far = fHead->next;
  MeshFace* near = fHead->next;
  for (int i = 0; i < FarAhead && far != fHead; ++i) far = far->next;
  for (int i = 0; i < NearAhead && near != fHead; ++i) near = near->next;
  for (MeshFace* f = fHead->next; f != fHead; f = f->next) {
    if (far != fHead) {
      Prefetch(far->anyEdge);
      far = far->next;
    }
    if (near != fHead) {
      const HalfEdge* h = near->anyEdge;
      Prefetch(h->origin);
      Prefetch(h->leftNext);
      Prefetch(h->originNext);
      near = near->next;
    }
    if (!f->inside) continue;
    // At most three corners per face, whatever its ring holds, so that the
    // array sized for triangles is never overrun.
    int32_t written = 0;
    HalfEdge* e = f->anyEdge;
    do {
      MeshVertex* v = e->origin;
      if (v->outputIndex == UndefinedIndex) v->outputIndex = static_cast<int32_t>(vertexCount++);
      if (written < CornersPerTriangle) out[written++] = v->outputIndex;
      e = e->leftNext;
    } while (e != f->anyEdge);
    while (written < CornersPerTriangle) out[written++] = UndefinedIndex;
    out += CornersPerTriangle;
  }

  tess->outputVertexCount = static_cast<int32_t>(vertexCount);
  tess->outputVertices = static_cast<float*>(AllocateArray(tess->memoryHooks, KeptOutputVertices, vertexCount, 2 * sizeof(float)));
  if (tess->outputVertices == nullptr) {
    tess->allocationFailed = 1;
    return;
  }
  for (MeshVertex* v = vHead->next; v != vHead; v = v->next) {
    if (v->outputIndex != UndefinedIndex) {
      tess->outputVertices[2 * v->outputIndex] = v->position[0];
      tess->outputVertices[2 * v->outputIndex + 1] = v->position[1];
    }
  }
}

}  // namespace orvanel
