#include "sweep/sweep_driver.h"

#include <cmath>
#include <limits>

#include "geometry/predicates.h"
#include "mesh/mesh_operations.h"
#include "sweep/edge_dictionary.h"
#include "sweep/event_queue.h"
#include "sweep/sweep_region.h"

namespace orvanel {
namespace {

// Room for crossing vertices added during the sweep, before the heap grows.
constexpr int32_t MinSpareQueueSlots = 8;

// Keeps the sentinels strictly outside the bounds even when every vertex
// shares one u (or one v).
constexpr float SentinelMargin = 0.01f;

void PlaceSentinel(Tesselator* tess, float uLeft, float uRight, float v) {
  auto* region = Need(tess, static_cast<SweepRegion*>(PoolAlloc(tess->sweepRegionPool)));
  HalfEdge* e = MakeEdge(tess->mesh);
  if (e == nullptr) {
    PoolFree(tess->sweepRegionPool, region);
    JumpToRecovery(tess);
  }
  //   destination (uLeft, v) <--------- e --------- origin (uRight, v)
  e->origin->u = uRight;
  e->origin->v = v;
  Destination(e)->u = uLeft;
  Destination(e)->v = v;
  tess->currentEvent = Destination(e);
  region->upperEdge = e;
  region->windingNumber = 0;
  region->inside = 0;
  region->dirty = 0;
  region->fixableUpperEdge = 0;
  region->dictionaryNode = DictionaryInsert(tess->dictionary, region);
  if (region->dictionaryNode == nullptr) {
    PoolFree(tess->sweepRegionPool, region);
    JumpToRecovery(tess);
  }
}

}  // namespace

void DropDegenerateEdges(Tesselator* tess) {
  Mesh* mesh = tess->mesh;
  HalfEdge* head = &mesh->edgeHead.first;
  HalfEdge* eNext = nullptr;
  for (HalfEdge* e = head->next; e != head; e = eNext) {
    eNext = e->next;
    HalfEdge* eLnext = e->leftNext;
    if (SameLocation(e->origin, Destination(e)) && eLnext->leftNext != e) {
      // Zero length: merge e's origin into its destination and drop e.
      Need(tess, Splice(mesh, eLnext, e) && DeleteEdge(mesh, e));
      e = eLnext;
      eLnext = e->leftNext;
    }
    if (eLnext->leftNext == e) {
      // A loop of one or two edges encloses nothing.
      if (eLnext != e) {
        if (eLnext == eNext || eLnext == eNext->twin) {
          eNext = eNext->next;
        }
        Need(tess, DeleteEdge(mesh, eLnext) != 0);
      }
      if (e == eNext || e == eNext->twin) {
        eNext = eNext->next;
      }
      Need(tess, DeleteEdge(mesh, e) != 0);
    }
  }
}

int32_t FillEventQueue(Tesselator* tess) {
  Mesh* mesh = tess->mesh;
  MeshVertex* head = &mesh->vertexHead;
  int64_t n = 0;
  for (MeshVertex* v = head->next; v != head; v = v->next) ++n;
  const int32_t spare =
      tess->memoryHooks.spareQueueSlots > MinSpareQueueSlots ? tess->memoryHooks.spareQueueSlots : MinSpareQueueSlots;
  const int64_t capacity = n + spare;
  if (capacity > INT32_MAX) {
    tess->eventQueue = nullptr;
    return 0;
  }
  tess->eventQueue = QueueCreate(&tess->memoryHooks, static_cast<int32_t>(capacity));
  if (tess->eventQueue == nullptr) {
    return 0;
  }
  if (QueueAddVertices(&tess->memoryHooks, tess->eventQueue, head) && QueuePrepare(&tess->memoryHooks, tess->eventQueue)) {
    return 1;
  }
  QueueDestroy(&tess->memoryHooks, tess->eventQueue);
  tess->eventQueue = nullptr;
  return 0;
}

namespace {

// A sentinel coordinate beyond a bound: value when it lies strictly above
// bound, else the nearest float above bound. At large magnitudes
// bound + margin can round back to bound (the margin is then half a unit in
// the last place and the sum ties to even), and a sentinel on the bound
// would pass through the outermost vertices.
float StrictlyAbove(float value, float bound) {
  return value > bound ? value : std::nextafter(bound, std::numeric_limits<float>::infinity());
}

// The same below bound.
float StrictlyBelow(float value, float bound) {
  return value < bound ? value : std::nextafter(bound, -std::numeric_limits<float>::infinity());
}

}  // namespace

void OpenEdgeDictionary(Tesselator* tess) {
  tess->dictionary = Need(tess, DictionaryCreate(&tess->memoryHooks, tess, RegionOrder));
  const float* lo = tess->boundsMin;
  const float* hi = tess->boundsMax;
  const float w = (hi[0] - lo[0]) + SentinelMargin;
  const float h = (hi[1] - lo[1]) + SentinelMargin;
  const float uLeft = StrictlyBelow(lo[0] - w, lo[0]);
  const float uRight = StrictlyAbove(hi[0] + w, hi[0]);
  PlaceSentinel(tess, uLeft, uRight, StrictlyBelow(lo[1] - h, lo[1]));
  PlaceSentinel(tess, uLeft, uRight, StrictlyAbove(hi[1] + h, hi[1]));
}

void CloseEdgeDictionary(Tesselator* tess) {
  EdgeDictionary* dictionary = tess->dictionary;
  while (dictionary->head.next->key != nullptr) {
    RemoveRegion(tess, RegionOf(dictionary->head.next));
  }
  DictionaryDestroy(&tess->memoryHooks, dictionary);
  tess->dictionary = nullptr;
}

int32_t DropDegenerateFaces(Tesselator* tess) {
  Mesh* mesh = tess->mesh;
  MeshFace* head = &mesh->faceHead;
  MeshFace* fNext = nullptr;
  for (MeshFace* f = head->next; f != head; f = fNext) {
    fNext = f->next;
    HalfEdge* e = f->anyEdge;
    if (e->leftNext->leftNext == e) {
      e->originNext->winding += e->winding;
      e->originNext->twin->winding += e->twin->winding;
      if (!DeleteEdge(mesh, e)) {
        return 0;
      }
    }
  }
  return 1;
}

int32_t ComputeArrangement(Tesselator* tess) {
  DropDegenerateEdges(tess);
  if (!FillEventQueue(tess)) {
    return 0;
  }
  Mesh* mesh = tess->mesh;
  BeginLazyFaces(mesh, tess->eventQueue->size);
  OpenEdgeDictionary(tess);
  for (;;) {
    MeshVertex* v = QueueTakeMin(tess->eventQueue);
    if (v == nullptr) {
      break;
    }
    // Every other vertex at v's location joins v before v is processed.
    for (;;) {
      MeshVertex* w = QueuePeekMin(tess->eventQueue);
      if (w == nullptr || !SameLocation(w, v)) {
        break;
      }
      QueueTakeMin(tess->eventQueue);
      Need(tess, Splice(mesh, v->anyEdge, w->anyEdge) != 0);
    }
    ProcessEvent(tess, v);
  }
  CloseEdgeDictionary(tess);
  EndLazyFaces(mesh);
  QueueDestroy(&tess->memoryHooks, tess->eventQueue);
  tess->eventQueue = nullptr;
  if (!DropDegenerateFaces(tess)) {
    return 0;
  }
  return 1;
}

void ReleaseSweepState(Tesselator* tess) {
  if (tess->eventQueue != nullptr) {
    QueueDestroy(&tess->memoryHooks, tess->eventQueue);
    tess->eventQueue = nullptr;
  }
  if (tess->dictionary != nullptr) {
    // Regions go back to the tessellator's pool; their edges' back-links die
    // with the mesh, which the caller destroys.
    EdgeDictionary* dictionary = tess->dictionary;
    for (DictionaryNode* node = dictionary->head.next; node != &dictionary->head; node = node->next) {
      PoolFree(tess->sweepRegionPool, node->key);
    }
    DictionaryDestroy(&tess->memoryHooks, dictionary);
    tess->dictionary = nullptr;
  }
}

}  // namespace orvanel
