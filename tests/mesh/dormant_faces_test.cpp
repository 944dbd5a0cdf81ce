// Dormant half-edges: a mesh whose long face walks may leave half-edges
// dormant must read, after EndLazyFaces, exactly as the same mesh with every
// leftFace kept, and while dormancy lasts every half-edge at a touched vertex
// must name the same face (by place in the face list) as in the plain mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/mesh_operations.h"
#include "mesh_walk.h"
#include "support/mesh_check.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

// splitmix64: a fixed stream of choices.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

// One mesh of the pair, with its half-edges by the index both meshes share.
struct Side {
  testing::HookCounters counters;
  MemoryHooks hooks{};
  Mesh* mesh = nullptr;
  std::vector<HalfEdge*> halves;  // by shared index; null once deleted

  void Create() {
    hooks = testing::CountingHooks(counters);
    mesh = CreateMesh(&hooks);
    ASSERT_NE(mesh, nullptr);
  }
  void Add(HalfEdge* e) {
    halves.push_back(e);
    halves.push_back(e->twin);
  }
  int IndexOf(const HalfEdge* h) const {
    for (std::size_t i = 0; i < halves.size(); ++i) {
      if (halves[i] == h) return static_cast<int>(i);
    }
    return -1;
  }
  std::map<const MeshFace*, int> FacePlaces() const {
    std::map<const MeshFace*, int> out;
    int k = 0;
    for (const MeshFace* f : meshtest::FaceList(mesh)) out[f] = k++;
    return out;
  }
  // The face list as rings of shared indices, each from its anyEdge, with
  // the inside flags; and the vertex list as origin rings.
  std::vector<std::vector<int>> Picture() const {
    std::vector<std::vector<int>> out;
    for (MeshFace* f : meshtest::FaceList(mesh)) {
      std::vector<int> ring{f->inside, static_cast<int>(f->ringLength)};
      for (HalfEdge* h : meshtest::FaceRing(f->anyEdge)) ring.push_back(IndexOf(h));
      out.push_back(ring);
    }
    for (MeshVertex* v : meshtest::VertexList(mesh)) {
      std::vector<int> ring{-1};
      for (HalfEdge* h : meshtest::OriginRing(v->anyEdge)) ring.push_back(IndexOf(h));
      out.push_back(ring);
    }
    return out;
  }
};

// Builds `copies` loops of `points` vertices each, the same in both meshes,
// and returns for each vertex of the plain mesh its place along its loop.
std::map<const MeshVertex*, int> BuildLoops(Side& lazy, Side& plain, int copies, int points) {
  std::map<const MeshVertex*, int> place;
  for (Side* side : {&lazy, &plain}) {
    for (int c = 0; c < copies; ++c) {
      HalfEdge* e = MakeEdge(side->mesh);
      side->Add(e);
      Splice(side->mesh, e, e->twin);
      for (int i = 1; i < points; ++i) {
        HalfEdge* m = SplitEdge(side->mesh, e);
        side->Add(m);
        if (side == &plain) place[m->origin] = i;
        e = m;
      }
      if (side == &plain) place[e->twin->origin] = 0;
    }
  }
  return place;
}

