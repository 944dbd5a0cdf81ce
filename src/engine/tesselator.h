// The tessellator: everything one handle needs, and the pass that turns its
// pending contours into output arrays.
#pragma once

#include <cstdint>

#include "memory/item_pool.h"
#include "memory/kept_memory.h"
#include "memory/memory_hooks.h"
#include "mesh/mesh.h"

namespace orvanel {

struct EdgeDictionary;
struct EventQueue;

struct Tesselator {
  Mesh* mesh;                // contours added since the last pass; null when none are pending
  int32_t allocationFailed;  // sticky: 1 once contour input or output assembly ran out of memory
  float uAxis[3];            // projection axis of u, written by every pass
  float vAxis[3];            // projection axis of v, written by every pass
  float boundsMin[2];        // smallest u and v of the last projection
  float boundsMax[2];        // largest u and v of the last projection
  int32_t flipToDelaunay;    // non-zero: every pass refines by edge flips
  EdgeDictionary* dictionary;  // the running sweep's dictionary; null outside a sweep
  EventQueue* eventQueue;      // the running sweep's queue; null outside a sweep
  MeshVertex* currentEvent;    // the vertex being processed; valid only while the sweep runs
  ItemPool* sweepRegionPool;   // "Regions": lives as long as the tessellator; never null
  float* outputVertices;       // 2 floats per output vertex; null before a pass or after a failure
  int32_t outputVertexCount;   // number of output vertices
  int32_t* outputElements;     // 3 indices per triangle; null like outputVertices
  int32_t outputElementCount;  // number of triangles
  MemoryHooks memoryHooks;     // the tessellator's own hooks and (clamped) pool sizes; kept points at `kept`
  // Pools, records and arrays kept from one pass for the next (at most
  // MaxKeptBytes), released by DestroyTesselator.
  KeptMemory kept;
};

// A new tessellator with default settings (flipToDelaunay 0), allocated
// through DefaultMemoryHooks; null when memory is exhausted.
Tesselator* CreateTesselator();

// Same, with the given hooks in place of the defaults (for tests and hosts
// that supply their own allocator). The record itself still comes from
// DefaultMemoryHooks.
Tesselator* CreateTesselatorWithHooks(const MemoryHooks& hooks);

// Releases the region pool and the record. Tessellators of the registry are
// never destroyed; this serves tests and tools that make their own.
void DestroyTesselator(Tesselator* tess);

// One pass over the pending contours: 1 when it produced output and no
// allocation failure is recorded, else 0.
int32_t TesselateContours(Tesselator* tess);

// Drops the pending mesh and the sticky failure, so that the tessellator can
// serve a new user; the output arrays and counts of the last pass stay.
void ResetForNewUser(Tesselator* tess);

// Leaves the running pass for its recovery point. Never returns.
[[noreturn]] void JumpToRecovery(Tesselator* tess);

}  // namespace orvanel
