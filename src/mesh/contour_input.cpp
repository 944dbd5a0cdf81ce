#include "mesh/contour_input.h"

#include <cstring>

#include "mesh/mesh_operations.h"

namespace orvanel {
namespace {

// The mesh may be inconsistent after a failed operation; it may only be
// destroyed, so it goes at once and no later call can touch it.
void AbandonContourInput(Tesselator* tess) {
  DestroyMesh(&tess->memoryHooks, tess->mesh);
  tess->mesh = nullptr;
  tess->allocationFailed = 1;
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
  Mesh* mesh = tess->mesh;
  HalfEdge* e = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (i == 0) {
      // A loop at one vertex with a different face on each side.
      e = MakeEdge(mesh);
      if (e == nullptr) {
        AbandonContourInput(tess);
        return;
      }
      if (!Splice(mesh, e, e->twin)) {
        AbandonContourInput(tess);
        return;
      }
    } else {
      // e now ends at a new vertex; the new half-edge returns to P0.
      if (SplitEdge(mesh, e) == nullptr) {
        AbandonContourInput(tess);
        return;
      }
      e = e->leftNext;
    }
    // Copy bit for bit: the input may hold any float pattern.
    std::memcpy(&e->origin->position[0], &points[2 * static_cast<int64_t>(i)], sizeof(float));
    std::memcpy(&e->origin->position[1], &points[2 * static_cast<int64_t>(i) + 1], sizeof(float));
    e->origin->position[2] = 0.0f;
    // The first point the pass will refuse, noted as it arrives so that the
    // failure message can name it (the pass itself tests every coordinate).
    if (tess->badContour < 0 &&
        (!CoordinateIsUsable(e->origin->position[0]) || !CoordinateIsUsable(e->origin->position[1]))) {
      tess->badContour = contour;
      tess->badPoint = i;
    }
    e->winding = 1;
    e->twin->winding = -1;
  }
}

}  // namespace orvanel
