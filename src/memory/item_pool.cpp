#include "memory/item_pool.h"

#include <cstddef>
#include <initializer_list>

#include "memory/kept_memory.h"

namespace orvanel {
namespace {

// Releases every block, newest first, the spare blocks after them, then the
// record.
void ReleasePool(ItemPool* pool) {
  MemoryHooks* hooks = pool->hooks;
  for (PoolBlock* list : {pool->blockList, pool->spareBlocks}) {
    while (list != nullptr) {
      PoolBlock* older = list->next;
      hooks->release(hooks->userData, list);
      list = older;
    }
  }
  pool->freeList = nullptr;
  pool->blockList = nullptr;
  pool->spareBlocks = nullptr;
  hooks->release(hooks->userData, pool);
}

// Hands out the items of block, the pool's only source of items then, in
// address order by moving bumpNext; with reserveLast its last item is kept
// back as the reserve (as for a pool's first block).
inline void BumpThrough(ItemPool* pool, PoolBlock* block, bool reserveLast) {
  char* first = reinterpret_cast<char*>(block) + sizeof(PoolBlock);
  const int32_t handedOut = pool->itemsPerBlock - (reserveLast ? 1 : 0);
  pool->bumpNext = first;
  pool->bumpEnd = first + static_cast<std::size_t>(pool->itemSize) * static_cast<std::size_t>(handedOut);
}

}  // namespace

bool AddPoolBlock(ItemPool* pool) {
  uint32_t bytes = 0;
  if (pool->itemSize <= 0 || pool->itemsPerBlock <= 0 ||
      !CheckedSize(static_cast<uint32_t>(pool->itemSize), static_cast<uint32_t>(pool->itemsPerBlock),
                   sizeof(PoolBlock), bytes)) {
    return false;  // a short block would hand out memory it does not have
  }
  PoolBlock* block = pool->spareBlocks;
  if (block != nullptr) {
    pool->spareBlocks = block->next;
  } else {
    block = static_cast<PoolBlock*>(pool->hooks->allocate(pool->hooks->userData, bytes));
    if (block == nullptr) {
      return false;
    }
  }
  const bool firstBlock = pool->blockList == nullptr;
  block->next = pool->blockList;
  pool->blockList = block;

  if (pool->freeList == nullptr && pool->bumpNext == pool->bumpEnd) {
    // Only the reserve item (or nothing, for the first block) is free: the
    // new items are handed out in address order by moving bumpNext. The
    // first block's last item becomes the reserve.
    BumpThrough(pool, block, firstBlock);
    return true;
  }
  char* first = reinterpret_cast<char*>(block) + sizeof(PoolBlock);
  const std::size_t size = static_cast<std::size_t>(pool->itemSize);
  char* end = first + size * static_cast<std::size_t>(pool->itemsPerBlock);
  // Free items are left (a block added before they ran out): the new items
  // go in front of them as a threaded list, followed by the items put back
  // and then the untouched items of the older block.
  void* link = nullptr;
  for (char* item = pool->bumpEnd; item != pool->bumpNext;) {
    item -= size;
    FreeLink(item) = link;
    link = item;
  }
  pool->bumpNext = pool->bumpEnd = nullptr;
  if (pool->freeList != nullptr) {
    void* tail = pool->freeList;
    while (FreeLink(tail) != nullptr) tail = FreeLink(tail);
    FreeLink(tail) = link;
    link = pool->freeList;
  }
  for (char* item = end; item != first;) {
    item -= size;
    FreeLink(item) = link;
    link = item;
  }
  pool->freeList = first;
  return true;
}

ItemPool* CreatePool(const char* name, int32_t itemSize, int32_t itemsPerBlock, MemoryHooks* hooks) {
  ItemPool* pool = UnparkPool(hooks, name, itemSize, itemsPerBlock);
  if (pool != nullptr) {
    // A parked pool holds at least one spare block, of a size that fitted
    // when it was made: what AddPoolBlock does with the first of them on a
    // pool without blocks or free items, written out (it becomes the only
    // block, its last item the reserve, the others handed out from the
    // first on).
    PoolBlock* block = pool->spareBlocks;
    pool->spareBlocks = block->next;
    block->next = nullptr;
    pool->blockList = block;
    pool->freeList = nullptr;
    BumpThrough(pool, block, true);
    return pool;
  }
  pool = static_cast<ItemPool*>(hooks->allocate(hooks->userData, sizeof(ItemPool)));
  if (pool == nullptr) {
    return nullptr;
  }
  pool->hooks = hooks;
  pool->name = name;
  pool->itemSize = itemSize;
  pool->itemsPerBlock = itemsPerBlock;
  pool->spareBlocks = nullptr;
  pool->freeList = nullptr;
  pool->blockList = nullptr;
  pool->bumpNext = pool->bumpEnd = nullptr;
  if (!AddPoolBlock(pool)) {
    ReleasePool(pool);
    return nullptr;
  }
  return pool;
}

void DestroyPool(ItemPool* pool) {
  if (!ParkPool(pool)) {
    ReleasePool(pool);
  }
}

}  // namespace orvanel
