// Mesh operations: each against its placement rules (where the new edge pair,
// vertex and face go in the lists, which anyEdge is set), with the mesh
// checked after every operation and every record accounted for at the end.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/mesh_operations.h"
#include "mesh_walk.h"
#include "support/mesh_check.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

using meshtest::EdgeList;
using meshtest::EdgeListBackward;
using meshtest::FaceList;
using meshtest::FaceRing;
using meshtest::IndexOf;
using meshtest::MeshLists;
using meshtest::OriginRing;
using meshtest::RingsOf;
using meshtest::VertexList;

class MeshOps : public ::testing::Test {
 protected:
  void SetUp() override { Create(0, 0, 0); }

  // Replaces the mesh by one with the given items-per-block settings.
  void Create(int32_t edges, int32_t vertices, int32_t faces) {
    if (mesh_ != nullptr) DestroyMesh(&hooks_, mesh_);
    hooks_ = testing::CountingHooks(counters_);
    hooks_.edgeItemsPerBlock = edges;
    hooks_.vertexItemsPerBlock = vertices;
    hooks_.faceItemsPerBlock = faces;
    mesh_ = CreateMesh(&hooks_);
    ASSERT_NE(mesh_, nullptr);
  }

  void TearDown() override {
    if (mesh_ != nullptr) DestroyMesh(&hooks_, mesh_);
    EXPECT_EQ(counters_.Outstanding(), 0) << "every allocation must be released";
    EXPECT_EQ(counters_.allocations, counters_.releases);
  }

  // A closed loop of k edges built as contour input builds it: returns the
  // half-edge leaving the first vertex; the loop's half-edges run along
  // leftNext from it, and its twin side is a second face.
  HalfEdge* Loop(int k) {
    HalfEdge* e = MakeEdge(mesh_);
    EXPECT_NE(e, nullptr);
    if (e == nullptr) return nullptr;
    EXPECT_EQ(Splice(mesh_, e, e->twin), 1);
    EXPECT_MESH_OK(mesh_);
    HalfEdge* first = e;
    for (int i = 1; i < k; ++i) {
      EXPECT_NE(SplitEdge(mesh_, e), nullptr);
      EXPECT_MESH_OK(mesh_);
      e = e->leftNext;
    }
    return first;
  }

  testing::HookCounters counters_;
  MemoryHooks hooks_{};
  Mesh* mesh_ = nullptr;
};

TEST_F(MeshOps, FreshMeshHasThreeEmptyLists) {
  EXPECT_EQ(mesh_->vertexHead.next, &mesh_->vertexHead);
  EXPECT_EQ(mesh_->vertexHead.prev, &mesh_->vertexHead);
  EXPECT_EQ(mesh_->vertexHead.anyEdge, nullptr);
  EXPECT_EQ(mesh_->faceHead.next, &mesh_->faceHead);
  EXPECT_EQ(mesh_->faceHead.prev, &mesh_->faceHead);
  EXPECT_EQ(mesh_->faceHead.anyEdge, nullptr);
  EXPECT_FALSE(mesh_->faceHead.inside);
  EXPECT_EQ(mesh_->edgeHead.first.next, &mesh_->edgeHead.first);
  EXPECT_EQ(mesh_->edgeHead.second.next, &mesh_->edgeHead.second);
  EXPECT_EQ(mesh_->edgeHead.first.twin, &mesh_->edgeHead.second);
  EXPECT_EQ(mesh_->edgeHead.second.twin, &mesh_->edgeHead.first);
  EXPECT_TRUE(VertexList(mesh_).empty());
  EXPECT_TRUE(FaceList(mesh_).empty());
  EXPECT_TRUE(EdgeList(mesh_).empty());
  EXPECT_MESH_OK(mesh_);
}

// Every allocation of CreateMesh failing in turn: none, and nothing kept.
TEST(MeshCreate, FailureAtEachAllocationLeaksNothing) {
  testing::HookCounters probe;
  MemoryHooks probeHooks = testing::CountingHooks(probe);
  Mesh* mesh = CreateMesh(&probeHooks);
  ASSERT_NE(mesh, nullptr);
  const int64_t requests = probe.requests;
  EXPECT_EQ(requests, 7) << "the record and three pools of two allocations each";
  DestroyMesh(&probeHooks, mesh);
  EXPECT_EQ(probe.Outstanding(), 0);

  for (int64_t k = 1; k <= requests; ++k) {
    testing::HookCounters counters;
    counters.failAt = k;
    MemoryHooks hooks = testing::CountingHooks(counters);
    EXPECT_EQ(CreateMesh(&hooks), nullptr) << "failing request " << k;
    EXPECT_EQ(counters.Outstanding(), 0) << "failing request " << k;
  }
}

TEST_F(MeshOps, MakeEdgePlacement) {
  HalfEdge* e1 = MakeEdge(mesh_);
  ASSERT_NE(e1, nullptr);
  EXPECT_MESH_OK(mesh_);
  MeshVertex* va = e1->origin;
  MeshVertex* vb = e1->twin->origin;
  MeshFace* f1 = e1->leftFace;
  EXPECT_EQ(FirstHalf(e1), e1);
  EXPECT_EQ(FirstHalf(e1->twin), e1);
  EXPECT_NE(va, vb);
  EXPECT_EQ(VertexList(mesh_), (std::vector<MeshVertex*>{va, vb}));
  EXPECT_EQ(FaceList(mesh_), (std::vector<MeshFace*>{f1}));
  EXPECT_EQ(EdgeList(mesh_), (std::vector<HalfEdge*>{e1}));
  EXPECT_EQ(va->anyEdge, e1);
  EXPECT_EQ(vb->anyEdge, e1->twin);
  EXPECT_EQ(f1->anyEdge, e1);
  EXPECT_EQ(e1->twin->leftFace, f1);
  EXPECT_FALSE(f1->inside);
  EXPECT_EQ(e1->originNext, e1);
  EXPECT_EQ(e1->twin->originNext, e1->twin);
  EXPECT_EQ(e1->leftNext, e1->twin);
  EXPECT_EQ(e1->twin->leftNext, e1);
  for (HalfEdge* h : {e1, e1->twin}) {
    EXPECT_EQ(h->region, nullptr);
    EXPECT_EQ(h->winding, 0);
    EXPECT_EQ(h->flipMark, 0);
  }

  // The next edge goes after the first in every list; its face takes the
  // list head's inside flag (false), not that of the face before it.
  f1->inside = 1;
  HalfEdge* e2 = MakeEdge(mesh_);
  ASSERT_NE(e2, nullptr);
  EXPECT_MESH_OK(mesh_);
  EXPECT_EQ(VertexList(mesh_), (std::vector<MeshVertex*>{va, vb, e2->origin, e2->twin->origin}));
  EXPECT_EQ(FaceList(mesh_), (std::vector<MeshFace*>{f1, e2->leftFace}));
  EXPECT_EQ(EdgeList(mesh_), (std::vector<HalfEdge*>{e1, e2}));
  EXPECT_EQ(EdgeListBackward(mesh_), EdgeList(mesh_));
  EXPECT_FALSE(e2->leftFace->inside);
}

