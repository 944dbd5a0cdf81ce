// Why a Tesselate returned 0, as GetLastTesselatorError tells it: no contour,
// a coordinate the pass refuses (named by contour and point, counted from 0
// among the contours added since the last Tesselate), memory running out in
// the pass, and a sticky failure from earlier.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

const std::string Refused = "coordinate not finite or beyond 2^60 in magnitude";

class Handle {
 public:
  Handle() : h_(GetTesselator()) {}
  ~Handle() { ReleaseTesselator(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  TesselatorHandle get() const { return h_; }

 private:
  TesselatorHandle h_;
};

const std::vector<float> square = {0, 0, 4, 0, 4, 4, 0, 4};

TEST(FailureReason, RefusedCoordinateIsNamed) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float justBeyond = std::nextafter(1152921504606846976.0f, inf);  // next float after 2^60
  struct Case {
    const char* name;
    std::vector<std::vector<float>> contours;
    std::string message;  // after the common text; empty when the pass succeeds
  };
  const Case cases[] = {
      {"NaN in the first point", {{nan, 0, 1, 0, 0, 1}}, ": contour 0, point 0"},
      {"infinity in a later contour", {square, {0, 0, 1, 0, 1, inf}}, ": contour 1, point 2"},
      {"minus infinity as x", {square, square, {0, 0, -inf, 0, 0, 1}}, ": contour 2, point 1"},
      {"1e19", {{0, 0, 1e19f, 0, 0, 1}}, ": contour 0, point 1"},
      {"just beyond 2^60", {{0, 0, 1, 0, 0, -justBeyond}}, ": contour 0, point 2"},
      {"the first of two", {{0, 0, 1, nan, 0, 1}, {inf, 0, 1, 0, 0, 1}}, ": contour 0, point 1"},
      {"after an empty contour", {{}, {0, 0, 1, 0, nan, nan}}, ": contour 1, point 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle h;
    for (const auto& contour : c.contours) {
      AddContour(h.get(), contour.data(), static_cast<int32_t>(contour.size() / 2));
      EXPECT_EQ(GetLastTesselatorError(), nullptr);
    }
    EXPECT_EQ(Tesselate(h.get()), 0);
    EXPECT_EQ(LastError(), Refused + c.message);
    // The refused contours are gone with the pass; new ones count from 0 and
    // carry no note of the old ones.
    AddContour(h.get(), square.data(), 4);
    EXPECT_EQ(Tesselate(h.get()), 1);
    EXPECT_EQ(GetLastTesselatorError(), nullptr);
    const float bad[] = {0, 0, nan, 1, 1, 1};
    AddContour(h.get(), bad, 3);
    EXPECT_EQ(Tesselate(h.get()), 0);
    EXPECT_EQ(LastError(), Refused + ": contour 0, point 1");
  }
}

TEST(FailureReason, NoContour) {
  Handle h;
  EXPECT_EQ(Tesselate(h.get()), 0);
  EXPECT_EQ(LastError(), "no contour was added");
}

// Allocation hooks that count, and refuse the n-th allocation from arming.
int allocations = 0;
int refuseAt = 0;  // 0: refuse nothing
void* Counting(void*, uint32_t size) {
  ++allocations;
  if (refuseAt != 0 && allocations == refuseAt) return nullptr;
  return DefaultMemoryHooks.allocate(DefaultMemoryHooks.userData, size);
}

// Memory running out inside the pass: the first allocation of the sweep
// leaves by the recovery point ("out of memory", nothing sticky: the next
// pass works); the last one, an output array, sets the sticky failure, which
// the next pass names until the handle is released.
TEST(FailureReason, OutOfMemoryInThePass) {
  Handle h;
  Tesselator* tess = LookupTesselator(h.get());
  ASSERT_NE(tess, nullptr);
  const auto allocate = tess->memoryHooks.allocate;
  tess->memoryHooks.allocate = Counting;
  // Nothing kept between passes, so that every pass makes the same
  // allocations.
  ReleaseKeptMemory(&tess->memoryHooks);
  KeptMemory* kept = tess->memoryHooks.kept;
  tess->memoryHooks.kept = nullptr;

  // A pass with nothing refused: how many allocations it makes.
  AddContour(h.get(), square.data(), 4);
  allocations = 0;
  ASSERT_EQ(Tesselate(h.get()), 1);
  const int perPass = allocations;
  ASSERT_GE(perPass, 2);

  AddContour(h.get(), square.data(), 4);
  allocations = 0;
  refuseAt = 1;
  EXPECT_EQ(Tesselate(h.get()), 0);
  EXPECT_EQ(LastError(), "out of memory");
  EXPECT_EQ(tess->allocationFailed, 0);
  refuseAt = 0;
  AddContour(h.get(), square.data(), 4);
  EXPECT_EQ(Tesselate(h.get()), 1) << "a pass abandoned for memory leaves nothing sticky";

  AddContour(h.get(), square.data(), 4);
  allocations = 0;
  refuseAt = perPass;  // the vertex array, allocated last
  EXPECT_EQ(Tesselate(h.get()), 0);
  EXPECT_EQ(LastError(), "out of memory");
  EXPECT_EQ(tess->allocationFailed, 1);
  refuseAt = 0;
  AddContour(h.get(), square.data(), 4);
  EXPECT_EQ(Tesselate(h.get()), 0);
  EXPECT_EQ(LastError(), "an earlier allocation failed; release the tessellator");
  tess->memoryHooks.allocate = allocate;
  tess->memoryHooks.kept = kept;
}

}  // namespace
}  // namespace orvanel
