// Item pools: fixed-size records handed out from blocks through a free list.
#pragma once

#include <cstdint>

#include "memory/memory_hooks.h"

namespace orvanel {

// One block of a pool: a link to the next (older) block, then the items.
struct PoolBlock {
  PoolBlock* next;  // older block; null for the first block of the pool
};

// Hands out records of one kind. A free item's first pointer-sized word holds
// the link to the next free item. Blocks return to the hooks only when the
// whole pool is destroyed.
struct ItemPool {
  void* freeList;         // first free item; null when none is free
  PoolBlock* blockList;   // newest block; null only before the first block
  int32_t itemSize;       // bytes per item, a multiple of the pointer size
  int32_t itemsPerBlock;  // items in every block
  const char* name;       // identifies the pool; read by nothing
  MemoryHooks* hooks;     // supplies the blocks and the pool record; never null
};

// Adds one block and threads its items in front of the free list, first item
// first. False (pool unchanged) when the block cannot be had or its size does
// not fit in 32 bits.
bool AddPoolBlock(ItemPool* pool);

// A new pool holding one block of free items, or null.
ItemPool* CreatePool(const char* name, int32_t itemSize, int32_t itemsPerBlock, MemoryHooks* hooks);

// Releases every block, newest first, then the pool record.
void DestroyPool(ItemPool* pool);

inline void*& FreeLink(void* item) { return *static_cast<void**>(item); }

// One item, or null when a needed block cannot be had. The last free item is
// never handed out: a new block is added first, so one item stays in reserve.
inline void* PoolAlloc(ItemPool* pool) {
  if (pool->freeList == nullptr || FreeLink(pool->freeList) == nullptr) {
    if (!AddPoolBlock(pool)) {
      return nullptr;
    }
  }
  void* item = pool->freeList;
  pool->freeList = FreeLink(item);
  return item;
}

// Puts an item back; the last freed item is the next one handed out.
inline void PoolFree(ItemPool* pool, void* item) {
  FreeLink(item) = pool->freeList;
  pool->freeList = item;
}

}  // namespace orvanel
