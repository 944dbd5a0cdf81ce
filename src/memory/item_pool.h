// Item pools: fixed-size records handed out from blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/memory_hooks.h"

namespace orvanel {

// One block of a pool: a link to the next (older) block, then the items.
struct PoolBlock {
  PoolBlock* next;  // older block; null for the first block of the pool
};

// Hands out records of one kind. Free items are, in the order they are
// handed out: the items put back (a list through each free item's first
// pointer-sized word, most recently freed first), then the untouched items of
// the newest block in ascending address order (from bumpNext to bumpEnd),
// then the last item of the first block, which is held in reserve and never
// handed out. That is the order a list threading every item of each new block
// in front of the free list would give, without touching the items of a
// block before they are needed. Blocks return to the hooks only when the
// whole pool is destroyed.
struct ItemPool {
  void* freeList;          // most recently freed item; null when none was put back
  PoolBlock* blockList;    // newest block; null only before the first block
  int32_t itemSize;        // bytes per item, a multiple of the pointer size
  int32_t itemsPerBlock;   // items in every block
  const char* name;        // identifies the pool (and, between passes, its kept blocks)
  MemoryHooks* hooks;      // supplies the blocks and the pool record; never null
  char* bumpNext;          // next untouched item of the newest block; null before the first block
  char* bumpEnd;           // end of the untouched items; equal to bumpNext when none is left
  PoolBlock* spareBlocks;  // blocks kept from an earlier pass, used before asking the hooks; null when none
  uint32_t keptBytes;      // while parked between passes: its record and spare blocks, in bytes
};

// Adds one block (a spare block when there is one, else one from the hooks)
// and puts its items in front of the free items, first item first. False
// (pool unchanged) when the block cannot be had or its size does not fit in
// 32 bits.
bool AddPoolBlock(ItemPool* pool);

// A new pool holding one block of free items, or null. When the hooks keep
// memory between passes and a pool of this name and shape was destroyed
// before, its record and blocks serve again.
ItemPool* CreatePool(const char* name, int32_t itemSize, int32_t itemsPerBlock, MemoryHooks* hooks);

// Releases every block, newest first, then the pool record; when the hooks
// keep memory between passes, keeps what fits instead (memory/kept_memory.h).
void DestroyPool(ItemPool* pool);

inline void*& FreeLink(void* item) { return *static_cast<void**>(item); }

// One item, or null when a needed block cannot be had. The reserve item is
// never handed out: when only it is left, a new block is added first.
inline void* PoolAlloc(ItemPool* pool) {
  void* item = pool->freeList;
  if (item != nullptr) {
    pool->freeList = FreeLink(item);
    return item;
  }
  if (pool->bumpNext == pool->bumpEnd && !AddPoolBlock(pool)) {
    return nullptr;
  }
  item = pool->bumpNext;
  pool->bumpNext += pool->itemSize;
  return item;
}

// Puts an item back; the last freed item is the next one handed out.
inline void PoolFree(ItemPool* pool, void* item) {
  FreeLink(item) = pool->freeList;
  pool->freeList = item;
}

// Calls visit(item) for every free item in the order PoolAlloc would hand
// them out, the reserve item last; stops early when visit returns false. For
// tests and checks: it walks the whole free list.
template <typename Visit>
void VisitFreeItems(const ItemPool* pool, Visit visit) {
  for (void* item = pool->freeList; item != nullptr; item = FreeLink(item)) {
    if (!visit(item)) return;
  }
  for (char* item = pool->bumpNext; item != pool->bumpEnd; item += pool->itemSize) {
    if (!visit(static_cast<void*>(item))) return;
  }
  const PoolBlock* first = pool->blockList;
  if (first == nullptr) return;
  while (first->next != nullptr) first = first->next;
  const char* items = reinterpret_cast<const char*>(first) + sizeof(PoolBlock);
  char* reserve = const_cast<char*>(items) + static_cast<int64_t>(pool->itemSize) * (pool->itemsPerBlock - 1);
  visit(static_cast<void*>(reserve));
}

// Calls visit(first, end) for each run of items the pool has handed out at
// some time, in ascending address order within a run: every item of each
// block, newest block first, except the untouched tail of the newest block
// (from bumpNext on). The runs also hold the items put back, the reserve
// item and items threaded onto the free list untouched; a caller may write
// any field of those past the first pointer-sized word (the free link), but
// reads only what it wrote there itself. For walks that visit every record
// of a pool in memory order instead of following a list's links.
template <typename Visit>
void VisitItemRuns(const ItemPool* pool, Visit visit) {
  const std::size_t blockBytes = static_cast<std::size_t>(pool->itemSize) * static_cast<std::size_t>(pool->itemsPerBlock);
  for (const PoolBlock* block = pool->blockList; block != nullptr; block = block->next) {
    char* first = const_cast<char*>(reinterpret_cast<const char*>(block)) + sizeof(PoolBlock);
    char* end = first + blockBytes;
    // Only the newest block can hold the untouched items bumpNext points into.
    if (block == pool->blockList && pool->bumpNext != nullptr) end = pool->bumpNext;
    visit(first, end);
  }
}

}  // namespace orvanel
