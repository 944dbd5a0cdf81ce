#include "engine/tesselator.h"

#include "geometry/projection.h"
#include "sweep/sweep_region.h"
#include "sweep/sweep_driver.h"
#include "triangulation/delaunay.h"
#include "triangulation/monotone.h"
#include "triangulation/output.h"

namespace orvanel {
namespace {

bool InputIsUsable(const Mesh* mesh) {
  for (const MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next) {
    for (float c : v->position) {
      if (!CoordinateIsUsable(c)) {
        return false;
      }
    }
  }
  return true;
}

void ReleaseOutput(Tesselator* tess) {
  MemoryHooks& hooks = tess->memoryHooks;
  if (tess->outputVertices != nullptr) {
    hooks.release(hooks.userData, tess->outputVertices);
    tess->outputVertices = nullptr;
  }
  if (tess->outputElements != nullptr) {
    hooks.release(hooks.userData, tess->outputElements);
    tess->outputElements = nullptr;
  }
}

// What a pass that failed part-way leaves: nothing. The sweep state goes back
// to its owners and the mesh (possibly inconsistent) is destroyed, so that the
// next AddContour starts afresh and failed passes never accumulate memory.
void AbandonPass(Tesselator* tess) {
  ReleaseSweepState(tess);
  if (tess->mesh != nullptr) {
    DestroyMesh(&tess->memoryHooks, tess->mesh);
    tess->mesh = nullptr;
  }
}

int32_t RunPass(Tesselator* tess) {
  tess->lastFlipPass = FlipPassReport{};
  if (!InputIsUsable(tess->mesh)) {
    AbandonPass(tess);
    return 0;
  }
  ProjectContours(tess);
  tess->sweepFillRule = SweepFillRule(tess);
  if (ComputeArrangement(tess) == 0) {
    JumpToRecovery(tess);
  }
  if (TriangulateInterior(tess->mesh) == 0) {
    JumpToRecovery(tess);
  }
  if (tess->flipToDelaunay != 0) {
    tess->lastFlipPass = DelaunayFlipPass(tess->mesh, &tess->memoryHooks);
  }
  BuildOutput(tess, tess->mesh);
  DestroyMesh(&tess->memoryHooks, tess->mesh);
  tess->mesh = nullptr;
  return tess->allocationFailed == 0 ? 1 : 0;
}

}  // namespace

Tesselator* CreateTesselatorWithHooks(const MemoryHooks& hooks) {
  auto* tess = static_cast<Tesselator*>(DefaultMemoryHooks.allocate(DefaultMemoryHooks.userData, sizeof(Tesselator)));
  if (tess == nullptr) {
    return nullptr;
  }
  // Every field starts empty: no mesh, no arrays, counts, bounds and flags 0,
  // no sweep state.
  *tess = Tesselator{};
  tess->memoryHooks = hooks;
  MemoryHooks& h = tess->memoryHooks;
  // Defaults: the mesh pools grow by a few kilobytes at a time; faces and
  // regions are fewer than edges and vertices.
  if (h.edgeItemsPerBlock == 0) h.edgeItemsPerBlock = 512;
  if (h.vertexItemsPerBlock == 0) h.vertexItemsPerBlock = 512;
  if (h.faceItemsPerBlock == 0) h.faceItemsPerBlock = 256;
  if (h.dictItemsPerBlock == 0) h.dictItemsPerBlock = 512;
  if (h.regionItemsPerBlock == 0) h.regionItemsPerBlock = 256;
  ClampItemsPerBlock(h.regionItemsPerBlock);
  tess->sweepRegionPool = CreatePool("Regions", sizeof(SweepRegion), h.regionItemsPerBlock, &tess->memoryHooks);
  if (tess->sweepRegionPool == nullptr) {
    DefaultMemoryHooks.release(DefaultMemoryHooks.userData, tess);
    return nullptr;
  }
  return tess;
}

Tesselator* CreateTesselator() { return CreateTesselatorWithHooks(DefaultMemoryHooks); }

void DestroyTesselator(Tesselator* tess) {
  ResetForNewUser(tess);
  ReleaseOutput(tess);
  DestroyPool(tess->sweepRegionPool);
  DefaultMemoryHooks.release(DefaultMemoryHooks.userData, tess);
}

void ResetForNewUser(Tesselator* tess) {
  if (tess->mesh != nullptr) {
    DestroyMesh(&tess->memoryHooks, tess->mesh);
    tess->mesh = nullptr;
  }
  tess->allocationFailed = 0;
  tess->fillRule = FillOdd;
}

void JumpToRecovery(Tesselator* tess) { std::longjmp(tess->recoveryPoint, 1); }

int32_t TesselateContours(Tesselator* tess) {
  ReleaseOutput(tess);
  if (tess->mesh == nullptr) {
    return 0;
  }
  if (setjmp(tess->recoveryPoint) != 0) {
    AbandonPass(tess);
    return 0;
  }
  return RunPass(tess);
}

}  // namespace orvanel