// A MakeEdge that cannot get one of its records changes nothing and puts back
// what it took. Small pools make each pool reach a block boundary in turn;
// at every call, the k-th block request fails for k = 1, 2, ... until the
// call gets through.
TEST_F(MeshOps, MakeEdgeFailureChangesNothing) {
  Create(16, 16, 16);
  int failures = 0;
  for (int call = 0; call < 40; ++call) {
    for (int64_t k = 1;; ++k) {
      const MeshLists before = MeshLists::Of(mesh_);
      const int64_t requestsBefore = counters_.requests;
      counters_.failAt = requestsBefore + k;
      HalfEdge* e = MakeEdge(mesh_);
      counters_.failAt = -1;
      if (e != nullptr) {
        EXPECT_LT(counters_.requests, requestsBefore + k);
        break;
      }
      ++failures;
      const MeshLists after = MeshLists::Of(mesh_);
      EXPECT_EQ(after.vertices, before.vertices);
      EXPECT_EQ(after.faces, before.faces);
      EXPECT_EQ(after.edges, before.edges);
      EXPECT_TRUE(meshtest::Contains(after.freeVertices, before.freeVertices)) << "a vertex record was kept";
      EXPECT_TRUE(meshtest::Contains(after.freeFaces, before.freeFaces)) << "a face record was kept";
      EXPECT_TRUE(meshtest::Contains(after.freeEdges, before.freeEdges)) << "an edge pair was kept";
      EXPECT_MESH_OK(mesh_);
      ASSERT_LT(k, 10);
    }
  }
  // Vertices reach a boundary every 8 edges, faces and edge pairs every 16.
  EXPECT_GE(failures, 6);
  EXPECT_EQ(EdgeList(mesh_).size(), 40u);
  EXPECT_MESH_OK(mesh_);
}

TEST_F(MeshOps, SpliceOfAHalfEdgeWithItselfChangesNothing) {
  HalfEdge* loop = Loop(3);
  ASSERT_NE(loop, nullptr);
  std::vector<HalfEdge*> halves;
  for (HalfEdge* e : EdgeList(mesh_)) {
    halves.push_back(e);
    halves.push_back(e->twin);
  }
  const MeshLists before = MeshLists::Of(mesh_);
  const auto rings = RingsOf(halves);
  std::vector<MeshVertex*> origins;
  std::vector<MeshFace*> faces;
  for (HalfEdge* h : halves) {
    origins.push_back(h->origin);
    faces.push_back(h->leftFace);
  }
  for (HalfEdge* h : halves) {
    EXPECT_EQ(Splice(mesh_, h, h), 1);
  }
  const MeshLists after = MeshLists::Of(mesh_);
  EXPECT_EQ(after.vertices, before.vertices);
  EXPECT_EQ(after.faces, before.faces);
  EXPECT_EQ(after.edges, before.edges);
  EXPECT_EQ(RingsOf(halves), rings);
  for (std::size_t i = 0; i < halves.size(); ++i) {
    EXPECT_EQ(halves[i]->origin, origins[i]);
    EXPECT_EQ(halves[i]->leftFace, faces[i]);
  }
  EXPECT_MESH_OK(mesh_);
}

// MakeEdge then Splice(e, e.twin): the two vertices join into e's, the face
// splits; the new face stands before the first one and holds e.twin.
TEST_F(MeshOps, SpliceMakesOneEdgeLoop) {
  HalfEdge* e = MakeEdge(mesh_);
  ASSERT_NE(e, nullptr);
  MeshVertex* va = e->origin;
  MeshVertex* vb = e->twin->origin;
  MeshFace* f = e->leftFace;
  f->inside = 1;  // the new face copies the flag of the face it splits

  ASSERT_EQ(Splice(mesh_, e, e->twin), 1);
  EXPECT_MESH_OK(mesh_);
  EXPECT_EQ(VertexList(mesh_), (std::vector<MeshVertex*>{va}));
  EXPECT_EQ(mesh_->vertexPool->freeList, vb) << "e.twin's vertex goes back to its pool";
  EXPECT_EQ(e->origin, va);
  EXPECT_EQ(e->twin->origin, va);
  EXPECT_EQ(va->anyEdge, e);

  MeshFace* g = e->twin->leftFace;
  ASSERT_NE(g, f);
  EXPECT_EQ(e->leftFace, f);
  EXPECT_EQ(FaceList(mesh_), (std::vector<MeshFace*>{g, f}));
  EXPECT_EQ(g->anyEdge, e->twin);
  EXPECT_EQ(f->anyEdge, e);
  EXPECT_TRUE(g->inside);

  EXPECT_EQ(e->leftNext, e);
  EXPECT_EQ(e->twin->leftNext, e->twin);
  EXPECT_EQ(e->originNext, e->twin);
  EXPECT_EQ(e->twin->originNext, e);
  EXPECT_EQ(EdgeList(mesh_), (std::vector<HalfEdge*>{e}));
}