TEST(DormantFaces, MeshReadsAsWithEveryFaceKept) {
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    Side lazy, plain;
    lazy.Create();
    plain.Create();
    // Loops long enough that joins and cuts walk far past the point where
    // walks start to leave half-edges dormant.
    const int copies = 6, points = 300;
    const std::map<const MeshVertex*, int> place = BuildLoops(lazy, plain, copies, points);
    ASSERT_EQ(lazy.halves.size(), plain.halves.size());
    BeginLazyFaces(lazy.mesh, 0);  // no budget: the first long walk sets lazyFaces
    // Seed 4 lets the walks be judged window by window, as the sweep does
    // (they soon stop, and StopLazyFaces wakes everything between two
    // events); the others keep lazy faces to the end. Its windows are one
    // long walk each, so that the first walks, over rings with no runs yet,
    // are judged before joins left as aliases have saved their walks.
    const bool judged = seed == 4;
    lazy.mesh->lazyWindow = judged ? 64 : INT64_MAX;
    Rng rng{seed};
    bool wentDormant = false;
    bool aliased = false;  // long joins and cuts left face aliases
    bool stopped = false;
    // A front that moves along the loops, as the sweep's does: operations
    // work at vertices behind it, the rest of each loop stays untouched.
    for (int front = 2; front < points; front += 2) {
      std::vector<int> near;
      for (std::size_t i = 0; i < plain.halves.size(); ++i) {
        HalfEdge* h = plain.halves[i];
        if (h == nullptr) continue;
        const auto it = place.find(h->origin);
        if (it == place.end() || it->second < front) near.push_back(static_cast<int>(i));
      }
      for (int step = 0; step < 3 && near.size() >= 2; ++step) {
        const int a = near[rng.Below(static_cast<int>(near.size()))];
        const int b = near[rng.Below(static_cast<int>(near.size()))];
        if (a == b) continue;
        const int op = rng.Below(12);
        if (op >= 10) {
          // q moves within its origin ring to stand before p, two or more
          // places on (the plain mesh takes the one-step swap where it can).
          std::vector<int> ring;
          for (HalfEdge* h : meshtest::OriginRing(plain.halves[a])) ring.push_back(plain.IndexOf(h));
          if (ring.size() < 3) continue;
          const int p = ring[2 + rng.Below(static_cast<int>(ring.size()) - 2)];
          if (p == a) continue;
          ASSERT_EQ(MoveInOriginRing(lazy.mesh, lazy.halves[a], lazy.halves[p]), 1);
          ASSERT_EQ(MoveInOriginRing(plain.mesh, plain.halves[a], plain.halves[p]), 1);
        } else if (op < 5) {
          ASSERT_EQ(Splice(lazy.mesh, lazy.halves[a], lazy.halves[b]), 1);
          ASSERT_EQ(Splice(plain.mesh, plain.halves[a], plain.halves[b]), 1);
        } else if (op == 8) {
          // A new vertex on a's edge, as at a crossing.
          HalfEdge* n = SplitEdge(lazy.mesh, lazy.halves[a]);
          HalfEdge* m = SplitEdge(plain.mesh, plain.halves[a]);
          ASSERT_TRUE(n != nullptr && m != nullptr);
          lazy.Add(n);
          plain.Add(m);
        } else if (op < 8) {
          // (A cut the lazy mesh may put off; see SettleFaces below.)
          HalfEdge* n = ConnectTemporaryEdge(lazy.mesh, lazy.halves[a], lazy.halves[b]);
          HalfEdge* m = ConnectEdges(plain.mesh, plain.halves[a], plain.halves[b]);
          ASSERT_TRUE(n != nullptr && m != nullptr);
          lazy.Add(n);
          plain.Add(m);
        } else {
          const int pair = a & ~1;
          ASSERT_EQ(DeleteEdge(lazy.mesh, lazy.halves[pair]), 1);
          ASSERT_EQ(DeleteEdge(plain.mesh, plain.halves[pair]), 1);
          for (Side* side : {&lazy, &plain}) side->halves[pair] = side->halves[pair + 1] = nullptr;
          near.erase(std::remove_if(near.begin(), near.end(), [pair](int i) { return (i & ~1) == pair; }), near.end());
        }
      }
      // An event reached by the front, touched as the sweep touches it.
      wentDormant = wentDormant || lazy.mesh->hasDormant;
      aliased = aliased || lazy.mesh->faceAliases != nullptr;
      if (lazy.mesh->stopLazy) {
        StopLazyFaces(lazy.mesh);
        EXPECT_FALSE(lazy.mesh->hasDormant);
        EXPECT_EQ(lazy.mesh->faceAliases, nullptr);
        EXPECT_MESH_OK(lazy.mesh);
        stopped = true;
        // The sweep goes on making vertices (each adds to the budget).
        if (!near.empty()) {
          const int a = near[rng.Below(static_cast<int>(near.size()))];
          HalfEdge* n = SplitEdge(lazy.mesh, lazy.halves[a]);
          HalfEdge* m = SplitEdge(plain.mesh, plain.halves[a]);
          ASSERT_TRUE(n != nullptr && m != nullptr);
          lazy.Add(n);
          plain.Add(m);
        }
      }
      if (!near.empty()) {
        const int t = near[rng.Below(static_cast<int>(near.size()))];
        TouchVertex(lazy.mesh, lazy.halves[t]->origin);
      }
      wentDormant = wentDormant || lazy.mesh->hasDormant;
      // Every half-edge at a touched vertex names the face the plain mesh has
      // at the same place in the face list (once a cut put off is settled, as
      // the sweep's readers settle it).
      SettleFaces(lazy.mesh);
      const auto lazyPlaces = lazy.FacePlaces();
      const auto plainPlaces = plain.FacePlaces();
      for (std::size_t i = 0; i < lazy.halves.size(); ++i) {
        HalfEdge* h = lazy.halves[i];
        if (h == nullptr || h->origin->touchStamp != lazy.mesh->touchStamp) continue;
        MeshFace* const f = LeftFaceOf(lazy.mesh, h);
        ASSERT_EQ(lazyPlaces.count(f), 1u) << "half-edge " << i;
        ASSERT_EQ(lazyPlaces.at(f), plainPlaces.at(plain.halves[i]->leftFace)) << "half-edge " << i;
      }
    }
    EXPECT_TRUE(wentDormant);
    EXPECT_TRUE(aliased);
    if (judged) {
      EXPECT_TRUE(stopped) << "the windows should have stopped lazy faces";
      EXPECT_FALSE(lazy.mesh->lazyFaces);
    }
    EndLazyFaces(lazy.mesh);
    EXPECT_EQ(lazy.mesh->faceAliases, nullptr);
    EXPECT_MESH_OK(lazy.mesh);
    EXPECT_MESH_OK(plain.mesh);
    EXPECT_EQ(lazy.Picture(), plain.Picture());
    for (std::size_t i = 0; i < lazy.halves.size(); ++i) {
      if (lazy.halves[i] != nullptr) {
        EXPECT_EQ(lazy.halves[i]->flipMark, 0) << "half-edge " << i;
      }
    }
    DestroyMesh(&lazy.hooks, lazy.mesh);
    DestroyMesh(&plain.hooks, plain.mesh);
    EXPECT_EQ(lazy.counters.Outstanding(), 0);
  }
}

