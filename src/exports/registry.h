// The process-wide registry: maps handles to tessellators and recycles them.
//
// It lives in static storage and exists before any code of the library runs:
// loading the library allocates nothing and cannot fail. Its two tables grow
// through the C heap only when a new tessellator is made, and always by
// enough that handing a handle out again or giving one back never needs
// memory. No function here throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/tesselator.h"

namespace orvanel {

// The failure for a handle that is not in use.
inline constexpr const char* InvalidKeyMessage = "invalid map<K, T> key";
// The failure when the registry or a new tessellator cannot get memory.
inline constexpr const char* BadAllocationMessage = "bad allocation";

// The smallest integer not less than `handlesInUse` for which `inUse` is
// false: the rule's walk over the handles in ascending order, restarted from
// the smallest whenever it meets the candidate, ends there too.
template <typename InUse>
int32_t ChooseHandle(int32_t handlesInUse, InUse inUse) {
  int32_t k = handlesInUse;
  while (inUse(k)) ++k;
  return k;
}

// The tessellator filed under `handle`, or null. On null, `failure` (when
// given) receives the message: an unknown handle, or the mutex's failure.
Tesselator* LookupTesselator(int32_t handle, const char** failure = nullptr);

// Files the most recently released tessellator (or a new one) under a new
// handle and returns it; -1 with `failure` set when that is impossible.
int32_t AcquireTesselator(const char** failure);

// Moves a tessellator from its handle to the idle stack, dropping its pending
// contours and its sticky failure. Returns null, or the failure message.
const char* ReleaseTesselatorHandle(int32_t handle);

// Destroys every tessellator, handed out or idle, with its mesh and output
// arrays, and empties the registry. For unloading the library: no other
// thread may be inside the library or read its arrays any more.
void DestroyRegistry();

// How the tables get memory (the C heap, unless a test says otherwise):
// `reallocate` as std::realloc, null on failure.
struct RegistryHeap {
  void* (*reallocate)(void* block, std::size_t bytes);
  void (*release)(void* block);
};
// Replaces the tables' heap and returns the previous one. Tests only; call
// while no other thread is in the library.
RegistryHeap SetRegistryHeap(RegistryHeap heap);

}  // namespace orvanel