// SpliceJoiningVertices against Splice on two identical pairs of fans (k
// edges around one vertex): the same rings, the same vertex list read by the
// vertices' fields, the joined vertex with a's fields at a's place, whichever
// ring is the longer; only the record serving the joined vertex may differ.
TEST_F(MeshOps, SpliceJoiningVerticesReadsAsSplice) {
  auto fan = [&](int k, std::vector<HalfEdge*>& halves) {
    HalfEdge* first = MakeEdge(mesh_);
    halves.push_back(first);
    halves.push_back(first->twin);
    for (int i = 1; i < k; ++i) {
      HalfEdge* e = MakeEdge(mesh_);
      halves.push_back(e);
      halves.push_back(e->twin);
      EXPECT_EQ(Splice(mesh_, first, e), 1);
    }
    return first;
  };
  for (auto [ka, kb] : {std::pair{1, 6}, {6, 1}, {3, 3}, {2, 5}}) {
    SCOPED_TRACE(::testing::Message() << "a's ring " << ka << ", b's ring " << kb);
    Create(0, 0, 0);
    std::vector<HalfEdge*> plain;
    std::vector<HalfEdge*> moving;
    HalfEdge* pa = fan(ka, plain);
    HalfEdge* pb = fan(kb, plain);
    HalfEdge* ma = fan(ka, moving);
    HalfEdge* mb = fan(kb, moving);
    // Fields that name each vertex: the two constructions differ by 1000.
    int n = 0;
    for (MeshVertex* v : VertexList(mesh_)) {
      const bool second = IndexOf(moving, v->anyEdge) >= 0;
      const int id = second ? 1000 + n - static_cast<int>(plain.size()) / 2 - 2 : n;
      v->u = static_cast<float>(id);
      v->v = static_cast<float>(-id);
      v->position[0] = static_cast<float>(2 * id);
      v->queueHandle = id + 7;
      v->outputIndex = id + 9;
      ++n;
    }
    const float aId = ma->origin->u;

    ASSERT_EQ(Splice(mesh_, pa, pb), 1);
    MeshVertex* joined = SpliceJoiningVertices(mesh_, ma, mb);
    ASSERT_NE(joined, nullptr);
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(ma->origin, joined);
    EXPECT_EQ(mb->origin, joined);
    EXPECT_EQ(joined->u, aId) << "a's vertex survives";
    EXPECT_EQ(joined->v, -aId);
    EXPECT_EQ(joined->position[0], 2 * aId);
    EXPECT_EQ(joined->queueHandle, static_cast<int32_t>(aId) + 7);
    EXPECT_EQ(joined->outputIndex, static_cast<int32_t>(aId) + 9);
    EXPECT_EQ(joined->anyEdge->origin, joined);
    EXPECT_EQ(OriginRing(ma).size(), static_cast<std::size_t>(ka + kb));

    // The same rings, by position in each construction.
    auto indexed = [](const std::vector<HalfEdge*>& halves) {
      std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> out;
      for (HalfEdge* h : halves) out.emplace_back(IndexOf(halves, h->originNext), IndexOf(halves, h->leftNext));
      return out;
    };
    EXPECT_EQ(indexed(moving), indexed(plain));
    // The same vertex list, read by the vertices' fields.
    std::vector<int> plainIds;
    std::vector<int> movingIds;
    for (MeshVertex* v : VertexList(mesh_)) {
      const int id = static_cast<int>(v->u);
      if (id < 1000) {
        plainIds.push_back(id);
      } else {
        movingIds.push_back(id - 1000);
      }
    }
    EXPECT_EQ(movingIds, plainIds);
  }
}

// Splice(a, b) twice restores every ring, starting from a join (two vertices
// and two faces become one, then split again) and from a split (the one-edge
// loop's vertex splits and its faces join, then the loop comes back).
TEST_F(MeshOps, SpliceTwiceRestoresRings) {
  // Join first: two separate edges.
  {
    HalfEdge* a = MakeEdge(mesh_);
    HalfEdge* b = MakeEdge(mesh_);
    ASSERT_TRUE(a && b);
    const std::vector<HalfEdge*> halves{a, a->twin, b, b->twin};
    const auto rings = RingsOf(halves);
    MeshVertex* va = a->origin;
    MeshVertex* va2 = a->twin->origin;
    MeshVertex* vb2 = b->twin->origin;
    MeshFace* fa = a->leftFace;

    ASSERT_EQ(Splice(mesh_, a, b), 1);
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(b->origin, va) << "a's vertex survives";
    EXPECT_EQ(b->leftFace, fa) << "a's face survives";
    EXPECT_EQ(VertexList(mesh_), (std::vector<MeshVertex*>{va, va2, vb2}));
    EXPECT_EQ(FaceList(mesh_), (std::vector<MeshFace*>{fa}));
    EXPECT_EQ(OriginRing(a).size(), 2u);
    EXPECT_EQ(FaceRing(a).size(), 4u);

    // Point the surviving records at b's side: the split must move them to a.
    va->anyEdge = b;
    fa->anyEdge = b;
    ASSERT_EQ(Splice(mesh_, a, b), 1);
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(RingsOf(halves), rings);
    MeshVertex* w = b->origin;
    MeshFace* g = b->leftFace;
    EXPECT_NE(w, va);
    EXPECT_NE(g, fa);
    EXPECT_EQ(VertexList(mesh_), (std::vector<MeshVertex*>{w, va, va2, vb2})) << "new vertex before a's";
    EXPECT_EQ(FaceList(mesh_), (std::vector<MeshFace*>{g, fa})) << "new face before a's";
    EXPECT_EQ(w->anyEdge, b);
    EXPECT_EQ(va->anyEdge, a);
    EXPECT_EQ(g->anyEdge, b);
    EXPECT_EQ(fa->anyEdge, a);
    EXPECT_EQ(b->twin->leftFace, g);
    EXPECT_EQ(b->twin->origin, vb2);
  }
  // Split first: a one-edge loop.
  {
    HalfEdge* e = MakeEdge(mesh_);
    ASSERT_NE(e, nullptr);
    const std::vector<HalfEdge*> halves{e, e->twin};
    const auto rings = RingsOf(halves);
    ASSERT_EQ(Splice(mesh_, e, e->twin), 1);
    const auto loopRings = RingsOf(halves);
    MeshVertex* v = e->origin;
    MeshFace* f = e->leftFace;
    const std::size_t vertices = VertexList(mesh_).size();
    const std::size_t faces = FaceList(mesh_).size();

    ASSERT_EQ(Splice(mesh_, e, e->twin), 1);  // back to an isolated edge
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(RingsOf(halves), rings);
    EXPECT_EQ(e->origin, v);
    EXPECT_EQ(e->leftFace, f);
    EXPECT_EQ(e->twin->leftFace, f);
    EXPECT_NE(e->twin->origin, v);
    EXPECT_EQ(VertexList(mesh_).size(), vertices + 1);
    EXPECT_EQ(FaceList(mesh_).size(), faces - 1);
    const auto list = VertexList(mesh_);
    EXPECT_EQ(IndexOf(list, e->twin->origin) + 1, IndexOf(list, v)) << "new vertex before e's";

    ASSERT_EQ(Splice(mesh_, e, e->twin), 1);  // and the loop again
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(RingsOf(halves), loopRings);
  }
}

