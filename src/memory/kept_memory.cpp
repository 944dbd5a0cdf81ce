#include "memory/kept_memory.h"

#include <cstring>

namespace orvanel {
namespace {

uint32_t BlockBytes(const ItemPool* pool) {
  return static_cast<uint32_t>(pool->itemSize) * static_cast<uint32_t>(pool->itemsPerBlock) +
         static_cast<uint32_t>(sizeof(PoolBlock));
}

void ReleaseBlocks(MemoryHooks* hooks, PoolBlock* block) {
  while (block != nullptr) {
    PoolBlock* older = block->next;
    hooks->release(hooks->userData, block);
    block = older;
  }
}

}  // namespace

ItemPool* UnparkPool(MemoryHooks* hooks, const char* name, int32_t itemSize, int32_t itemsPerBlock) {
  KeptMemory* kept = hooks->kept;
  if (kept == nullptr) return nullptr;
  for (ItemPool*& slot : kept->parked) {
    ItemPool* pool = slot;
    if (pool == nullptr || pool->itemSize != itemSize || pool->itemsPerBlock != itemsPerBlock ||
        (pool->name != name && std::strcmp(pool->name, name) != 0)) {
      continue;
    }
    slot = nullptr;
    kept->bytes -= pool->keptBytes;
    pool->name = name;
    pool->hooks = hooks;
    return pool;
  }
  return nullptr;
}

bool ParkPool(ItemPool* pool) {
  MemoryHooks* hooks = pool->hooks;
  KeptMemory* kept = hooks->kept;
  if (kept == nullptr) return false;
  ItemPool** slot = nullptr;
  for (ItemPool*& s : kept->parked) {
    if (s == nullptr) {
      slot = &s;
      break;
    }
  }
  const uint32_t blockBytes = BlockBytes(pool);
  const uint32_t room = MaxKeptBytes - kept->bytes;
  if (slot == nullptr || room < sizeof(ItemPool) + blockBytes) return false;

  // All blocks on one list, the used ones (newest first) before the spares.
  uint32_t count = 0;
  PoolBlock* last = nullptr;
  for (PoolBlock* b = pool->blockList; b != nullptr; b = b->next) {
    ++count;
    last = b;
  }
  for (const PoolBlock* b = pool->spareBlocks; b != nullptr; b = b->next) ++count;
  PoolBlock* blocks = pool->blockList;
  if (last == nullptr) {
    blocks = pool->spareBlocks;
  } else {
    last->next = pool->spareBlocks;
  }
  const uint32_t recordBytes = static_cast<uint32_t>(sizeof(ItemPool));
  if (static_cast<uint64_t>(count) * blockBytes > room - recordBytes) {
    const uint32_t fit = (room - recordBytes) / blockBytes;
    for (; count > fit; --count) {  // the newest go back first
      PoolBlock* newest = blocks;
      blocks = blocks->next;
      hooks->release(hooks->userData, newest);
    }
  }
  pool->freeList = nullptr;
  pool->blockList = nullptr;
  pool->bumpNext = pool->bumpEnd = nullptr;
  pool->spareBlocks = blocks;
  pool->keptBytes = recordBytes + count * blockBytes;
  kept->bytes += pool->keptBytes;
  *slot = pool;
  return true;
}

void* TakeBlock(MemoryHooks* hooks, KeptSlot slot, uint32_t bytes) {
  KeptMemory* kept = hooks->kept;
  if (kept == nullptr) return hooks->allocate(hooks->userData, bytes);
  KeptBlock& k = kept->slots[slot];
  if (k.block != nullptr) {
    kept->bytes -= k.bytes;
    if (k.bytes >= bytes) {
      k.lent = k.block;
      k.lentBytes = k.bytes;
      k.block = nullptr;
      return k.lent;
    }
    hooks->release(hooks->userData, k.block);
    k.block = nullptr;
  }
  k.lent = hooks->allocate(hooks->userData, bytes);
  k.lentBytes = bytes;
  return k.lent;
}

void* ResizeTakenBlock(MemoryHooks* hooks, KeptSlot slot, void* block, uint32_t bytes) {
  void* moved = hooks->reallocate(hooks->userData, block, bytes);
  if (moved != nullptr && hooks->kept != nullptr) {
    KeptBlock& k = hooks->kept->slots[slot];
    k.lent = moved;
    k.lentBytes = bytes;
  }
  return moved;
}

void KeepBlock(MemoryHooks* hooks, KeptSlot slot, void* block, uint32_t bytes) {
  KeptMemory* kept = hooks->kept;
  if (kept == nullptr) {
    hooks->release(hooks->userData, block);
    return;
  }
  KeptBlock& k = kept->slots[slot];
  if (block == k.lent) bytes = k.lentBytes;
  k.lent = nullptr;
  if (k.block != nullptr || bytes > MaxKeptBytes - kept->bytes) {
    hooks->release(hooks->userData, block);
    return;
  }
  k.block = block;
  k.bytes = bytes;
  kept->bytes += bytes;
}

void TrimIdlePool(ItemPool* pool, uint32_t maxBytes) {
  const uint32_t blockBytes = BlockBytes(pool);
  uint32_t allowed = maxBytes / blockBytes;
  if (allowed < 1) allowed = 1;
  uint32_t count = 0;
  PoolBlock* last = nullptr;
  for (PoolBlock* b = pool->blockList; b != nullptr; b = b->next) {
    ++count;
    last = b;
  }
  for (const PoolBlock* b = pool->spareBlocks; b != nullptr; b = b->next) ++count;
  if (count <= allowed) return;
  PoolBlock* blocks = pool->blockList;
  if (last == nullptr) {
    blocks = pool->spareBlocks;
  } else {
    last->next = pool->spareBlocks;
  }
  MemoryHooks* hooks = pool->hooks;
  for (; count > allowed; --count) {  // the newest go back first
    PoolBlock* newest = blocks;
    blocks = blocks->next;
    hooks->release(hooks->userData, newest);
  }
  pool->freeList = nullptr;
  pool->blockList = nullptr;
  pool->bumpNext = pool->bumpEnd = nullptr;
  pool->spareBlocks = blocks;
  AddPoolBlock(pool);  // takes a spare block: cannot fail
}

void ReleaseKeptMemory(MemoryHooks* hooks) {
  KeptMemory* kept = hooks->kept;
  if (kept == nullptr) return;
  for (ItemPool*& pool : kept->parked) {
    if (pool == nullptr) continue;
    ReleaseBlocks(hooks, pool->spareBlocks);
    hooks->release(hooks->userData, pool);
    pool = nullptr;
  }
  for (KeptBlock& k : kept->slots) {
    if (k.block != nullptr) hooks->release(hooks->userData, k.block);
    k = KeptBlock{};
  }
  kept->bytes = 0;
}

}  // namespace orvanel
