#include "memory/memory_hooks.h"

#include <cstdlib>

namespace orvanel {
namespace {

// A request of 0 bytes still yields a distinct usable block, as callers of the
// hooks rely on (an empty output array is a real allocation).
void* HeapAllocate(void*, uint32_t size) { return std::malloc(size == 0 ? 1 : size); }

void* HeapReallocate(void*, void* block, uint32_t size) { return std::realloc(block, size == 0 ? 1 : size); }

void HeapRelease(void*, void* block) { std::free(block); }

}  // namespace

const MemoryHooks DefaultMemoryHooks = {HeapAllocate, HeapReallocate, HeapRelease, nullptr, 0, 0, 0, 0, 0, 0, nullptr};

}  // namespace orvanel
