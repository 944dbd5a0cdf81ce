// Memory a tessellator keeps from one pass for the next, so that a pass that
// fits in it asks the hooks for nothing: whole pools (record and blocks),
// parked under their name when their owner is done with them, and single
// blocks (records, arrays) in numbered slots. Everything kept counts against
// one cap; what does not fit goes back to the hooks as it would without
// keeping. The owner releases it all with ReleaseKeptMemory.
#pragma once

#include <cstdint>

#include "memory/item_pool.h"
#include "memory/memory_hooks.h"

namespace orvanel {

// Bytes a tessellator keeps between passes, at most: the blocks of a pass of
// a few thousand vertices (a triangle's pass takes about 130 KB), small next
// to what a large pass needs, and the part of it that a host holding many
// tessellators pays for each of them.
constexpr uint32_t MaxKeptBytes = 1u << 20;

// Bytes the region pool, which lives as long as its tessellator, keeps after
// a pass, at most (or one block, when that is larger): the regions of a few
// thousand edges on the sweep line at once.
constexpr uint32_t MaxIdleRegionPoolBytes = 64u << 10;

// Single blocks kept between passes, one per slot.
enum KeptSlot : int32_t {
  KeptMeshRecord,
  KeptDictionaryRecord,
  KeptOutputVertices,
  KeptOutputElements,
  KeptQueueRecord,
  KeptQueueHeapRecord,
  KeptQueueKeys,
  KeptQueueOrder,
  KeptQueueSortEntries,
  KeptFlipStack,
  KeptQueueHandleAt,
  KeptQueueEntries,
  KeptSlotCount
};

// Pools parked at once: the engine has four that live for part of a pass.
constexpr int32_t MaxParkedPools = 8;

struct KeptBlock {
  void* block;         // kept block; null when the slot is empty
  uint32_t bytes;      // its size
  void* lent;          // the block last handed out from this slot; null when none is out
  uint32_t lentBytes;  // its real size, which may exceed what was asked for
};

struct KeptMemory {
  ItemPool* parked[MaxParkedPools];  // parked pools, each with its blocks as spares; null entries are free
  KeptBlock slots[KeptSlotCount];
  uint32_t bytes;                    // held now by parked pools and slots, at most MaxKeptBytes
};

// The parked pool of this name and shape, taken out of the store with its
// spare blocks (its free items are empty: the caller adds a block), or null.
ItemPool* UnparkPool(MemoryHooks* hooks, const char* name, int32_t itemSize, int32_t itemsPerBlock);

// Parks a pool whose items are all dead: its record and as many of its blocks
// as fit under the cap are kept (the others go back to the hooks, newest
// first). False, nothing changed, when not even the record and one block fit
// or nothing is kept: the caller then releases the pool as usual.
bool ParkPool(ItemPool* pool);

// TakeBlock for every case (its out-of-line part; the same result).
void* TakeNewBlock(MemoryHooks* hooks, KeptSlot slot, uint32_t bytes);

// A block of at least `bytes` bytes: the slot's kept block when it is large
// enough, else one from hooks.allocate (a kept block too small is released
// first). Null when the hooks have none. Inline for the common case, a kept
// block that fits; everything else is TakeNewBlock's.
inline void* TakeBlock(MemoryHooks* hooks, KeptSlot slot, uint32_t bytes) {
  KeptMemory* kept = hooks->kept;
  if (kept != nullptr) {
    KeptBlock& k = kept->slots[slot];
    if (k.block != nullptr && k.bytes >= bytes) {
      kept->bytes -= k.bytes;
      k.lent = k.block;
      k.lentBytes = k.bytes;
      k.block = nullptr;
      return k.lent;
    }
  }
  return TakeNewBlock(hooks, slot, bytes);
}

// Resizes a block taken from the slot through hooks.reallocate (which must
// exist), so that the slot knows its new size; null (block untouched) on
// failure.
void* ResizeTakenBlock(MemoryHooks* hooks, KeptSlot slot, void* block, uint32_t bytes);

// Grows a block taken from the slot from oldBytes to newBytes, keeping its
// contents: through hooks.reallocate, or without one by a new block, a copy
// and a release. Null (block untouched) on failure.
void* GrowTakenBlock(MemoryHooks* hooks, KeptSlot slot, void* block, uint32_t oldBytes, uint32_t newBytes);

// Gives back a block taken from the slot (or allocated through the hooks with
// `bytes` bytes): kept when the slot is empty and it fits under the cap,
// else released through the hooks.
inline void KeepBlock(MemoryHooks* hooks, KeptSlot slot, void* block, uint32_t bytes) {
  KeptMemory* kept = hooks->kept;
  if (kept != nullptr) {
    KeptBlock& k = kept->slots[slot];
    if (block == k.lent) bytes = k.lentBytes;
    k.lent = nullptr;
    if (k.block == nullptr && bytes <= MaxKeptBytes - kept->bytes) {
      k.block = block;
      k.bytes = bytes;
      kept->bytes += bytes;
      return;
    }
  }
  hooks->release(hooks->userData, block);
}

// For a pool whose items are all free: gives back its blocks, newest first,
// until it holds at most maxBytes of blocks but never fewer than one, and
// makes it hand out its items afresh from the blocks that remain. Nothing
// changes when it already holds that little.
void TrimIdlePool(ItemPool* pool, uint32_t maxBytes);

// Releases everything kept through the hooks; the store is then empty.
void ReleaseKeptMemory(MemoryHooks* hooks);

}  // namespace orvanel