// A face cut during the sweep puts its walk off; a short face joined into
// one side and then the cut edge's deletion (the sweep's temporary edge to a
// far corner, removed at the next hole) rejoin the rings with no walk. Each
// way the steps can go must leave the mesh as the same steps with every
// face kept at once: the face list (anyEdge, inside flag, ring length), and
// every half-edge's face by its place in the list.
TEST(DormantFaces, CutPutOffReadsAsCutAtOnce) {
  enum Last { DeleteCut, DeleteTwin, SettleBySplit };
  for (int joinSide : {0, 1}) {         // the short face joins the cut's new half's side, or its twin's
    for (bool shortFirst : {false, true}) {  // the short face as ConnectEdges' a (it survives) or b
      for (Last last : {DeleteCut, DeleteTwin, SettleBySplit}) {
        SCOPED_TRACE(::testing::Message() << joinSide << shortFirst << last);
        Side lazy, plain;
        lazy.Create();
        plain.Create();
        // The big face, long enough that its cut is put off: halves 0 to 599.
        BuildLoops(lazy, plain, 1, 300);
        BuildLoops(lazy, plain, 1, 4);  // a hole: halves 600 to 607
        BeginLazyFaces(lazy.mesh, 1000);  // budget enough that no walk is lazy
        for (Side* side : {&lazy, &plain}) side->halves[601]->leftFace->inside = 1;
        ASSERT_NE(lazy.halves[600]->leftFace, lazy.halves[601]->leftFace);
        ASSERT_EQ(plain.halves[0]->leftFace, plain.halves[300]->leftFace);
        for (Side* side : {&lazy, &plain}) {
          HalfEdge* n = side == &lazy ? ConnectTemporaryEdge(side->mesh, side->halves[0], side->halves[300])
                                      : ConnectEdges(side->mesh, side->halves[0], side->halves[300]);
          ASSERT_NE(n, nullptr);
          side->Add(n);  // 608 and 609
        }
        ASSERT_NE(lazy.mesh->pendingCutFace, nullptr) << "the cut should be put off";
        // The side's half-edge next to the cut edge, found in the plain mesh.
        HalfEdge* c = plain.halves[608 + joinSide];
        const int after = plain.IndexOf(c->leftNext);
        const int before = plain.IndexOf(LeftPrev(c));
        for (Side* side : {&lazy, &plain}) {
          HalfEdge* hole = side->halves[601];
          HalfEdge* n = shortFirst ? ConnectEdges(side->mesh, hole, side->halves[after])
                                   : ConnectEdges(side->mesh, side->halves[before], hole);
          ASSERT_NE(n, nullptr);
          side->Add(n);
        }
        ASSERT_NE(lazy.mesh->pendingCutFace, nullptr) << "the join should keep the cut put off";
        for (Side* side : {&lazy, &plain}) {
          if (last == SettleBySplit) {
            ASSERT_NE(SplitEdge(side->mesh, side->halves[608]), nullptr);
          } else {
            ASSERT_EQ(DeleteEdge(side->mesh, side->halves[last == DeleteCut ? 608 : 609]), 1);
            side->halves[608] = side->halves[609] = nullptr;
          }
        }
        EXPECT_EQ(lazy.mesh->pendingCutFace, nullptr);
        EXPECT_EQ(lazy.Picture(), plain.Picture());
        const auto lazyPlaces = lazy.FacePlaces();
        const auto plainPlaces = plain.FacePlaces();
        for (std::size_t i = 0; i < lazy.halves.size(); ++i) {
          if (lazy.halves[i] == nullptr) continue;
          ASSERT_EQ(lazyPlaces.count(lazy.halves[i]->leftFace), 1u) << "half-edge " << i;
          EXPECT_EQ(lazyPlaces.at(lazy.halves[i]->leftFace), plainPlaces.at(plain.halves[i]->leftFace)) << "half-edge " << i;
        }
        EndLazyFaces(lazy.mesh);
        EXPECT_MESH_OK(lazy.mesh);
        EXPECT_EQ(lazy.Picture(), plain.Picture());
        DestroyMesh(&lazy.hooks, lazy.mesh);
        DestroyMesh(&plain.hooks, plain.mesh);
        EXPECT_EQ(lazy.counters.Outstanding(), 0);
      }
    }
  }
}

}  // namespace
}  // namespace orvanel