// SplitEdge on a loop of three: four edges, the new half-edges carry e's and
// e.twin's windings, and the two faces are unchanged.
TEST_F(MeshOps, SplitEdgeOnThreeEdgeLoop) {
  HalfEdge* first = Loop(3);
  ASSERT_NE(first, nullptr);
  HalfEdge* e = first->leftNext;  // the middle edge
  e->winding = 7;
  e->twin->winding = -3;
  MeshFace* left = e->leftFace;
  MeshFace* right = e->twin->leftFace;
  MeshVertex* d = Destination(e);
  const MeshLists before = MeshLists::Of(mesh_);
  ASSERT_EQ(FaceRing(e).size(), 3u);

  HalfEdge* m = SplitEdge(mesh_, e);
  ASSERT_NE(m, nullptr);
  EXPECT_MESH_OK(mesh_);
  MeshVertex* w = m->origin;
  EXPECT_EQ(Destination(e), w);
  EXPECT_EQ(Destination(m), d);
  EXPECT_EQ(e->leftNext, m);
  EXPECT_EQ(w->anyEdge, m);
  EXPECT_EQ(d->anyEdge, m->twin);
  EXPECT_EQ(m->winding, 7);
  EXPECT_EQ(m->twin->winding, -3);
  EXPECT_EQ(e->winding, 7);
  EXPECT_EQ(e->twin->winding, -3);
  for (HalfEdge* h : {m, m->twin}) {
    EXPECT_EQ(h->region, nullptr);
    EXPECT_EQ(h->flipMark, 0);
  }

  EXPECT_EQ(FaceList(mesh_), before.faces);
  EXPECT_EQ(m->leftFace, left);
  EXPECT_EQ(m->twin->leftFace, right);
  EXPECT_EQ(left->anyEdge->leftFace, left);
  EXPECT_EQ(FaceRing(e).size(), 4u);
  EXPECT_EQ(FaceRing(e->twin).size(), 4u);
  for (HalfEdge* h : FaceRing(e)) EXPECT_EQ(h->leftFace, left);
  for (HalfEdge* h : FaceRing(e->twin)) EXPECT_EQ(h->leftFace, right);

  const auto vertices = VertexList(mesh_);
  ASSERT_EQ(vertices.size(), before.vertices.size() + 1);
  EXPECT_EQ(IndexOf(vertices, w) + 1, IndexOf(vertices, d)) << "new vertex before the old destination";
  const auto edges = EdgeList(mesh_);
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(IndexOf(edges, FirstHalf(m)) + 1, IndexOf(edges, FirstHalf(e))) << "new pair before e's";
  EXPECT_EQ(EdgeListBackward(mesh_), edges);
}

// ConnectEdges(a, LeftPrev(a)) on a face of four or more edges cuts off the
// triangle b, a, new edge; the triangle gets the new face record, placed
// before the old one, whose anyEdge becomes the new edge's twin.
TEST_F(MeshOps, ConnectEdgesCutsOffTriangle) {
  for (int k : {4, 5, 8}) {
    SCOPED_TRACE(::testing::Message() << "face of " << k << " edges");
    HalfEdge* first = Loop(k);
    ASSERT_NE(first, nullptr);
    HalfEdge* a = first->leftNext->leftNext;
    HalfEdge* b = LeftPrev(a);
    MeshFace* old = a->leftFace;
    old->inside = 1;
    const MeshLists before = MeshLists::Of(mesh_);

    HalfEdge* n = ConnectEdges(mesh_, a, b);
    ASSERT_NE(n, nullptr);
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(n->origin, Destination(a));
    EXPECT_EQ(Destination(n), b->origin);
    EXPECT_EQ(FaceRing(n), (std::vector<HalfEdge*>{n, b, a}));
    MeshFace* g = n->leftFace;
    EXPECT_NE(g, old);
    EXPECT_EQ(a->leftFace, g);
    EXPECT_EQ(b->leftFace, g);
    EXPECT_EQ(g->anyEdge, n);
    EXPECT_TRUE(g->inside);
    EXPECT_EQ(old->anyEdge, n->twin);
    EXPECT_EQ(n->twin->leftFace, old);
    EXPECT_EQ(FaceRing(n->twin).size(), static_cast<std::size_t>(k - 1));

    const auto faces = FaceList(mesh_);
    ASSERT_EQ(faces.size(), before.faces.size() + 1);
    EXPECT_EQ(IndexOf(faces, g) + 1, IndexOf(faces, old)) << "new face before the old one";
    const auto edges = EdgeList(mesh_);
    EXPECT_EQ(FirstHalf(n), n);
    EXPECT_EQ(IndexOf(edges, n) + 1, IndexOf(edges, FirstHalf(a))) << "new pair before a's";
    EXPECT_EQ(VertexList(mesh_), before.vertices);
    EXPECT_EQ(n->winding, 0);
    EXPECT_EQ(n->twin->winding, 0);
  }
}

