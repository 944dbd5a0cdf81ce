#include "engine/tesselator.h"

#include "geometry/projection.h"
#include "sweep/sweep_region.h"
#include "sweep/sweep_driver.h"
#include "triangulation/delaunay.h"
#include "triangulation/monotone.h"
#include "triangulation/output.h"

namespace orvanel {
namespace {

// The arrays of the last pass are gone for the caller; their memory is kept
// for the next output when it fits.
void ReleaseOutput(Tesselator* tess) {
  MemoryHooks* hooks = &tess->memoryHooks;
  if (tess->outputVertices != nullptr) {
    KeepBlock(hooks, KeptOutputVertices, tess->outputVertices, static_cast<uint32_t>(tess->outputVertexCount) * 8u);
    tess->outputVertices = nullptr;
  }
  if (tess->outputElements != nullptr) {
    KeepBlock(hooks, KeptOutputElements, tess->outputElements, static_cast<uint32_t>(tess->outputElementCount) * 12u);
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
  if (!ProjectUsableContours(tess)) {
    AbandonPass(tess);
    return 0;
  }
  tess->sweepFillRule = SweepFillRule(tess);
  if (ComputeArrangement(tess) == 0) {
    JumpToRecovery(tess);
  }
  if (TriangulateInterior(tess->mesh) == 0) {
    JumpToRecovery(tess);
  }
  if (tess->flipToDelaunay != 0) {
    tess->lastFlipPass = DelaunayFlipPass(tess->mesh, &tess->memoryHooks, tess->runFlipCycles == 0);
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
  h.kept = &tess->kept;
  // Defaults: the mesh pools grow by a few kilobytes at a time; faces and
  // regions are fewer than edges and vertices, and dictionary nodes (48
  // bytes, with their runs' records) fewer still.
  if (h.edgeItemsPerBlock == 0) h.edgeItemsPerBlock = 512;
  if (h.vertexItemsPerBlock == 0) h.vertexItemsPerBlock = 512;
  if (h.faceItemsPerBlock == 0) h.faceItemsPerBlock = 256;
  if (h.dictItemsPerBlock == 0) h.dictItemsPerBlock = 256;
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
  ReleaseKeptMemory(&tess->memoryHooks);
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
  // Every region is back in its pool after a pass, whichever way it ended:
  // what a large sweep made the pool grow by goes back to the hooks.
  if (setjmp(tess->recoveryPoint) != 0) {
    AbandonPass(tess);
    TrimIdlePool(tess->sweepRegionPool, MaxIdleRegionPoolBytes);
    return 0;
  }
  const int32_t result = RunPass(tess);
  TrimIdlePool(tess->sweepRegionPool, MaxIdleRegionPoolBytes);
  return result;
}

}  // namespace orvanel
