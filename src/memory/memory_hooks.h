// Memory hooks: the one door through which the engine obtains memory.
#pragma once

#include <cstdint>

namespace orvanel {

struct KeptMemory;

// Three allocation functions with an opaque pointer for each of them, and the
// sizing settings of the engine's pools. A tessellator holds its own copy.
struct MemoryHooks {
  // Returns a block of `size` bytes, or null when memory is exhausted.
  void* (*allocate)(void* userData, uint32_t size);
  // Resizes `block` keeping its contents; null leaves the old block valid.
  // May itself be null: then nothing can be resized (the event queue fails).
  void* (*reallocate)(void* userData, void* block, uint32_t size);
  // Gives a block back; never called with null.
  void (*release)(void* userData, void* block);
  // Passed as first argument of every hook; may be null (the defaults ignore it).
  void* userData;
  int32_t edgeItemsPerBlock;    // pool "Mesh Edges"; 0 means default
  int32_t vertexItemsPerBlock;  // pool "Mesh Vertices"; 0 means default
  int32_t faceItemsPerBlock;    // pool "Mesh Faces"; 0 means default
  int32_t dictItemsPerBlock;    // pool "Dict"; 0 means default
  int32_t regionItemsPerBlock;  // pool "Regions"; 0 means default
  int32_t spareQueueSlots;      // extra event-queue room for vertices made by the sweep
  // Memory kept from one pass for the next (memory/kept_memory.h); null:
  // nothing is kept, every block goes back to the hooks at once.
  KeptMemory* kept;
};

// The process heap behind malloc, realloc and free; all settings 0, nothing kept.
extern const MemoryHooks DefaultMemoryHooks;

// Limits of one pool's block: fewer than 16 items wastes hook calls, more than
// 4096 wastes memory on small inputs.
constexpr int32_t MinItemsPerBlock = 16;
constexpr int32_t MaxItemsPerBlock = 4096;

// Clamps one items-per-block setting into [16, 4096] in place and returns it.
inline int32_t ClampItemsPerBlock(int32_t& setting) {
  if (setting < MinItemsPerBlock) {
    setting = MinItemsPerBlock;
  } else if (setting > MaxItemsPerBlock) {
    setting = MaxItemsPerBlock;
  }
  return setting;
}

// Size arithmetic in 32 bits, as the hooks take sizes: false on overflow.
inline bool CheckedSize(uint64_t count, uint64_t itemBytes, uint64_t extraBytes, uint32_t& out) {
  uint64_t total = count * itemBytes + extraBytes;  // operands stay below 2^32, no 64-bit wrap
  if (count > UINT32_MAX || itemBytes > UINT32_MAX || extraBytes > UINT32_MAX || total > UINT32_MAX) {
    return false;
  }
  out = static_cast<uint32_t>(total);
  return true;
}

}  // namespace orvanel
