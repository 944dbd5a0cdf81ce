// Walks over a mesh for the mesh tests: its three lists in order, rings,
// and the free items of a pool. Walks are bounded so that a broken link
// ends the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <vector>

#include "memory/item_pool.h"
#include "mesh/mesh.h"
#include "support/mesh_check.h"

namespace orvanel::meshtest {

// More records than any test builds.
constexpr std::size_t WalkBound = 100000;

inline std::vector<MeshVertex*> VertexList(Mesh* mesh) {
  std::vector<MeshVertex*> out;
  for (MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead && out.size() < WalkBound; v = v->next) {
    out.push_back(v);
  }
  return out;
}

inline std::vector<MeshFace*> FaceList(Mesh* mesh) {
  std::vector<MeshFace*> out;
  for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead && out.size() < WalkBound; f = f->next) {
    out.push_back(f);
  }
  return out;
}

// First halves of the edge pairs, in forward order.
inline std::vector<HalfEdge*> EdgeList(Mesh* mesh) {
  std::vector<HalfEdge*> out;
  for (HalfEdge* e = mesh->edgeHead.first.next; e != &mesh->edgeHead.first && out.size() < WalkBound; e = e->next) {
    out.push_back(e);
  }
  return out;
}

// The same list walked backwards through the second halves, reversed into
// forward order: it must equal EdgeList.
inline std::vector<HalfEdge*> EdgeListBackward(Mesh* mesh) {
  std::vector<HalfEdge*> out;
  for (HalfEdge* s = mesh->edgeHead.second.next; s != &mesh->edgeHead.second && out.size() < WalkBound; s = s->next) {
    out.insert(out.begin(), s->twin);
  }
  return out;
}

inline std::vector<HalfEdge*> FaceRing(HalfEdge* h) {
  std::vector<HalfEdge*> out;
  HalfEdge* e = h;
  do {
    out.push_back(e);
    e = e->leftNext;
  } while (e != h && out.size() < WalkBound);
  return out;
}

inline std::vector<HalfEdge*> OriginRing(HalfEdge* h) {
  std::vector<HalfEdge*> out;
  HalfEdge* e = h;
  do {
    out.push_back(e);
    e = e->originNext;
  } while (e != h && out.size() < WalkBound);
  return out;
}

inline std::set<void*> FreeItems(const ItemPool* pool) {
  std::set<void*> out;
  VisitFreeItems(pool, [&](void* item) {
    out.insert(item);
    return out.size() < WalkBound;
  });
  return out;
}

inline bool Contains(const std::set<void*>& outer, const std::set<void*>& inner) {
  for (void* item : inner) {
    if (outer.count(item) == 0) return false;
  }
  return true;
}

template <typename T>
std::ptrdiff_t IndexOf(const std::vector<T*>& list, const T* record) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == record) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// The lists and free items of a mesh at one moment, to show that an
// operation changed nothing (or exactly what it should).
struct MeshLists {
  std::vector<MeshVertex*> vertices;
  std::vector<MeshFace*> faces;
  std::vector<HalfEdge*> edges;
  std::set<void*> freeEdges, freeVertices, freeFaces;

  static MeshLists Of(Mesh* mesh) {
    return MeshLists{VertexList(mesh), FaceList(mesh), EdgeList(mesh),
                     FreeItems(mesh->edgePool), FreeItems(mesh->vertexPool), FreeItems(mesh->facePool)};
  }
};

// Every half-edge's links, to show that rings were restored.
struct RingLinks {
  HalfEdge* originNext;
  HalfEdge* leftNext;
  bool operator==(const RingLinks&) const = default;
};

inline std::vector<RingLinks> RingsOf(const std::vector<HalfEdge*>& halves) {
  std::vector<RingLinks> out;
  for (HalfEdge* h : halves) out.push_back(RingLinks{h->originNext, h->leftNext});
  return out;
}

}  // namespace orvanel::meshtest

// CheckMesh with the violated invariant in the failure message.
#define EXPECT_MESH_OK(mesh)                                   \
  do {                                                         \
    const ::orvanel::MeshCheckResult check_ = ::orvanel::CheckMesh(mesh); \
    EXPECT_TRUE(check_.ok) << check_.problem;                  \
  } while (0)