// A cut whose new-face side is the longer ring: that ring's face still
// stands immediately before the other ring's face, each ring's anyEdge is
// its half of the new edge, and both copy the flag of the face that was cut.
// (Which record serves which ring is the operation's choice: it re-points
// the shorter ring.)
TEST_F(MeshOps, ConnectEdgesLongNewSide) {
  for (int k : {5, 8, 13}) {
    SCOPED_TRACE(::testing::Message() << "face of " << k << " edges");
    HalfEdge* first = Loop(k);
    ASSERT_NE(first, nullptr);
    HalfEdge* a = first->leftNext;
    HalfEdge* skipped = a->leftNext;
    HalfEdge* b = skipped->leftNext;
    MeshFace* old = a->leftFace;
    old->inside = 1;
    const MeshLists before = MeshLists::Of(mesh_);

    HalfEdge* n = ConnectEdges(mesh_, a, b);
    ASSERT_NE(n, nullptr);
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(FaceRing(n).size(), static_cast<std::size_t>(k));
    EXPECT_EQ(FaceRing(n->twin), (std::vector<HalfEdge*>{n->twin, skipped}));
    MeshFace* longSide = n->leftFace;
    MeshFace* shortSide = n->twin->leftFace;
    EXPECT_NE(longSide, shortSide);
    EXPECT_TRUE(longSide == old || shortSide == old);
    EXPECT_EQ(longSide->anyEdge, n);
    EXPECT_EQ(shortSide->anyEdge, n->twin);
    EXPECT_TRUE(longSide->inside && shortSide->inside);
    const auto faces = FaceList(mesh_);
    ASSERT_EQ(faces.size(), before.faces.size() + 1);
    EXPECT_EQ(IndexOf(faces, longSide) + 1, IndexOf(faces, shortSide)) << "new face before the old one";
  }
}

// A join (ConnectEdges or Splice across two faces, DeleteEdge of an edge
// between two faces) leaves the face list as it was without the dropped face:
// the joined face stands where the surviving face stood and keeps its flag,
// whichever of the two rings is the longer. (The operation re-points the
// shorter ring, so the record serving the joined face may be either.)
TEST_F(MeshOps, JoinKeepsTheSurvivingFacesPlace) {
  enum class Op { Connect, Splice, Delete };
  struct Case {
    Op op;
    int survivorRing;
    int droppedRing;
  };
  const Case cases[] = {{Op::Connect, 3, 8}, {Op::Connect, 8, 3}, {Op::Connect, 4, 4},
                        {Op::Splice, 3, 8},  {Op::Splice, 8, 3},  {Op::Delete, 3, 8},
                        {Op::Delete, 8, 3},  {Op::Delete, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(c.op) << ", surviving ring " << c.survivorRing
                                      << ", dropped ring " << c.droppedRing);
    Create(0, 0, 0);
    HalfEdge* onSurvivor = nullptr;  // stays on the joined ring
    HalfEdge* onDropped = nullptr;
    HalfEdge* doomed = nullptr;      // the edge DeleteEdge removes
    if (c.op == Op::Delete) {
      // A loop cut by a diagonal n into rings of the two sizes: n's side is
      // dropped, its twin's side survives.
      HalfEdge* a = Loop(c.survivorRing + c.droppedRing - 2);
      ASSERT_NE(a, nullptr);
      HalfEdge* b = a;
      for (int i = 0; i < c.survivorRing; ++i) b = b->leftNext;
      onSurvivor = a->leftNext;
      onDropped = b;
      doomed = ConnectEdges(mesh_, a, b);
      ASSERT_NE(doomed, nullptr);
    } else {
      onSurvivor = Loop(c.survivorRing);
      onDropped = Loop(c.droppedRing);
      ASSERT_TRUE(onSurvivor && onDropped);
    }
    MeshFace* survivor = onSurvivor->leftFace;
    MeshFace* dropped = onDropped->leftFace;
    ASSERT_EQ(FaceRing(onSurvivor).size(), static_cast<std::size_t>(c.survivorRing));
    ASSERT_EQ(FaceRing(onDropped).size(), static_cast<std::size_t>(c.droppedRing));
    survivor->inside = 1;
    dropped->inside = 0;
    const std::vector<MeshFace*> before = FaceList(mesh_);
    const std::ptrdiff_t place = IndexOf(before, survivor) - (IndexOf(before, dropped) < IndexOf(before, survivor));
    std::vector<uint8_t> flags;
    for (MeshFace* f : before) {
      if (f != dropped) flags.push_back(f->inside);
    }

    HalfEdge* n = nullptr;
    switch (c.op) {
      case Op::Connect:
        n = ConnectEdges(mesh_, onSurvivor, onDropped);
        ASSERT_NE(n, nullptr);
        break;
      case Op::Splice:
        ASSERT_EQ(Splice(mesh_, onSurvivor, onDropped), 1);
        break;
      case Op::Delete:
        ASSERT_EQ(DeleteEdge(mesh_, doomed), 1);
        break;
    }
    EXPECT_MESH_OK(mesh_);
    MeshFace* joined = onSurvivor->leftFace;
    EXPECT_EQ(onDropped->leftFace, joined);
    const std::vector<MeshFace*> after = FaceList(mesh_);
    ASSERT_EQ(after.size(), before.size() - 1);
    EXPECT_EQ(IndexOf(after, joined), place) << "the joined face stands where the survivor stood";
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i]->inside, flags[i]) << "face " << i;
      if (static_cast<std::ptrdiff_t>(i) != place) {
        EXPECT_TRUE(after[i] != survivor && after[i] != dropped) << "face " << i << " is an untouched one";
      }
    }
    if (c.op == Op::Connect) {
      EXPECT_EQ(joined->anyEdge, n->twin);
      EXPECT_EQ(FaceRing(n).size(), static_cast<std::size_t>(c.survivorRing + c.droppedRing + 2));
    }
  }
}

// DeleteEdge of an isolated edge removes both vertices, the face and the pair:
// the lists are as before the MakeEdge and its records are free again.
TEST_F(MeshOps, DeleteIsolatedEdgeRestoresLists) {
  ASSERT_NE(Loop(3), nullptr);
  const MeshLists before = MeshLists::Of(mesh_);
  HalfEdge* e = MakeEdge(mesh_);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(DeleteEdge(mesh_, e), 1);
  EXPECT_MESH_OK(mesh_);
  const MeshLists after = MeshLists::Of(mesh_);
  EXPECT_EQ(after.vertices, before.vertices);
  EXPECT_EQ(after.faces, before.faces);
  EXPECT_EQ(after.edges, before.edges);
  EXPECT_EQ(after.freeVertices, before.freeVertices);
  EXPECT_EQ(after.freeFaces, before.freeFaces);
  EXPECT_EQ(after.freeEdges, before.freeEdges);
}

