// Kept in a file of its own so that no test's delete expressions are inlined
// against these definitions.
#include "refusing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> refuseNew{false};
}  // namespace

namespace orvanel::exportstest {
void RefuseNew(bool refuse) { refuseNew.store(refuse); }
}  // namespace orvanel::exportstest

void* operator new(std::size_t size) {
  if (refuseNew.load(std::memory_order_relaxed)) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
