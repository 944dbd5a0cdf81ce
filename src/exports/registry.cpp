#include "exports/registry.h"

#include <cstdlib>
#include <cstring>

#include "exports/loader.h"
#include "exports/registry_lock.h"

namespace orvanel {
namespace {

void* HeapReallocate(void* block, std::size_t bytes) { return std::realloc(block, bytes); }
void HeapRelease(void* block) { std::free(block); }

// The handle map is a table indexed by handle. A new handle k is the smallest
// free number not less than the count c of handles in use; at most c numbers
// from c upwards can be taken, so k <= 2c, and c is less than the number of
// tessellators ever made. A table of twice that many slots therefore holds
// every handle that can be handed out.
constexpr int32_t SlotsPerTesselator = 2;
// First size of the tables: a few handles need no regrowth.
constexpr int32_t FirstCapacity = 16;
// Handles are 32-bit: beyond this count a doubled table would not be
// addressable by them.
constexpr int32_t MostTesselators = INT32_MAX / SlotsPerTesselator / 2;

// Zero-initialised static storage: the registry exists, empty, when the
// image is mapped. Guarded by the registry lock (registry_lock.h).
struct Registry {
  Tesselator** slots;         // handle -> tessellator, null where free; slotCapacity entries, null before the first
  int32_t slotCapacity;       // >= SlotsPerTesselator * created
  int32_t handlesInUse;       // non-null entries of slots
  Tesselator** idle;          // idle stack, push and pop at idleCount; idleCapacity entries, null before the first
  int32_t idleCapacity;       // >= created
  int32_t idleCount;
  int32_t created;            // tessellators made so far, each filed or idle, exactly once
  RegistryHeap heap;          // null members: the C heap
};
constinit Registry registry{};

RegistryHeap& Heap() {
  if (registry.heap.reallocate == nullptr) registry.heap = RegistryHeap{HeapReallocate, HeapRelease};
  return registry.heap;
}

// Grows `table` to at least `needed` entries (new ones null). False, with the
// table unchanged, when memory runs out.
bool Grow(Tesselator**& table, int32_t& capacity, int32_t needed) {
  if (capacity >= needed) return true;
  int32_t grown = capacity == 0 ? FirstCapacity : capacity;
  while (grown < needed) grown *= 2;
  void* block = Heap().reallocate(table, static_cast<std::size_t>(grown) * sizeof(Tesselator*));
  if (block == nullptr) return false;
  table = static_cast<Tesselator**>(block);
  std::memset(table + capacity, 0, static_cast<std::size_t>(grown - capacity) * sizeof(Tesselator*));
  capacity = grown;
  return true;
}

// Room for one more tessellator in both tables.
bool ReserveForOneMore(Registry& r) {
  if (r.created >= MostTesselators) return false;
  return Grow(r.slots, r.slotCapacity, SlotsPerTesselator * (r.created + 1)) &&
         Grow(r.idle, r.idleCapacity, r.created + 1);
}

bool InUse(const Registry& r, int32_t handle) {
  return handle >= 0 && handle < r.slotCapacity && r.slots[handle] != nullptr;
}

}  // namespace

Tesselator* LookupTesselator(int32_t handle, const char** failure) {
  const char* lockFailure = LockRegistry();
  if (lockFailure != nullptr) {
    if (failure != nullptr) *failure = lockFailure;
    return nullptr;
  }
  Tesselator* tess = InUse(registry, handle) ? registry.slots[handle] : nullptr;
  UnlockRegistry();
  if (tess == nullptr && failure != nullptr) *failure = InvalidKeyMessage;
  return tess;
}

int32_t AcquireTesselator(const char** failure) {
  // Normally done at load; tried again here if the platform had no memory then.
  InstallForkHandlers();
  WatchForProcessExit();
  const char* lockFailure = LockRegistry();
  if (lockFailure != nullptr) {
    *failure = lockFailure;
    return -1;
  }
  Registry& r = registry;
  Tesselator* tess = nullptr;
  if (r.idleCount > 0) {
    tess = r.idle[--r.idleCount];
  } else {
    // Room first: once the tessellator exists it is filed without failing.
    tess = ReserveForOneMore(r) ? CreateTesselator() : nullptr;
    if (tess == nullptr) {
      UnlockRegistry();
      *failure = BadAllocationMessage;
      return -1;
    }
    tess->flipToDelaunay = 1;
    ++r.created;
  }
  const int32_t handle = ChooseHandle(r.handlesInUse, [&](int32_t k) { return InUse(r, k); });
  r.slots[handle] = tess;
  ++r.handlesInUse;
  UnlockRegistry();
  return handle;
}

const char* ReleaseTesselatorHandle(int32_t handle) {
  const char* lockFailure = LockRegistry();
  if (lockFailure != nullptr) return lockFailure;
  Registry& r = registry;
  if (!InUse(r, handle)) {
    UnlockRegistry();
    return InvalidKeyMessage;
  }
  Tesselator* tess = r.slots[handle];
  r.slots[handle] = nullptr;
  --r.handlesInUse;
  r.idle[r.idleCount++] = tess;  // idleCapacity >= created > idleCount
  // A recycled tessellator must not hand its contours or its sticky failure
  // to the next user; the last pass's arrays and counts stay readable.
  ResetForNewUser(tess);
  UnlockRegistry();
  return nullptr;
}

void DestroyRegistry() {
  if (LockRegistry() != nullptr) return;  // nothing safe to do without the lock
  Registry& r = registry;
  for (int32_t k = 0; k < r.slotCapacity; ++k) {
    if (r.slots[k] != nullptr) DestroyTesselator(r.slots[k]);
  }
  for (int32_t i = 0; i < r.idleCount; ++i) DestroyTesselator(r.idle[i]);
  RegistryHeap heap = Heap();
  heap.release(r.slots);
  heap.release(r.idle);
  r = Registry{};
  r.heap = heap;
  UnlockRegistry();
}

RegistryHeap SetRegistryHeap(RegistryHeap heap) {
  const RegistryHeap previous = Heap();
  registry.heap = heap;
  return previous;
}

}  // namespace orvanel