// DeleteEdge of an edge between two faces joins them into the face on the
// edge's right, whichever half is given.
TEST_F(MeshOps, DeleteEdgeJoinsIntoRightFace) {
  for (bool deleteTwin : {false, true}) {
    SCOPED_TRACE(deleteTwin ? "deleting the new edge's twin" : "deleting the new edge");
    HalfEdge* first = Loop(4);
    ASSERT_NE(first, nullptr);
    const std::vector<HalfEdge*> edgesBefore = EdgeList(mesh_);
    HalfEdge* n = ConnectEdges(mesh_, first, LeftPrev(first));
    ASSERT_NE(n, nullptr);
    HalfEdge* e = deleteTwin ? n->twin : n;
    MeshFace* survivor = RightFace(e);
    MeshFace* gone = e->leftFace;
    ASSERT_NE(survivor, gone);
    std::vector<MeshFace*> expected;
    for (MeshFace* f : FaceList(mesh_)) {
      if (f != gone) expected.push_back(f);
    }

    // Both end vertices and both faces name the doomed edge: each must be
    // handed another one.
    e->origin->anyEdge = e;
    e->twin->origin->anyEdge = e->twin;
    survivor->anyEdge = e->twin;
    ASSERT_EQ(DeleteEdge(mesh_, e), 1);
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(FaceList(mesh_), expected);
    EXPECT_EQ(EdgeList(mesh_), edgesBefore);
    EXPECT_EQ(first->leftFace, survivor);
    EXPECT_EQ(FaceRing(first).size(), 4u);
    for (HalfEdge* h : FaceRing(first)) EXPECT_EQ(h->leftFace, survivor);
  }
}

// Deleting a dangling edge (one end alone) leaves the face list as it was:
// the face that the first ring exchange creates goes again with the far end.
TEST_F(MeshOps, DeleteDanglingEdgeKeepsFaces) {
  for (bool fromFarEnd : {false, true}) {
    SCOPED_TRACE(fromFarEnd ? "deleting from the lone end" : "deleting from the attached end");
    HalfEdge* first = Loop(4);
    ASSERT_NE(first, nullptr);
    const MeshLists before = MeshLists::Of(mesh_);
    HalfEdge* n = AppendEdge(mesh_, first);
    ASSERT_NE(n, nullptr);
    EXPECT_MESH_OK(mesh_);
    EXPECT_EQ(n->origin, Destination(first));
    EXPECT_EQ(n->leftFace, first->leftFace);
    EXPECT_EQ(n->twin->leftFace, first->leftFace);
    EXPECT_EQ(first->leftNext, n);
    ASSERT_EQ(n->twin->originNext, n->twin) << "the far end is alone";

    ASSERT_EQ(DeleteEdge(mesh_, fromFarEnd ? n->twin : n), 1);
    EXPECT_MESH_OK(mesh_);
    const MeshLists after = MeshLists::Of(mesh_);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_EQ(after.faces, before.faces);
    EXPECT_EQ(after.edges, before.edges);
    EXPECT_EQ(FaceRing(first).size(), 4u);
  }
}

// Deleting a bridge between two loops that share one face splits the face
// ring: a new face record before the old one takes one of the loops.
TEST_F(MeshOps, DeleteBridgeSplitsFace) {
  HalfEdge* p = Loop(3);
  HalfEdge* q = Loop(4);
  ASSERT_TRUE(p && q);
  HalfEdge* n = ConnectEdges(mesh_, p, q);
  ASSERT_NE(n, nullptr);
  MeshFace* joined = n->leftFace;
  joined->inside = 1;
  const auto facesJoined = FaceList(mesh_);

  n->origin->anyEdge = n;
  n->twin->origin->anyEdge = n->twin;
  joined->anyEdge = n;
  ASSERT_EQ(DeleteEdge(mesh_, n), 1);
  EXPECT_MESH_OK(mesh_);
  EXPECT_EQ(FaceRing(p).size(), 3u);
  EXPECT_EQ(FaceRing(q).size(), 4u);
  MeshFace* fp = p->leftFace;
  MeshFace* fq = q->leftFace;
  EXPECT_NE(fp, fq);
  EXPECT_TRUE(fp == joined || fq == joined);
  EXPECT_TRUE(fp->inside && fq->inside) << "the new face copies the flag of the face it splits";
  EXPECT_EQ(fp->anyEdge->leftFace, fp);
  EXPECT_EQ(fq->anyEdge->leftFace, fq);
  // The ring that the deleted edge's half leaves behind (here the square's)
  // takes the new face, which stands immediately before the face of the other
  // ring (which record serves which ring is the operation's own choice).
  const auto faces = FaceList(mesh_);
  ASSERT_EQ(faces.size(), facesJoined.size() + 1);
  EXPECT_EQ(IndexOf(faces, fq) + 1, IndexOf(faces, fp)) << "new face before the split one";
}

// An operation that needs a new edge pair and cannot get one changes nothing.
TEST_F(MeshOps, NoEdgePairLeavesMeshUnchanged) {
  Create(16, 4096, 4096);
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "SplitEdge" : "ConnectEdges");
    HalfEdge* first = Loop(4);
    ASSERT_NE(first, nullptr);
    // Bring the edge pool to its last (reserved) item.
    while (meshtest::FreeItems(mesh_->edgePool).size() > 1) ASSERT_NE(MakeEdge(mesh_), nullptr);
    const MeshLists before = MeshLists::Of(mesh_);
    const auto rings = RingsOf(EdgeList(mesh_));
    counters_.failAt = counters_.requests + 1;
    HalfEdge* result = which == 0 ? SplitEdge(mesh_, first) : ConnectEdges(mesh_, first, LeftPrev(first));
    counters_.failAt = -1;
    EXPECT_EQ(result, nullptr);
    const MeshLists after = MeshLists::Of(mesh_);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_EQ(after.faces, before.faces);
    EXPECT_EQ(after.edges, before.edges);
    EXPECT_EQ(after.freeEdges, before.freeEdges);
    EXPECT_EQ(RingsOf(EdgeList(mesh_)), rings);
    EXPECT_MESH_OK(mesh_);
  }
}

// Everything a later stage can observe of a mesh, with records replaced by
// their places (half-edges by edge-list order, vertices and faces by list
// order), so that two meshes built alike compare equal exactly when they
// read the same.
struct MeshReading {
  std::vector<int> halfEdges;  // per half-edge: originNext, leftNext, origin, left face
  std::vector<int> vertices;   // per vertex: anyEdge
  std::vector<int> faces;      // per face: anyEdge, inside, ringLength
  bool operator==(const MeshReading&) const = default;

