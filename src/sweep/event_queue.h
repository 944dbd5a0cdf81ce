// Event queue: hands the sweep its vertices in sweep order, smallest first.
//
// Two phases. Before QueuePrepare every key is appended to `keys`; the
// preparation sorts them once (largest first, so the sweep pops from the
// end). Keys added afterwards (crossing vertices) go into an indexed min-heap
// with stable handles. Every extraction compares the two minima.
#pragma once

#include <cstdint>

#include "memory/memory_hooks.h"
#include "mesh/mesh.h"

namespace orvanel {

// Negative: complement of a pending slot. Positive: heap handle (0 is never one).
using QueueHandle = int32_t;

// The insertion failed because the queue cannot grow (2^28 - 1: above any
// real handle, and positive so that it never reads as a pending slot).
constexpr QueueHandle InvalidQueueHandle = 268435455;

struct HeapEntry {
  MeshVertex* key;    // the key of a handle in use; null while the handle is free
  int32_t heapIndex;  // heap index while in use; next free handle while free (0 ends the list)
};

// Min-heap stored from index 1 (children of p are 2p and 2p + 1).
struct QueueHeap {
  int32_t* handleAt;    // capacity + 1 entries: handle at each heap index 1..size
  HeapEntry* entries;   // capacity + 1 entries, indexed by handle
  int32_t size;         // keys in the heap
  int32_t capacity;     // allocated length minus one of both arrays
  int32_t freeHandle;   // first free handle; 0 when none
};

struct EventQueue {
  QueueHeap* heap;       // keys added after QueuePrepare; never null
  MeshVertex** keys;     // capacity slots of pending keys; a deleted slot holds null
  MeshVertex*** order;   // after QueuePrepare: pending slots sorted largest first; null before
  int32_t size;          // before: slots used; after: live entries at the front of order
  int32_t capacity;      // length of keys
  int32_t initialized;   // 1 once QueuePrepare succeeded
};

EventQueue* QueueCreate(MemoryHooks* hooks, int32_t capacity);
QueueHandle QueueAdd(MemoryHooks* hooks, EventQueue* queue, MeshVertex* vertex);
// QueueAdd of every vertex of a vertex list (head itself excluded), in list
// order, each handle written to the vertex's queueHandle. False at the first
// that fails (its handle is InvalidQueueHandle; the later ones are untouched).
bool QueueAddVertices(MemoryHooks* hooks, EventQueue* queue, MeshVertex* head);
int32_t QueuePrepare(MemoryHooks* hooks, EventQueue* queue);
MeshVertex* QueuePeekMin(const EventQueue* queue);
MeshVertex* QueueTakeMin(EventQueue* queue);
void QueueRemove(EventQueue* queue, QueueHandle handle);
// The key of handle becomes newKey, a vertex at the same location standing
// for the same event (a vertex that moved to another record), when the
// handle still holds oldKey; nothing changes otherwise. The order is kept.
void QueueReplaceKey(EventQueue* queue, QueueHandle handle, const MeshVertex* oldKey, MeshVertex* newKey);
void QueueDestroy(MemoryHooks* hooks, EventQueue* queue);

}  // namespace orvanel
