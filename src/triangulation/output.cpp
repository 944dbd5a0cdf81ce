#include "triangulation/output.h"

#include "memory/item_pool.h"

namespace orvanel {
namespace {

// Corners written per triangle.
constexpr int32_t CornersPerTriangle = 3;

// How many faces ahead the walk asks for a face's first half-edge, and for
// the records that half-edge points to: far enough to hide a memory access
// behind the work on the faces between.
constexpr int FarAhead = 16;
constexpr int NearAhead = 8;
// Faces below which the walk asks for nothing ahead: the records of a mesh
// this small are still in the cache from the stages before.
constexpr int64_t PrefetchMinimumFaces = 512;
// Inside faces the counting walk gathers on the stack, at most: those of a
// pass of a couple of hundred vertices, in 2 KB.
constexpr int64_t GatheredFacesMaximum = 256;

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

// The vertex's output index, the next one (vertexCount, then counted) when
// it has none yet. Written as arithmetic, not a branch: whether a corner is
// met for the first time follows no pattern the processor could guess. The
// only negative index is UndefinedIndex (-1): its sign bit says "fresh", and
// -1 + (vertexCount + 1) is the new number.
static_assert(UndefinedIndex == -1, "a fresh vertex is told by the sign bit alone");
inline int32_t NumberOnFirstMeeting(MeshVertex* v, int64_t& vertexCount) {
  const int32_t index = v->outputIndex;
  const uint32_t fresh = static_cast<uint32_t>(index) >> 31;
  const uint32_t step = (0u - fresh) & static_cast<uint32_t>(vertexCount + 1);
  const int32_t numbered = static_cast<int32_t>(static_cast<uint32_t>(index) + step);
  v->outputIndex = numbered;
  vertexCount += fresh;
  return numbered;
}

// Writes the corners of the inside face f at `out` (moved on past them),
// numbering its vertices from vertexCount on.
inline void WriteFaceCorners(const MeshFace* f, int32_t*& out, int64_t& vertexCount) {
  HalfEdge* e0 = f->anyEdge;
  HalfEdge* e1 = e0->leftNext;
  HalfEdge* e2 = e1->leftNext;
  if (e1 != e0 && e2->leftNext == e0) {
    // A ring of three, as nearly every inside face is: its corners in ring
    // order, without the general walk's counting.
    out[0] = NumberOnFirstMeeting(e0->origin, vertexCount);
    out[1] = NumberOnFirstMeeting(e1->origin, vertexCount);
    out[2] = NumberOnFirstMeeting(e2->origin, vertexCount);
    out += CornersPerTriangle;
    return;
  }
  // At most three corners per face, whatever its ring holds, so that the
  // array sized for triangles is never overrun.
  int32_t written = 0;
  HalfEdge* e = e0;
  do {
    const int32_t index = NumberOnFirstMeeting(e->origin, vertexCount);
    if (written < CornersPerTriangle) out[written++] = index;
    e = e->leftNext;
  } while (e != e0);
  while (written < CornersPerTriangle) out[written++] = UndefinedIndex;
  out += CornersPerTriangle;
}

// Writes the corners of every inside face, from the first face of the list
// on, to `out` and numbers their vertices from vertexCount on. With
// `AskAhead`, the records of faces further down the list are asked for ahead
// of time: on large meshes the rings and vertices of consecutive faces lie
// far apart, and waiting for each in turn dominates the walk.
template <bool AskAhead>
void WriteTriangles(MeshFace* fHead, int32_t* out, int64_t& vertexCount) {
  MeshFace* far = fHead->next;
  MeshFace* near = fHead->next;
  if (AskAhead) {
    for (int i = 0; i < FarAhead && far != fHead; ++i) far = far->next;
    for (int i = 0; i < NearAhead && near != fHead; ++i) near = near->next;
  }
  for (MeshFace* f = fHead->next; f != fHead; f = f->next) {
    if (AskAhead && far != fHead) {
      Prefetch(far->anyEdge);
      far = far->next;
    }
    if (AskAhead && near != fHead) {
      const HalfEdge* h = near->anyEdge;
      Prefetch(h->origin);
      Prefetch(h->leftNext);
      Prefetch(h->originNext);
      near = near->next;
    }
    if (f->inside) WriteFaceCorners(f, out, vertexCount);
  }
}

}  // namespace

void BuildOutput(Tesselator* tess, Mesh* mesh) {
  MeshFace* fHead = &mesh->faceHead;
  // Every vertex of the list is a record of the vertex pool, so a walk over
  // the pool's records in memory order clears them all, each step's address
  // known without waiting for the last record's link; the records put back
  // to the pool are cleared too, so that the copy below can pass them.
  VisitItemRuns(mesh->vertexPool, [](char* first, char* end) {
    for (char* item = first; item != end; item += sizeof(MeshVertex)) {
      reinterpret_cast<MeshVertex*>(item)->outputIndex = UndefinedIndex;
    }
  });

  // The counting walk also gathers the inside faces of a small mesh, in list
  // order, so that the corner walk needs neither the list links nor a test
  // per face (whether a face is inside follows no pattern the processor
  // could guess). Each face is written at the next free place, which only an
  // inside face keeps.
  MeshFace* gathered[GatheredFacesMaximum];
  int64_t faceCount = 0;
  int64_t listedFaces = 0;
  for (MeshFace* f = fHead->next; f != fHead; f = f->next) {
    if (faceCount < GatheredFacesMaximum) gathered[faceCount] = f;
    faceCount += f->inside ? 1 : 0;
    ++listedFaces;
  }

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
  if (faceCount <= GatheredFacesMaximum) {
    int32_t* out = tess->outputElements;
    for (int64_t i = 0; i < faceCount; ++i) WriteFaceCorners(gathered[i], out, vertexCount);
  } else if (listedFaces > PrefetchMinimumFaces) {
    WriteTriangles<true>(fHead, tess->outputElements, vertexCount);
  } else {
    WriteTriangles<false>(fHead, tess->outputElements, vertexCount);
  }

  tess->outputVertexCount = static_cast<int32_t>(vertexCount);
  tess->outputVertices = static_cast<float*>(AllocateArray(tess->memoryHooks, KeptOutputVertices, vertexCount, 2 * sizeof(float)));
  if (tess->outputVertices == nullptr) {
    tess->allocationFailed = 1;
    return;
  }
  // Each number belongs to one vertex, so the order of the copy does not
  // matter: it goes over the pool's records in memory order as the clearing
  // did, and passes every record that was not numbered.
  float* xy = tess->outputVertices;
  VisitItemRuns(mesh->vertexPool, [xy](char* first, char* end) {
    for (char* item = first; item != end; item += sizeof(MeshVertex)) {
      const MeshVertex* v = reinterpret_cast<const MeshVertex*>(item);
      const int32_t k = v->outputIndex;
      if (k != UndefinedIndex) {
        xy[2 * k] = v->position[0];
        xy[2 * k + 1] = v->position[1];
      }
    }
  });
}

}  // namespace orvanel
