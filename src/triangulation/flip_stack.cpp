/*
 * Obtains, doubles and gives back the array that the inline push and pop work in. When the hooks
 * have kept memory, the array's size lives both in the stack's capacity and in the kept slot's
 * lent record, so growth updates the two together.
 */
#include "triangulation/flip_stack.h"

#include <cstring>

#include "memory/kept_memory.h"

namespace orvanel {

FlipStack CreateFlipStack(MemoryHooks* hooks) {
  FlipStack stack{nullptr, 0, 0, hooks};
  uint32_t bytes = 0;
  if (!CheckedSize(FlipStackFirstCapacity, sizeof(HalfEdge*), 0, bytes)) return stack;
  stack.edges = static_cast<HalfEdge**>(TakeBlock(hooks, KeptFlipStack, bytes));
  if (stack.edges == nullptr) return stack;
  // A kept block may be larger than asked for; all of it is room.
  if (hooks->kept != nullptr) bytes = hooks->kept->slots[KeptFlipStack].lentBytes;
  // Rounds down to whole pointers: 4096 bytes hold 512 entries of 8 bytes.
  stack.capacity = bytes / static_cast<uint32_t>(sizeof(HalfEdge*));
  return stack;
}

void DestroyFlipStack(FlipStack& stack) {
  if (stack.edges != nullptr) {
    KeepBlock(stack.hooks, KeptFlipStack, stack.edges, stack.capacity * static_cast<uint32_t>(sizeof(HalfEdge*)));
  }
  // With edges null, a second destroy skips KeepBlock.
  stack.edges = nullptr;
  stack.count = stack.capacity = 0;
}

bool GrowFlipStack(FlipStack& stack) {
  // Widened before doubling, since 2^31 entries doubled in 32 bits would wrap to 0.
  const uint64_t capacity = 2 * static_cast<uint64_t>(stack.capacity);
  uint32_t bytes = 0;
  if (!CheckedSize(capacity, sizeof(HalfEdge*), 0, bytes)) return false;
  MemoryHooks* hooks = stack.hooks;
  auto* edges = static_cast<HalfEdge**>(hooks->allocate(hooks->userData, bytes));
  if (edges == nullptr) return false;
  std::memcpy(edges, stack.edges, stack.count * sizeof(HalfEdge*));
  // Released only after the copy; both failure returns come earlier and leave the old array in
  // use.
  hooks->release(hooks->userData, stack.edges);
  stack.edges = edges;
  stack.capacity = static_cast<uint32_t>(capacity);
  // The slot now lends the new array, of its new size.
  if (hooks->kept != nullptr) {
    KeptBlock& slot = hooks->kept->slots[KeptFlipStack];
    slot.lent = edges;
    slot.lentBytes = bytes;
  }
  return true;
}

}  // namespace orvanel