  static MeshReading Of(Mesh* mesh) {
    std::vector<HalfEdge*> halves;
    for (HalfEdge* e : EdgeList(mesh)) {
      halves.push_back(e);
      halves.push_back(e->twin);
    }
    const std::vector<MeshVertex*> vertexList = VertexList(mesh);
    const std::vector<MeshFace*> faceList = FaceList(mesh);
    auto half = [&](const HalfEdge* h) { return static_cast<int>(IndexOf(halves, h)); };
    MeshReading r;
    for (HalfEdge* h : halves) {
      r.halfEdges.insert(r.halfEdges.end(), {half(h->originNext), half(h->leftNext),
                                             static_cast<int>(IndexOf(vertexList, h->origin)),
                                             static_cast<int>(IndexOf(faceList, h->leftFace))});
    }
    for (MeshVertex* v : vertexList) r.vertices.push_back(half(v->anyEdge));
    for (MeshFace* f : faceList) r.faces.insert(r.faces.end(), {half(f->anyEdge), f->inside, f->ringLength});
    return r;
  }
};

// The move of the mesh's half-edge number qi (edge list order, each edge's
// half then its twin) to stand before the half-edge `step` places on in its
// origin ring: *q and *p; false when that is no move MoveInOriginRing takes.
static bool PickMove(Mesh* mesh, std::size_t qi, std::size_t step, HalfEdge** q, HalfEdge** p) {
  std::vector<HalfEdge*> halves;
  for (HalfEdge* e : EdgeList(mesh)) {
    halves.push_back(e);
    halves.push_back(e->twin);
  }
  *q = halves[qi];
  *p = *q;
  for (std::size_t i = 0; i < step; ++i) *p = (*p)->originNext;
  return *p != *q && (*q)->originNext != *p && OriginRing(*q).size() > step;
}

// Builds two copies of a mesh with `build`, makes the move PickMove names
// with MoveInOriginRing in one and with the two splices it stands for in the
// other, and requires both to read the same. observe(moved, q, beforeMove)
// sees the moved copy just before the move and just after it.
template <typename Build, typename Observe>
void CheckMoveReadsAsSplices(MemoryHooks* hooks, const Build& build, std::size_t qi, std::size_t step,
                             const Observe& observe) {
  Mesh* moved = CreateMesh(hooks);
  Mesh* spliced = CreateMesh(hooks);
  ASSERT_TRUE(moved && spliced);
  build(moved);
  build(spliced);
  HalfEdge *q1, *p1, *q2, *p2;
  if (PickMove(moved, qi, step, &q1, &p1) && PickMove(spliced, qi, step, &q2, &p2)) {
    observe(moved, q1, true);
    ASSERT_EQ(MoveInOriginRing(moved, q1, p1), 1);
    observe(moved, q1, false);
    ASSERT_EQ(Splice(spliced, OriginPrev(q2), q2), 1);
    ASSERT_EQ(Splice(spliced, OriginPrev(p2), q2), 1);
    EXPECT_MESH_OK(moved);
    EXPECT_TRUE(MeshReading::Of(moved) == MeshReading::Of(spliced)) << "half-edge " << qi << ", step " << step;
  }
  DestroyMesh(hooks, moved);
  DestroyMesh(hooks, spliced);
}

// MoveInOriginRing against the two splices it stands for, on random meshes
// (trees, loops and tangles of random joins and cuts) and every move of a
// half-edge within a vertex's ring: the adjacent swaps it shortcuts (face
// rings that stay one or become three) and the moves it hands to the splices.
// Some meshes have three edges split into long chains, so that the swaps also
// re-point segments longer than a walk keeps track of.
TEST(MoveInOriginRing, ReadsAsTheTwoSplices) {
  int keptOneRing = 0;     // shortcuts whose face stays one ring
  int madeThreeRings = 0;  // shortcuts whose face becomes three
  int longRings = 0;       // shortcuts on a face ring along two chains
  // Chains of 600 pieces: a face ring along one passes 600 half-edges or
  // more, longer than a walk's log (512).
  constexpr int ChainPieces = 600;
  struct Sweep {
    uint64_t lastSeed;
    int chain;
  };
  for (const Sweep sweep : {Sweep{60, 0}, Sweep{2, ChainPieces}})
  for (uint64_t seed = 1; seed <= sweep.lastSeed; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", chain " << sweep.chain);
    // Builds the same random mesh each time it is called with the same seed.
    auto build = [seed, sweep](Mesh* mesh) {
      uint64_t state = seed * 0x9E3779B97F4A7C15ull;
      auto next = [&state](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
      };
      std::vector<HalfEdge*> halves;
      auto add = [&halves](HalfEdge* e) {
        halves.push_back(e);
        halves.push_back(e->twin);
      };
      add(MakeEdge(mesh));
      const int steps = 4 + next(20);
      for (int i = 0; i < steps; ++i) {
        HalfEdge* a = halves[next(static_cast<int>(halves.size()))];
        HalfEdge* b = halves[next(static_cast<int>(halves.size()))];
        switch (next(4)) {
          case 0: add(AppendEdge(mesh, a)); break;
          case 1: add(ConnectEdges(mesh, a, b)); break;
          case 2: add(SplitEdge(mesh, a)); break;
          default: Splice(mesh, a, b);
        }
      }
      for (int c = 0; c < 3 && sweep.chain > 0; ++c) {
        HalfEdge* piece = halves[next(static_cast<int>(halves.size()))];
        for (int i = 1; i < sweep.chain; ++i) piece = SplitEdge(mesh, piece);
      }
      int k = 0;
      for (MeshFace* f : FaceList(mesh)) f->inside = static_cast<uint8_t>(k++ % 3 == 0);
    };
    testing::HookCounters counters;
    MemoryHooks hooks = testing::CountingHooks(counters);
    Mesh* probe = CreateMesh(&hooks);
    ASSERT_NE(probe, nullptr);
    build(probe);
    EXPECT_MESH_OK(probe);
    std::vector<std::size_t> ringSizes;  // of each half-edge's origin, in PickMove's order
    for (HalfEdge* e : EdgeList(probe)) {
      ringSizes.push_back(OriginRing(e).size());
      ringSizes.push_back(OriginRing(e->twin).size());
    }
    const std::size_t halfCount = ringSizes.size();
    DestroyMesh(&hooks, probe);
    // Every (q, p) with p in q's ring, p not q nor q's successor.
    for (std::size_t qi = 0; qi < halfCount; ++qi) {
      for (std::size_t step = 2; step < 6 && step < ringSizes[qi]; ++step) {
        bool swap = false;
        std::size_t faces = 0;
        CheckMoveReadsAsSplices(&hooks, build, qi, step, [&](Mesh* moved, HalfEdge* q, bool beforeMove) {
          if (beforeMove) {
            swap = step == 2 && q->leftFace == OriginPrev(q)->leftFace && q->leftFace == q->originNext->leftFace;
            faces = FaceList(moved).size();
            if (swap && q->leftFace->ringLength > 2 * ChainPieces) ++longRings;
          } else if (swap) {
            (FaceList(moved).size() == faces ? keptOneRing : madeThreeRings) += 1;
          }
        });
      }
    }
    EXPECT_EQ(counters.Outstanding(), 0);
  }
  EXPECT_GT(keptOneRing, 20) << "the shortcut is exercised";
  EXPECT_GT(madeThreeRings, 20) << "the shortcut is exercised";
  EXPECT_GT(longRings, 0) << "the shortcut is exercised on long rings";
}

