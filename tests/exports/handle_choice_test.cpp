// The handle rule: the smallest number that is not less than the count of
// handles in use and is not itself in use.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "exports/registry.h"

namespace orvanel {
namespace {

int32_t Chosen(const std::set<int32_t>& inUse) {
  return ChooseHandle(static_cast<int32_t>(inUse.size()), [&](int32_t k) { return inUse.count(k) != 0; });
}

TEST(ChooseHandle, Table) {
  struct Case {
    std::vector<int32_t> inUse;
    int32_t chosen;
  };
  const Case cases[] = {
      {{}, 0},
      {{0}, 1},
      {{0, 1, 2}, 3},
      {{0, 2}, 3},
      {{1, 2}, 3},
      {{0, 1}, 2},
      {{1, 3}, 2},
      {{5}, 1},
      {{2, 3, 4}, 5},
      // A released low number is not reused while enough handles are held.
      {{1}, 2},
      {{0, 3}, 2},
      {{0, 1, 3, 4}, 5},
      {{0, 2, 4, 6}, 5},
      {{4, 5, 6, 7}, 8},
      {{10, 20}, 2},
      {{INT32_MAX}, 1},
  };
  for (const Case& c : cases) {
    const std::set<int32_t> inUse(c.inUse.begin(), c.inUse.end());
    ::testing::Message in;
    for (int32_t h : c.inUse) in << h << " ";
    EXPECT_EQ(Chosen(inUse), c.chosen) << "in use: { " << in << "}";
  }
}

// The rule read literally: restart the walk from the smallest key whenever
// k is met. Checked against every set of handles below 8.
TEST(ChooseHandle, AgreesWithRestartingWalkOnAllSmallSets) {
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::set<int32_t> inUse;
    for (int32_t h = 0; h < 8; ++h) {
      if (mask & (1u << h)) inUse.insert(h);
    }
    int32_t k = static_cast<int32_t>(inUse.size());
    for (bool met = true; met;) {
      met = false;
      for (int32_t entry : inUse) {
        if (entry == k) {
          ++k;
          met = true;
          break;
        }
      }
    }
    EXPECT_EQ(Chosen(inUse), k) << "mask " << mask;
  }
}

}  // namespace
}  // namespace orvanel
