// Half-edge mesh: the records every stage of a pass works on.
//
// Every edge is a pair of half-edges that are each other's twin. Topology
// lives in two rings per half-edge: `originNext` (next half-edge
// counter-clockwise around the origin) and `leftNext` (next half-edge
// counter-clockwise around the left face). Vertices, faces and edge pairs are
// also kept on circular lists headed inside the Mesh; later stages visit
// records in list order, so where an operation inserts a record fixes the
// order of the output.
#pragma once

#include <cstdint>

#include "memory/item_pool.h"

namespace orvanel {

struct HalfEdge;
struct SweepRegion;

struct MeshVertex {
  MeshVertex* next;   // next in the vertex list; the head when last
  MeshVertex* prev;   // previous in the vertex list; the head when first
  HalfEdge* anyEdge;  // a half-edge leaving this vertex; null only in the list head
  float position[3];  // input coordinates (x, y, 0), or blended at a crossing
  float u;            // first sweep coordinate
  float v;            // second sweep coordinate
  int32_t queueHandle;  // handle in the event queue; valid only while the sweep runs
  int32_t outputIndex;  // index in the output vertex array, or UndefinedIndex
  // Equals the mesh's touchStamp (see Mesh) for a vertex made since the
  // sweep started, or that the sweep has processed or a mesh operation has
  // worked at during it; the sweep's start leaves every earlier vertex behind.
  uint32_t touchStamp;
};

struct MeshFace {
  // Next in the face list; the head when last. For an alias (see Mesh): the
  // record it stands for.
  MeshFace* next;
  MeshFace* prev;     // previous in the face list; the head when first; null marks an alias
  // A half-edge whose left face this is; null only in the list head. For an
  // alias: the next alias of the mesh, as a MeshFace*.
  HalfEdge* anyEdge;
  uint8_t inside;     // 1 when the face lies inside the polygon
  // Half-edges in the ring: kept exact by every mesh operation, so that a join
  // knows the shorter ring without walking; 0 in the list head. The flip pass
  // rewires triangles into triangles and leaves it as it is.
  int32_t ringLength;
};

struct HalfEdge {
  // Edge-list link. First half of a pair: first half of the following pair.
  // Second half: second half of the preceding pair.
  HalfEdge* next;
  HalfEdge* twin;        // the other half of the pair; never null
  HalfEdge* originNext;  // next counter-clockwise around origin; null only in the list head
  HalfEdge* leftNext;    // next counter-clockwise around leftFace; null only in the list head
  MeshVertex* origin;    // vertex this half leaves; null only in the list head
  // Face on the left; null only in the list head. While the sweep runs it may
  // be an alias of it (read it through LeftFaceOf then), and dormant
  // half-edges use it for their runs (see Mesh).
  MeshFace* leftFace;
  SweepRegion* region;   // region whose upper edge this is; null outside the sweep
  int32_t winding;       // winding contribution of this half
  int32_t flipMark;      // flip pass bits: 1 while queued for the in-circle test, 2 once flipped on an exact tie, 4 between two inside faces;
                         // during the sweep the marks of dormant half-edges instead (see Mesh)
};

// Two halves in one pool item, first half at the lower address.
struct HalfEdgePair {
  HalfEdge first;
  HalfEdge second;
};

// Dormant half-edges. While the sweep runs, a half-edge whose two vertices
// are both untouched (touchStamp differs from the mesh's) lies in the part of
// the mesh the sweep has not reached; when a walk that re-points a long face
// ring passes it, it may be left dormant instead: its leftFace is then not
// kept, and its ring's next walks step over it. Dormant half-edges form runs
// of consecutive half-edges of one face ring; the first and the last of a run
// hold each other in leftFace (one alone holds itself), and the run's length
// in flipMark above DormantMark; the others of the run hold null. Every face
// ring keeps at least its face's anyEdge awake, and no mesh operation reads
// or changes the face links of a dormant half-edge: each first touches the
// vertices it works at, which wakes their half-edges (each takes the face of
// its run's ring). EndLazyFaces, when the sweep ends, makes every leftFace
// exact again.
constexpr int32_t DormantMark = 8;
// The run length sits above the mark and the bit that tells a run's first.
constexpr int32_t DormantLengthShift = 5;
// The longest run the length bits hold.
constexpr int32_t DormantRunCap = INT32_MAX >> DormantLengthShift;

// Face aliases. While lazyFaces is set, a join of two long face rings walks
// neither: the dropped face's record leaves the face list and becomes an
// alias of the survivor's (prev null, next the record it stands for), and
// the half-edges that named it keep doing so; a long cut leaves the same kind
// of alias on the side whose record it keeps (see CutFaceLazily). A half-edge's
// face is the record at the end of its leftFace's alias chain, which
// LeftFaceOf finds (shortening the chains it passes). An alias stands for a
// record that is in the face list or that went back to the pool with the
// last half-edge that could reach it. The aliases are listed from
// Mesh::faceAliases through their anyEdge, and EndLazyFaces, which makes
// every leftFace exact, returns them to the pool.

struct Mesh {
  MeshVertex vertexHead;  // head of the vertex list; only next, prev, anyEdge (null) used
  MeshFace faceHead;      // head of the face list; anyEdge null, inside 0
  HalfEdgePair edgeHead;  // head of the edge list
  ItemPool* edgePool;     // "Mesh Edges": HalfEdgePair items
  ItemPool* vertexPool;   // "Mesh Vertices": MeshVertex items
  ItemPool* facePool;     // "Mesh Faces": MeshFace items
  uint32_t touchStamp;    // stamp of touched vertices: new ones get it; the sweep's start moves it on
  int64_t relabelBudget;  // half-edges the sweep's walks may re-point before lazyFaces is set
  int64_t lazyWindow;     // steps of lazy walks after which they are judged (see StopLazyFaces)
  int64_t lazySteps;      // steps of lazy walks in the current window
  int64_t lazySkipped;    // half-edges those steps passed inside runs
  uint8_t touching;       // 1 while the sweep runs: operations mark the vertices they work at
  uint8_t lazyFaces;      // 1 once the sweep has used up relabelBudget: half-edges may be left dormant
  uint8_t hasDormant;     // 1 once a walk may have left half-edges dormant or marked, until EndLazyFaces
  uint8_t stopLazy;       // 1 once a window of lazy walks skipped too little: StopLazyFaces is due
  MeshFace* faceAliases;  // the latest face alias, the list of them through anyEdge; null when there is none
  // A face cut the sweep made whose re-pointing walk is put off (see
  // SettleFaces): null when none is pending. The ring through pendingCutEdge
  // belongs to pendingCutFace, which already has its place in the face list,
  // its anyEdge and inside flag, but its half-edges still hold the face of
  // the ring through pendingCutEdge->twin, whose ringLength counts both rings.
  MeshFace* pendingCutFace;
  HalfEdge* pendingCutEdge;  // the cut's new half on pendingCutFace's side; null when none is pending
  // Room, from the hooks, for the half-edges that the walks of
  // MoveInOriginRing note: three logs of walkLogCapacity entries each. Null
  // (capacity 0) until a walk fills the room it has on the stack; it grows
  // while walks fill it, and goes back to the hooks with the mesh.
  HalfEdge** walkLog;
  int32_t walkLogCapacity;
};

// The value meaning "no index" (a vertex not output, an unfilled corner).
constexpr int32_t UndefinedIndex = -1;

// The first half of h's pair (halves are stored first, second in the record).
// Links x into a circular list (of vertices or of faces) just before y.
template <typename Record>
inline void LinkBefore(Record* x, Record* y) {
  Record* before = y->prev;
  x->prev = before;
  before->next = x;
  x->next = y;
  y->prev = x;
}

// Writes every field of a new half-edge except its edge-list link: no
// region (outside the sweep) and no flip-pass bits.
inline void InitHalfEdge(HalfEdge* h, HalfEdge* twin, HalfEdge* originNext, HalfEdge* leftNext, MeshVertex* origin,
                         MeshFace* leftFace, int32_t winding) {
  h->twin = twin;
  h->originNext = originNext;
  h->leftNext = leftNext;
  h->origin = origin;
  h->leftFace = leftFace;
  h->region = nullptr;
  h->winding = winding;
  h->flipMark = 0;
}

inline HalfEdge* FirstHalf(HalfEdge* h) { return h < h->twin ? h : h->twin; }
inline MeshVertex* Destination(const HalfEdge* h) { return h->twin->origin; }
inline MeshFace* RightFace(const HalfEdge* h) { return h->twin->leftFace; }
inline HalfEdge* OriginPrev(const HalfEdge* h) { return h->twin->leftNext; }
inline HalfEdge* LeftPrev(const HalfEdge* h) { return h->originNext->twin; }

// A new empty mesh with its three pools, or null. Clamps the three mesh
// items-per-block settings of hooks in place. hooks must outlive the mesh.
Mesh* CreateMesh(MemoryHooks* hooks);

// Releases the pools (and so every record) and the mesh record.
void DestroyMesh(MemoryHooks* hooks, Mesh* mesh);

}  // namespace orvanel
