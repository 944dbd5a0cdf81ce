// The operations that change a mesh's topology. Each keeps every invariant
// of a consistent mesh when it succeeds and fixes where new records go in the
// lists. A failure (a pool that cannot grow) may leave the mesh inconsistent;
// such a mesh may only be destroyed.
//
// Faces are told apart by their place in the face list, not by record: when
// two face rings are joined or one is cut, the shorter ring is the one
// re-pointed, so the record that serves a face afterwards may be the other
// one (the list reads the same: every face at its place, with its anyEdge and
// inside flag). Callers hold no face pointer across these operations, and
// while the sweep runs they read a half-edge's face through LeftFaceOf.
#pragma once

#include "mesh/mesh.h"

namespace orvanel {

// The sweep's start: every vertex counts as untouched from here on (new ones
// as touched). Once the sweep's face walks have re-pointed more than
// 64 * vertices half-edges (far more than an input of short or separate rings
// needs), plus 1,024 for each vertex the sweep makes (crossings and splits
// walk the faces they cut), walks that re-point long face rings may leave
// half-edges between untouched vertices dormant, and joins and cuts of long
// rings leave face aliases (see Mesh).
void BeginLazyFaces(Mesh* mesh, int64_t vertices);

// Wakes the half-edges into and out of v (each gets its exact leftFace).
void WakeVertex(Mesh* mesh, MeshVertex* v);

// Marks v touched, waking its half-edges, while the sweep runs (touching
// set). Mesh operations touch the vertices they work at, the sweep each event
// before it reads the faces of the event's edges.
inline void TouchVertex(Mesh* mesh, MeshVertex* v) {
  if (v->touchStamp != mesh->touchStamp) {
    v->touchStamp = mesh->touchStamp;
    if (mesh->hasDormant) WakeVertex(mesh, v);
  }
}

// The end of f's alias chain (see Mesh), each alias passed made to stand
// for it directly.
[[gnu::noinline]] MeshFace* ResolveFaceAlias(MeshFace* f);

// h's face, for a half-edge that is not dormant: its leftFace, or while face
// aliases exist the record that leftFace stands for, which then replaces it.
// Every reader of faces during the sweep goes through this.
inline MeshFace* LeftFaceOf(Mesh* mesh, HalfEdge* h) {
  MeshFace* f = h->leftFace;
  if (mesh->faceAliases != nullptr && f != nullptr && f->prev == nullptr) {
    f = ResolveFaceAlias(f);
    h->leftFace = f;
  }
  return f;
}

// Re-points the ring of a face cut whose walk was put off (see Mesh), with
// the walks and the choice of records a cut makes at once.
[[gnu::noinline]] void SettlePendingCut(Mesh* mesh);

// While the sweep runs, a face cut by ConnectTemporaryEdge puts its
// re-pointing walk off until a mesh operation needs it, and a deletion of the
// cut's edge that comes first (with at most a short face joined into one
// side between) rejoins the two rings with no walk at all. Every mesh
// operation settles it first where it needs to; so does anyone else who
// reads leftFace, a face's anyEdge or its ringLength, or changes a face, by
// calling this.
inline void SettleFaces(Mesh* mesh) {
  if (mesh->pendingCutFace != nullptr) SettlePendingCut(mesh);
}

// The sweep's end: every half-edge is awake again, with its exact leftFace
// and a flipMark of 0, and none is left dormant from here on.
void EndLazyFaces(Mesh* mesh);

// Where walks over rings of touched half-edges gain little from runs (many
// crossings at the sweep line, each touching its vertex), lazy walks cost
// more than plain ones: each window of lazy walks, as many steps as
// relabelBudget had half-edges, that passes fewer half-edges inside runs
// (or in joins left as face aliases, which take no step) than it takes steps
// sets stopLazy, and this, which the sweep calls between
// events when stopLazy is set, wakes every half-edge (as EndLazyFaces) and
// keeps faces exact for the rest of the sweep.
void StopLazyFaces(Mesh* mesh);

// A new isolated edge with two new vertices (last in the vertex list, e's
// origin first) and one new face (last in the face list); null on failure,
// with nothing changed.
HalfEdge* MakeEdge(Mesh* mesh);

// Exchanges the origin rings of a and b. Joins two vertices (b's goes) or
// splits one (a new vertex before a's), and joins two faces (b's goes) or
// splits one (a new face before a's). 1, or 0 on failure.
int Splice(Mesh* mesh, HalfEdge* a, HalfEdge* b);

// Splice for a and b that leave two different vertices, for a caller that
// lets the joined vertex change record: the mesh reads as after Splice (a's
// vertex survives with its coordinates, queue handle, output index, anyEdge
// and place in the vertex list), but when b's origin ring is the longer, a's
// vertex moves into b's old record and a's record is freed, so that only the
// shorter ring is re-pointed. Returns the record of the joined vertex, or
// null on failure. Any pointer the caller holds to a's vertex must be
// replaced by the result.
MeshVertex* SpliceJoiningVertices(Mesh* mesh, HalfEdge* a, HalfEdge* b);

// Removes e's edge; joins its two faces into the right one, or splits the
// face ring (a new face before e's). 1, or 0 on failure.
int DeleteEdge(Mesh* mesh, HalfEdge* e);

// A dangling edge from Destination(e) into e's left face, ending at a new
// vertex; the new pair stands before e's. Null on failure.
HalfEdge* AppendEdge(Mesh* mesh, HalfEdge* e);

// Splits e at a new vertex w: e then ends at w, and the returned half-edge
// runs from w to e's old destination with e's windings. Null on failure.
HalfEdge* SplitEdge(Mesh* mesh, HalfEdge* e);

// Moves q within its origin's ring to stand just before p (p leaves the same
// vertex, q->originNext is not p): the mesh reads exactly as after
// Splice(mesh, OriginPrev(q), q) and then Splice(mesh, OriginPrev(p), q),
// the vertex's anyEdge becoming q's old predecessor. 1, or 0 on failure.
// The origin ring, counter-clockwise along originNext (x = OriginPrev(q),
// r = q->originNext, s = OriginPrev(p)):
//
//   before:  ... x -> q -> r ... s -> p ...
//   after:   ... x -> r ... s -> q -> p ...
//
// The faces at q's old and new places are joined or cut as the two splices
// would; where r is s (q trades places with its successor) one swap does it.
int MoveInOriginRing(Mesh* mesh, HalfEdge* q, HalfEdge* p);

// A new edge from Destination(a) to b's origin; returns the half leaving
// Destination(a). Cuts a's face in two (the new face, before a's, is on the
// returned half's left) or joins b's face into a's. Null on failure.
HalfEdge* ConnectEdges(Mesh* mesh, HalfEdge* a, HalfEdge* b);

// ConnectEdges for an edge that may well be deleted before its faces are
// read again (the sweep's temporary edges): while the sweep runs with every
// face exact, a cut puts off its re-pointing walk (see SettleFaces).
HalfEdge* ConnectTemporaryEdge(Mesh* mesh, HalfEdge* a, HalfEdge* b);

// ConnectEdges(mesh, a, b), the same mesh afterwards, quicker where the new
// half's face is the triangle n, b, a (b->leftNext == a).
HalfEdge* CutOffTriangle(Mesh* mesh, HalfEdge* a, HalfEdge* b);

}  // namespace orvanel
