// Memory hooks for tests: count every allocation and release, and fail a
// chosen allocation. A test gives these to a tessellator or a structure and
// checks afterwards that releases equal allocations.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "memory/memory_hooks.h"

namespace orvanel::testing {

struct HookCounters {
  int64_t allocations = 0;    // successful allocate calls
  int64_t reallocations = 0;  // successful reallocate calls
  int64_t releases = 0;       // release calls
  int64_t requests = 0;       // allocate calls, failed ones included
  int64_t failAt = -1;        // the request number (1-based) that fails; -1: none fails
  bool failAllAfter = false;  // with failAt: every later request fails too
  bool failReallocations = false;
  std::unordered_set<void*> live;  // blocks handed out and not yet released

  int64_t Outstanding() const { return static_cast<int64_t>(live.size()); }
};

inline void* CountingAllocate(void* user, uint32_t size) {
  auto* c = static_cast<HookCounters*>(user);
  ++c->requests;
  if (c->failAt >= 0 && (c->requests == c->failAt || (c->failAllAfter && c->requests > c->failAt))) return nullptr;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) {
    ++c->allocations;
    c->live.insert(block);
  }
  return block;
}

inline void* CountingReallocate(void* user, void* block, uint32_t size) {
  auto* c = static_cast<HookCounters*>(user);
  if (c->failReallocations) return nullptr;
  void* moved = std::realloc(block, size == 0 ? 1 : size);
  if (moved != nullptr) {
    ++c->reallocations;
    c->live.erase(block);
    c->live.insert(moved);
  }
  return moved;
}

inline void CountingRelease(void* user, void* block) {
  auto* c = static_cast<HookCounters*>(user);
  ++c->releases;
  c->live.erase(block);
  std::free(block);
}

// Hooks that count into `counters`; pool settings 0 (defaults apply).
inline MemoryHooks CountingHooks(HookCounters& counters) {
  MemoryHooks hooks{};
  hooks.allocate = CountingAllocate;
  hooks.reallocate = CountingReallocate;
  hooks.release = CountingRelease;
  hooks.userData = &counters;
  return hooks;
}

}  // namespace orvanel::testing
