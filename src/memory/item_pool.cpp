#include "memory/item_pool.h"

#include <cstddef>

namespace orvanel {

bool AddPoolBlock(ItemPool* pool) {
  uint32_t bytes = 0;
  if (pool->itemSize <= 0 || pool->itemsPerBlock <= 0 ||
      !CheckedSize(static_cast<uint32_t>(pool->itemSize), static_cast<uint32_t>(pool->itemsPerBlock),
                   sizeof(PoolBlock), bytes)) {
    return false;  // a short block would hand out memory it does not have
  }
  auto* block = static_cast<PoolBlock*>(pool->hooks->allocate(pool->hooks->userData, bytes));
  if (block == nullptr) {
    return false;
  }
  block->next = pool->blockList;
  pool->blockList = block;

  char* first = reinterpret_cast<char*>(block) + sizeof(PoolBlock);
  const std::size_t size = static_cast<std::size_t>(pool->itemSize);
  void* link = pool->freeList;
  for (int32_t k = pool->itemsPerBlock - 1; k >= 0; --k) {
    void* item = first + static_cast<std::size_t>(k) * size;
    FreeLink(item) = link;
    link = item;
  }
  pool->freeList = first;
  return true;
}

ItemPool* CreatePool(const char* name, int32_t itemSize, int32_t itemsPerBlock, MemoryHooks* hooks) {
  auto* pool = static_cast<ItemPool*>(hooks->allocate(hooks->userData, sizeof(ItemPool)));
  if (pool == nullptr) {
    return nullptr;
  }
  pool->hooks = hooks;
  pool->name = name;
  pool->itemSize = itemSize;
  pool->itemsPerBlock = itemsPerBlock;
  pool->freeList = nullptr;
  pool->blockList = nullptr;
  if (!AddPoolBlock(pool)) {
    hooks->release(hooks->userData, pool);
    return nullptr;
  }
  return pool;
}

void DestroyPool(ItemPool* pool) {
  MemoryHooks* hooks = pool->hooks;
  PoolBlock* block = pool->blockList;
  while (block != nullptr) {
    PoolBlock* older = block->next;
    hooks->release(hooks->userData, block);
    block = older;
  }
  pool->freeList = nullptr;
  pool->blockList = nullptr;
  hooks->release(hooks->userData, pool);
}

}  // namespace orvanel
