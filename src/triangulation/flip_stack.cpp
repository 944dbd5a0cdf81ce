#include "triangulation/flip_stack.h"

#include <cstring>

namespace orvanel {

FlipStack CreateFlipStack(MemoryHooks* hooks) {
  FlipStack stack{nullptr, 0, 0, hooks};
  uint32_t bytes = 0;
  if (!CheckedSize(FlipStackFirstCapacity, sizeof(HalfEdge*), 0, bytes)) return stack;
  stack.edges = static_cast<HalfEdge**>(hooks->allocate(hooks->userData, bytes));
  if (stack.edges != nullptr) stack.capacity = FlipStackFirstCapacity;
  return stack;
}

void DestroyFlipStack(FlipStack& stack) {
  if (stack.edges != nullptr) stack.hooks->release(stack.hooks->userData, stack.edges);
  stack.edges = nullptr;
  stack.count = stack.capacity = 0;
}

bool GrowFlipStack(FlipStack& stack) {
  const uint64_t capacity = 2 * static_cast<uint64_t>(stack.capacity);
  uint32_t bytes = 0;
  if (!CheckedSize(capacity, sizeof(HalfEdge*), 0, bytes)) return false;
  auto* edges = static_cast<HalfEdge**>(stack.hooks->allocate(stack.hooks->userData, bytes));
  if (edges == nullptr) return false;
  std::memcpy(edges, stack.edges, stack.count * sizeof(HalfEdge*));
  stack.hooks->release(stack.hooks->userData, stack.edges);
  stack.edges = edges;
  stack.capacity = static_cast<uint32_t>(capacity);
  return true;
}

}  // namespace orvanel
