// The registry's own memory running out. Its tables grow only when a new
// tessellator is made, by enough for that tessellator's handle and its place
// on the idle stack; handing a handle out again and giving one back need no
// memory at all.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/tesselator.h"
#include "exports/registry.h"
#include "orvanel.h"

namespace orvanel {
namespace {

std::string LastError() {
  const char* message = GetLastTesselatorError();
  return message == nullptr ? std::string("(none)") : std::string(message);
}

// A heap for the registry's tables that can be told to refuse.
std::atomic<bool> refuse{false};
std::atomic<int> growths{0};
void* Reallocate(void* block, std::size_t bytes) {
  if (refuse.load()) return nullptr;
  ++growths;
  return std::realloc(block, bytes);
}
void Release(void* block) { std::free(block); }

class RegistryMemory : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetRegistryHeap(RegistryHeap{Reallocate, Release}); }
  void TearDown() override {
    refuse = false;
    SetRegistryHeap(previous_);
  }

 private:
  RegistryHeap previous_{};
};

// Tables that cannot grow: a GetTesselator that needs a new tessellator fails
// with -1 and "bad allocation", makes nothing and loses nothing; handles
// given back and handed out again meanwhile need no memory.
TEST_F(RegistryMemory, NoRoomForANewTesselator) {
  // Hold handles until one of them had to grow the tables.
  std::vector<TesselatorHandle> held;
  const int before = growths.load();
  while (growths.load() == before && held.size() < 100000) {
    held.push_back(GetTesselator());
    ASSERT_GE(held.back(), 0) << LastError();
  }
  ASSERT_GT(growths.load(), before) << "the tables never grew";
  // The tables are now exactly as full as a growth leaves them; more new
  // tessellators soon need another growth, which is refused.
  refuse = true;
  TesselatorHandle failed = 0;
  std::vector<TesselatorHandle> more;
  while (failed >= 0 && more.size() < 100000) {
    failed = GetTesselator();
    if (failed >= 0) more.push_back(failed);
  }
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(LastError(), "bad allocation");

  // Giving every handle back and taking them again works while refused.
  held.insert(held.end(), more.begin(), more.end());
  for (TesselatorHandle h : held) {
    ReleaseTesselator(h);
    ASSERT_EQ(GetLastTesselatorError(), nullptr) << "release of " << h << ": " << LastError();
  }
  for (TesselatorHandle& h : held) {
    h = GetTesselator();
    ASSERT_GE(h, 0) << "a recycled tessellator needs no memory: " << LastError();
  }
  // With the tables still refused, the next new tessellator fails again and
  // the mutex is free for the calls after it.
  EXPECT_EQ(GetTesselator(), -1);
  refuse = false;
  const float triangle[] = {0, 0, 1, 0, 0, 1};
  AddContour(held.front(), triangle, 3);
  EXPECT_EQ(Tesselate(held.front()), 1);
  for (TesselatorHandle h : held) ReleaseTesselator(h);
  EXPECT_EQ(GetLastTesselatorError(), nullptr);
}

}  // namespace
}  // namespace orvanel
