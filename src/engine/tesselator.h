// The tessellator: everything one handle needs, and the pass that turns its
// pending contours into output arrays.
#pragma once

#include <cmath>
#include <csetjmp>
#include <cstdint>

#include "memory/item_pool.h"
#include "memory/kept_memory.h"
#include "memory/memory_hooks.h"
#include "mesh/mesh.h"
#include "triangulation/delaunay.h"

namespace orvanel {

struct EdgeDictionary;
struct EventQueue;

// Which winding numbers are inside: the values of the exported
// ORVANEL_FILL_* constants. Winding numbers count counter-clockwise turns
// of the input contours (x to the right, y up) around a point.
enum FillRule : int32_t {
  FillOdd = 0,       // odd winding numbers (the default)
  FillNonzero = 1,   // every winding number but 0
  FillPositive = 2,  // winding numbers above 0
  FillNegative = 3,  // winding numbers below 0
};

struct Tesselator {
  Mesh* mesh;                // contours added since the last pass; null when none are pending
  int32_t allocationFailed;  // sticky: 1 once contour input or output assembly ran out of memory
  float uAxis[3];            // projection axis of u, written by every pass
  float vAxis[3];            // projection axis of v, written by every pass
  float boundsMin[2];        // smallest u and v of the last projection
  float boundsMax[2];        // largest u and v of the last projection
  int32_t flipToDelaunay;    // non-zero: every pass refines by edge flips
  // Non-zero: the flip pass runs every pop of a proven cycle instead of
  // jumping over it (the result is the same; tests compare the two).
  int32_t runFlipCycles;
  int32_t fillRule;          // a FillRule: what the following passes count as inside
  int32_t sweepFillRule;     // the running pass's rule on sweep windings (v may be mirrored)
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
  FlipPassReport lastFlipPass; // what the last pass's refinement did; all zero when it did not run
  // For tests: when nonzero, every region search of the sweep is checked
  // against the walk from the bottom, and every run summary it relies on
  // against the regions it covers (sweep/region_search.h); each mismatch adds
  // 1 to searchAuditFailures. 0 in every tessellator the library hands out.
  int32_t auditSearches;
  int32_t searchAuditFailures;
  // Set at the start of every pass; a failure deep inside it returns here by
  // longjmp (no exception: throwing needs the C++ runtime's per-thread
  // state, which a new thread may be unable to allocate). The frames it
  // skips hold no resources of their own.
  std::jmp_buf recoveryPoint;

  // Notes on the pending contours, for the failure message of a Tesselate:
  // contour input writes them as it copies the points, the pass never reads
  // them. They start afresh with the first contour that makes a mesh.
  int32_t pendingContours;  // AddContour calls since the mesh was made
  int32_t badContour;       // first of them with a coordinate the pass refuses, or -1
  int32_t badPoint;         // the first such point in it, or -1
  // A message naming that place; GetLastTesselatorError may point here.
  // 96 bytes: the longest (two 11-character numbers) is 89 characters.
  char failureText[96];
};

// Whether a pass takes this input coordinate: finite and at most 2^60 in
// magnitude (beyond it the sweep's side products and sentinel margins can
// overflow to infinity). A pass with any other value fails up front.
// One comparison covers all three: a NaN compares false and an infinity
// exceeds 2^60.
inline bool CoordinateIsUsable(float c) {
  constexpr float MaxCoordinateMagnitude = 1152921504606846976.0f;  // 2^60
  return std::fabs(c) <= MaxCoordinateMagnitude;
}

// A new tessellator with default settings (flipToDelaunay 0), allocated
// through DefaultMemoryHooks; null when memory is exhausted.
Tesselator* CreateTesselator();

// Same, with the given hooks in place of the defaults (for tests and hosts
// that supply their own allocator). The record itself still comes from
// DefaultMemoryHooks.
Tesselator* CreateTesselatorWithHooks(const MemoryHooks& hooks);

// Releases everything the tessellator holds (pending mesh, output arrays,
// region pool, kept memory) and the record itself. The registry destroys its
// tessellators only when the library is unloaded; tests and tools that make
// their own destroy them with this.
void DestroyTesselator(Tesselator* tess);

// One pass over the pending contours: 1 when it produced output and no
// allocation failure is recorded, else 0.
int32_t TesselateContours(Tesselator* tess);

// Drops the pending mesh and the sticky failure and sets the fill rule back
// to odd, so that the tessellator can serve a new user as a new one would;
// the output arrays and counts of the last pass stay.
void ResetForNewUser(Tesselator* tess);

// Leaves the running pass for its recovery point. Never returns.
[[noreturn]] void JumpToRecovery(Tesselator* tess);

}  // namespace orvanel
