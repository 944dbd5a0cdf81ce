#include "triangulation/output.h"

namespace orvanel {
namespace {

// Corners written per triangle.
constexpr int32_t CornersPerTriangle = 3;

// From the memory the last output left, when it is large enough.
void* AllocateArray(MemoryHooks& hooks, KeptSlot slot, int64_t count, uint64_t itemBytes) {
  uint32_t bytes = 0;
  if (count < 0 || !CheckedSize(static_cast<uint64_t>(count), itemBytes, 0, bytes)) {
    return nullptr;  // larger than a 32-bit size: treated as exhausted memory
  }
  return TakeBlock(&hooks, slot, bytes);
}

}  // namespace

// Vertices are numbered in the order the walk over the inside faces (face
// list order, each ring from its anyEdge) first meets them, and each face
// writes its corners in the same walk: a corner's number is final from the
// moment its vertex is first met, which is at this face or an earlier one.
// The count of inside faces comes first, from the face list alone, so that
// the element array (asked for before the vertex array) can be filled in
// that one walk over the rings.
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
  int64_t vertexCount = 0;
  int32_t* out = tess->outputElements;
  for (MeshFace* f = fHead->next; f != fHead; f = f->next) {
    if (!f->inside) continue;
    // At most three corners per face, whatever its ring holds, so that the
    // array sized for triangles is never overrun; every vertex of the ring
    // is numbered all the same.
    int32_t written = 0;
    HalfEdge* e = f->anyEdge;
    do {
      MeshVertex* o = e->origin;
      if (o->outputIndex == UndefinedIndex) {
        o->outputIndex = static_cast<int32_t>(vertexCount++);
      }
      if (written < CornersPerTriangle) out[written++] = o->outputIndex;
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