// MoveInOriginRing against the two splices on the smallest rings it walks:
// two loop edges at one vertex, their halves in each order the joining
// splice gives and in the orders one swap of neighbours then gives (the two
// loops' halves taking turns around the vertex among them), with or without
// a dangling edge from the vertex. Segments of one half-edge, which start
// and end at once, lie next to one another there.
TEST(MoveInOriginRing, LoopsAtOneVertexReadAsTheTwoSplices) {
  int swaps = 0;  // moves of q past its successor alone
  for (int join = 0; join < 4; ++join) {
    for (int dangling = 0; dangling < 2; ++dangling) {
      for (int before = -1; before < 5; ++before) {
      SCOPED_TRACE(::testing::Message() << "join " << join << ", dangling " << dangling << ", before " << before);
      // before >= 0: the ring's half-edge at that place (from e1) first
      // trades places with its successor, by the two splices.
      auto build = [join, dangling, before](Mesh* mesh) {
        HalfEdge* e1 = MakeEdge(mesh);
        HalfEdge* e2 = MakeEdge(mesh);
        Splice(mesh, e1, e1->twin);
        Splice(mesh, e2, e2->twin);
        if (dangling) AppendEdge(mesh, e1->twin);
        Splice(mesh, join & 1 ? e1->twin : e1, join & 2 ? e2->twin : e2);
        if (before >= 0 && static_cast<std::size_t>(before) < OriginRing(e1).size()) {
          HalfEdge* h = e1;
          for (int i = 0; i < before; ++i) h = h->originNext;
          HalfEdge* p = h->originNext->originNext;
          if (p != h) {
            Splice(mesh, OriginPrev(h), h);
            Splice(mesh, OriginPrev(p), h);
          }
        }
      };
      testing::HookCounters counters;
      MemoryHooks hooks = testing::CountingHooks(counters);
      Mesh* probe = CreateMesh(&hooks);
      ASSERT_NE(probe, nullptr);
      build(probe);
      EXPECT_MESH_OK(probe);
      const std::size_t halfCount = 2 * EdgeList(probe).size();
      DestroyMesh(&hooks, probe);
      for (std::size_t qi = 0; qi < halfCount; ++qi) {
        for (std::size_t step = 2; step < 6; ++step) {
          CheckMoveReadsAsSplices(&hooks, build, qi, step, [&](Mesh*, HalfEdge*, bool beforeMove) {
            if (beforeMove && step == 2) ++swaps;
          });
        }
      }
      EXPECT_EQ(counters.Outstanding(), 0);
      }
    }
  }
  EXPECT_GT(swaps, 0);
}

// CutOffTriangle against ConnectEdges on loops of 1 to 12 points cut again
// and again at random corners: triangles cut from larger faces (its
// shortcut) and every other case (handed to ConnectEdges) read the same.
TEST(CutOffTriangle, ReadsAsConnectEdges) {
  int shortcuts = 0;
  for (int points = 1; points <= 12; ++points) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(::testing::Message() << points << " points, seed " << seed);
      testing::HookCounters counters;
      MemoryHooks hooks = testing::CountingHooks(counters);
      Mesh* cut = CreateMesh(&hooks);
      Mesh* connected = CreateMesh(&hooks);
      ASSERT_TRUE(cut && connected);
      for (Mesh* mesh : {cut, connected}) {
        HalfEdge* e = MakeEdge(mesh);
        ASSERT_EQ(Splice(mesh, e, e->twin), 1);
        for (int i = 1; i < points; ++i) e = SplitEdge(mesh, e);
        int k = 0;
        for (MeshFace* f : FaceList(mesh)) f->inside = static_cast<uint8_t>(k++ % 2);
      }
      uint64_t state = seed * 0x9E3779B97F4A7C15ull;
      for (int step = 0; step < 12; ++step) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t halves = 2 * EdgeList(cut).size();
        const std::size_t pick = static_cast<std::size_t>(state >> 33) % halves;
        auto half = [pick](Mesh* mesh) {
          HalfEdge* e = EdgeList(mesh)[pick / 2];
          return pick % 2 == 0 ? e : e->twin;
        };
        HalfEdge* b1 = half(cut);
        HalfEdge* b2 = half(connected);
        if (b1->leftFace->ringLength >= 4) ++shortcuts;
        ASSERT_NE(CutOffTriangle(cut, b1->leftNext, b1), nullptr);
        ASSERT_NE(ConnectEdges(connected, b2->leftNext, b2), nullptr);
        EXPECT_MESH_OK(cut);
        EXPECT_TRUE(MeshReading::Of(cut) == MeshReading::Of(connected)) << "step " << step;
      }
      DestroyMesh(&hooks, cut);
      DestroyMesh(&hooks, connected);
      EXPECT_EQ(counters.Outstanding(), 0);
    }
  }
  EXPECT_GT(shortcuts, 100) << "the shortcut is exercised";
}

}  // namespace
}  // namespace orvanel
