/*
 * Carries memory over from one pass to the next, within the byte limit MaxKeptBytes where pools
 * are parked. DestroyPool offers a pool to ParkPool, which strips it to spare blocks, and
 * CreatePool gets it back through UnparkPool when name and shape match. Single buffers go through
 * slots instead, each recording an idle block and the one lent out. Both kinds share the total in
 * kept->bytes, which covers parked and idle memory but not what is in use.
 */
#include "memory/kept_memory.h"

#include <cstring>

namespace orvanel {
namespace {

// Cannot wrap for a pool that has a block, since AddPoolBlock refuses sizes beyond 32 bits.
uint32_t BlockBytes(const ItemPool* pool) {
  return static_cast<uint32_t>(pool->itemSize) * static_cast<uint32_t>(pool->itemsPerBlock) +
         static_cast<uint32_t>(sizeof(PoolBlock));
}

uint32_t CountList(const PoolBlock* block) {
  uint32_t count = 0;
  for (; block != nullptr; block = block->next) ++count;
  return count;
}

void ReleaseBlocks(MemoryHooks* hooks, PoolBlock* block) {
  while (block != nullptr) {
    PoolBlock* older = block->next;
    hooks->release(hooks->userData, block);
    block = older;
  }
}

// Blocks a pool holds, in use and spare.
uint32_t CountBlocks(const ItemPool* pool) { return CountList(pool->blockList) + CountList(pool->spareBlocks); }

// For a pool whose items are all dead: puts all its blocks on one list (the
// used ones, newest first, before the spares), gives back the newest until
// `keep` are left, and leaves those as its spare blocks with no free items.
void KeepOldestBlocks(ItemPool* pool, uint32_t keep) {
  PoolBlock* blocks = pool->blockList;
  if (blocks == nullptr) {
    blocks = pool->spareBlocks;
  } else {
    PoolBlock* last = blocks;
    while (last->next != nullptr) last = last->next;
    last->next = pool->spareBlocks;
  }
  MemoryHooks* hooks = pool->hooks;
  for (uint32_t count = CountList(blocks); count > keep; --count) {
    PoolBlock* newest = blocks;
    blocks = blocks->next;
    hooks->release(hooks->userData, newest);
  }
  // Free links and bump pointers may lead into blocks just released, so all of them are dropped.
  pool->freeList = nullptr;
  pool->blockList = nullptr;
  pool->bumpNext = pool->bumpEnd = nullptr;
  pool->spareBlocks = blocks;
}

}  // namespace

ItemPool* UnparkPool(MemoryHooks* hooks, const char* name, int32_t itemSize, int32_t itemsPerBlock) {
  KeptMemory* kept = hooks->kept;
  if (kept == nullptr) return nullptr;
  for (ItemPool*& slot : kept->parked) {
    ItemPool* pool = slot;
    // The shape must match exactly because the spare blocks were sized from it.
    if (pool == nullptr || pool->itemSize != itemSize || pool->itemsPerBlock != itemsPerBlock ||
        (pool->name != name && std::strcmp(pool->name, name) != 0)) {
      continue;
    }
    slot = nullptr;
    kept->bytes -= pool->keptBytes;
    // The caller's string replaces one that may only have equal contents.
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
  // At least one block must fit beside the record, because CreatePool takes a spare block from an
  // unparked pool without a null test. It also keeps room - recordBytes below from wrapping.
  if (slot == nullptr || room < sizeof(ItemPool) + blockBytes) return false;

  const uint32_t recordBytes = static_cast<uint32_t>(sizeof(ItemPool));
  uint32_t count = 1;
  if (pool->spareBlocks == nullptr && pool->blockList != nullptr && pool->blockList->next == nullptr) {
    // One block, which fits (checked above): what KeepOldestBlocks(pool, 1)
    // leaves, without its walks.
    pool->spareBlocks = pool->blockList;
    pool->freeList = nullptr;
    pool->blockList = nullptr;
    pool->bumpNext = pool->bumpEnd = nullptr;
  } else {
    count = CountBlocks(pool);
    // With 10000 bytes left after the record and blocks of 4096, a pool of five keeps 10000 / 4096
    // = 2. The 64-bit product keeps a large count from wrapping.
    if (static_cast<uint64_t>(count) * blockBytes > room - recordBytes) count = (room - recordBytes) / blockBytes;
    KeepOldestBlocks(pool, count);
  }
  pool->keptBytes = recordBytes + count * blockBytes;
  kept->bytes += pool->keptBytes;
  *slot = pool;
  return true;
}

void* TakeNewBlock(MemoryHooks* hooks, KeptSlot slot, uint32_t bytes) {
  KeptMemory* kept = hooks->kept;
  if (kept == nullptr) return hooks->allocate(hooks->userData, bytes);
  KeptBlock& k = kept->slots[slot];
  if (k.block != nullptr) {
    kept->bytes -= k.bytes;
    if (k.bytes >= bytes) {
      k.lent = k.block;
      // Records the real size, which may exceed the request: a kept block of 4096 lent for 1000
      // bytes stays 4096.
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
  // On failure the slot's record stays as it was. kept->bytes needs no change, as lent blocks are
  // not counted.
  if (moved != nullptr && hooks->kept != nullptr) {
    KeptBlock& k = hooks->kept->slots[slot];
    k.lent = moved;
    k.lentBytes = bytes;
  }
  return moved;
}

void* GrowTakenBlock(MemoryHooks* hooks, KeptSlot slot, void* block, uint32_t oldBytes, uint32_t newBytes) {
  if (hooks->reallocate != nullptr) return ResizeTakenBlock(hooks, slot, block, newBytes);
  void* grown = hooks->allocate(hooks->userData, newBytes);
  // The old block is released only after the copy, so on failure the caller still has it intact.
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, oldBytes < newBytes ? oldBytes : newBytes);
  hooks->release(hooks->userData, block);
  if (hooks->kept != nullptr) {
    KeptBlock& k = hooks->kept->slots[slot];
    k.lent = grown;
    k.lentBytes = newBytes;
  }
  return grown;
}

// Only for a pool whose items are all dead, as trimming discards its free items. With maxBytes
// 10000 and blocks of 4096, two blocks stay.
void TrimIdlePool(ItemPool* pool, uint32_t maxBytes) {
  const uint32_t blockBytes = BlockBytes(pool);
  uint32_t allowed = maxBytes / blockBytes;
  // One block must remain for AddPoolBlock to take below, even when maxBytes is smaller than a
  // block.
  if (allowed < 1) allowed = 1;
  if (CountBlocks(pool) <= allowed) return;
  KeepOldestBlocks(pool, allowed);
  AddPoolBlock(pool);  // takes a spare block: cannot fail
}

void ReleaseKeptMemory(MemoryHooks* hooks) {
  KeptMemory* kept = hooks->kept;
  if (kept == nullptr) return;
  for (ItemPool*& pool : kept->parked) {
    if (pool == nullptr) continue;
    // A parked pool has its blocks only on the spare list, so this frees them all.
    ReleaseBlocks(hooks, pool->spareBlocks);
    hooks->release(hooks->userData, pool);
    pool = nullptr;
  }
  for (KeptBlock& k : kept->slots) {
    if (k.block != nullptr) hooks->release(hooks->userData, k.block);
    // Also forgets a lent block without releasing it; that block stays with its holder.
    k = KeptBlock{};
  }
  kept->bytes = 0;
}

}  // namespace orvanel
