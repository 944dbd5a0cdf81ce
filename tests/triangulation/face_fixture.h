// Hand-built faces for the triangulation tests: a tessellator with counting
// hooks whose mesh holds contours entered through InsertContour, with the
// sweep coordinates set straight from the input (u = x, v = y) instead of
// running the projection and the sweep. The face on the left of each
// contour's forward half-edges is marked inside.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/tesselator.h"
#include "mesh/contour_input.h"
#include "mesh/mesh.h"
#include "support/mesh_check.h"
#include "support/test_hooks.h"

namespace orvanel::testing {

using Uv = std::pair<float, float>;

// Corners of a face along leftNext, starting at its anyEdge.
inline std::vector<Uv> FaceRing(const MeshFace* face) {
  std::vector<Uv> ring;
  const HalfEdge* e = face->anyEdge;
  do {
    ring.emplace_back(e->origin->u, e->origin->v);
    e = e->leftNext;
  } while (e != face->anyEdge && ring.size() < 1000);
  return ring;
}

// The same corners as a sorted list, for comparing faces as corner sets.
inline std::vector<Uv> FaceCorners(const MeshFace* face) {
  std::vector<Uv> corners = FaceRing(face);
  std::sort(corners.begin(), corners.end());
  return corners;
}

inline std::vector<Uv> Sorted(std::vector<Uv> corners) {
  std::sort(corners.begin(), corners.end());
  return corners;
}

// Twice the signed area of a face ring in double precision.
inline double TwiceArea(const std::vector<Uv>& ring) {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Uv& p = ring[i];
    const Uv& q = ring[(i + 1) % ring.size()];
    sum += static_cast<double>(p.first) * q.second - static_cast<double>(q.first) * p.second;
  }
  return sum;
}

inline std::vector<MeshFace*> InsideFaces(Mesh* mesh) {
  std::vector<MeshFace*> faces;
  for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = f->next) {
    if (f->inside) faces.push_back(f);
  }
  return faces;
}

class FaceFixture {
 public:
  FaceFixture() : FaceFixture(CountingHooks(counters_)) {}
  // With hooks of the caller's own, which then does its own leak check.
  explicit FaceFixture(const MemoryHooks& hooks) : ownHooks_(hooks.userData != &counters_) {
    tess_ = CreateTesselatorWithHooks(hooks);
    EXPECT_NE(tess_, nullptr);
  }
  ~FaceFixture() {
    DestroyTesselator(tess_);
    if (!ownHooks_) {
      EXPECT_EQ(counters_.Outstanding(), 0);
    }
  }
  FaceFixture(const FaceFixture&) = delete;
  FaceFixture& operator=(const FaceFixture&) = delete;

  // Adds a contour, gives its vertices u = x, v = y, and returns the face on
  // the left of its forward half-edges, marked inside.
  MeshFace* AddInsideFace(const std::vector<Uv>& points) {
    std::vector<float> xy;
    for (const Uv& p : points) {
      xy.push_back(p.first);
      xy.push_back(p.second);
    }
    InsertContour(tess_, xy.data(), static_cast<int32_t>(points.size()));
    Mesh* m = mesh();
    for (MeshVertex* v = m->vertexHead.next; v != &m->vertexHead; v = v->next) {
      v->u = v->position[0];
      v->v = v->position[1];
    }
    // The newest contour's faces are the last two of the face list; the
    // forward half-edges (winding +1) have the left one on their left.
    MeshFace* left = m->faceHead.prev;
    const HalfEdge* e = left->anyEdge;
    EXPECT_EQ(e->winding, 1);
    left->inside = 1;
    return left;
  }

  Mesh* mesh() const { return tess_->mesh; }
  Tesselator* tess() const { return tess_; }
  HookCounters& counters() { return counters_; }

  MeshCheckResult Check() const { return CheckMesh(mesh()); }

 private:
  HookCounters counters_;
  bool ownHooks_ = false;
  Tesselator* tess_ = nullptr;
};

}  // namespace orvanel::testing
