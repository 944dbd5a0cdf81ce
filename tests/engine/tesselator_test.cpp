// The tessellator object and its pass: state after creation, what a pass does
// to the output arrays and counts, the sticky failure flag, and what a pass
// that runs out of memory at any point leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/tesselator.h"
#include "mesh/contour_input.h"
#include "support/mesh_check.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

const float Square[] = {0, 0, 1, 0, 1, 1, 0, 1};
const float Triangle[] = {0, 0, 2, 0, 0, 2};

// A tessellator on counting hooks, checked for leaks when it goes.
class Pass : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks_ = testing::CountingHooks(counters_);
    tess_ = CreateTesselatorWithHooks(hooks_);
    ASSERT_NE(tess_, nullptr);
    baseline_ = counters_.Outstanding();  // the region pool
  }
  void TearDown() override {
    if (tess_ != nullptr) DestroyTesselator(tess_);
    EXPECT_EQ(counters_.Outstanding(), 0) << "every allocation must be released";
  }

  testing::HookCounters counters_;
  MemoryHooks hooks_{};
  Tesselator* tess_ = nullptr;
  int64_t baseline_ = 0;
};

TEST(Tesselator, NewTesselatorState) {
  Tesselator* tess = CreateTesselator();
  ASSERT_NE(tess, nullptr);
  EXPECT_EQ(tess->mesh, nullptr);
  EXPECT_EQ(tess->allocationFailed, 0);
  EXPECT_EQ(tess->flipToDelaunay, 0);
  EXPECT_EQ(tess->outputVertices, nullptr);
  EXPECT_EQ(tess->outputElements, nullptr);
  EXPECT_EQ(tess->outputVertexCount, 0);
  EXPECT_EQ(tess->outputElementCount, 0);
  EXPECT_EQ(tess->boundsMin[0], 0.0f);
  EXPECT_EQ(tess->boundsMin[1], 0.0f);
  EXPECT_EQ(tess->boundsMax[0], 0.0f);
  EXPECT_EQ(tess->boundsMax[1], 0.0f);
  ASSERT_NE(tess->sweepRegionPool, nullptr);
  EXPECT_STREQ(tess->sweepRegionPool->name, "Regions");
  EXPECT_EQ(tess->sweepRegionPool->hooks, &tess->memoryHooks);
  DestroyTesselator(tess);
}

// The region pool (record, then first block) failing: no tessellator, and
// what was taken from the hooks is back.
TEST(Tesselator, CreationFailsCleanly) {
  for (int64_t k : {1, 2}) {
    testing::HookCounters counters;
    counters.failAt = k;
    EXPECT_EQ(CreateTesselatorWithHooks(testing::CountingHooks(counters)), nullptr) << "failing request " << k;
    EXPECT_EQ(counters.requests, k);
    EXPECT_EQ(counters.Outstanding(), 0);
  }
}

TEST_F(Pass, NoContoursFailsWithNoArrays) {
  EXPECT_EQ(TesselateContours(tess_), 0);
  EXPECT_EQ(tess_->outputVertices, nullptr);
  EXPECT_EQ(tess_->outputElements, nullptr);
  EXPECT_EQ(tess_->outputVertexCount, 0);
  EXPECT_EQ(tess_->outputElementCount, 0);
  EXPECT_EQ(tess_->allocationFailed, 0) << "no contour is not an allocation failure";
}

// Two passes in a row: the first succeeds; the second has nothing to do,
// fails, takes the first pass's arrays away from the caller (their memory is
// kept for the next output) and keeps its counts.
TEST_F(Pass, SecondPassReleasesArraysKeepsCounts) {
  InsertContour(tess_, Square, 4);
  ASSERT_EQ(TesselateContours(tess_), 1);
  EXPECT_EQ(tess_->mesh, nullptr) << "the pass consumes the contours";
  EXPECT_EQ(tess_->outputVertexCount, 4);
  EXPECT_EQ(tess_->outputElementCount, 2);
  float* vertices = tess_->outputVertices;
  int32_t* elements = tess_->outputElements;
  ASSERT_NE(vertices, nullptr);
  ASSERT_NE(elements, nullptr);
  EXPECT_TRUE(counters_.live.count(vertices)) << "arrays come from the tessellator's hooks";
  EXPECT_TRUE(counters_.live.count(elements));
  const int64_t held = counters_.Outstanding();

  EXPECT_EQ(TesselateContours(tess_), 0);
  EXPECT_EQ(tess_->outputVertices, nullptr);
  EXPECT_EQ(tess_->outputElements, nullptr);
  EXPECT_EQ(tess_->outputVertexCount, 4);
  EXPECT_EQ(tess_->outputElementCount, 2);
  EXPECT_EQ(tess_->kept.slots[KeptOutputVertices].block, vertices);
  EXPECT_EQ(tess_->kept.slots[KeptOutputElements].block, elements);
  EXPECT_EQ(counters_.Outstanding(), held);
  EXPECT_LE(tess_->kept.bytes, MaxKeptBytes);
}

// A recycled tessellator runs a pass that fits in what it kept from earlier
// passes without calling the hooks at all, and gives the same output as the
// first pass did.
TEST_F(Pass, PassThatFitsWhatIsKeptCallsNoHook) {
  const float crossing[] = {0, 0, 4, 0, 4, 4, 0, 4, 2, 2, 6, 2, 6, 6, 2, 6};
  auto run = [&] {
    InsertContour(tess_, crossing, 4);
    InsertContour(tess_, crossing + 8, 4);
    tess_->flipToDelaunay = 1;
    EXPECT_EQ(TesselateContours(tess_), 1);
    return std::make_pair(std::vector<float>(tess_->outputVertices, tess_->outputVertices + 2 * tess_->outputVertexCount),
                          std::vector<int32_t>(tess_->outputElements, tess_->outputElements + 3 * tess_->outputElementCount));
  };
  const auto first = run();
  ASSERT_FALSE(first.second.empty());
  InsertContour(tess_, Triangle, 3);  // a smaller pass in between
  ASSERT_EQ(TesselateContours(tess_), 1);
  const int64_t requests = counters_.requests;
  const int64_t releases = counters_.releases;
  EXPECT_EQ(run(), first);
  EXPECT_EQ(counters_.requests, requests) << "no allocation";
  EXPECT_EQ(counters_.releases, releases) << "no release";
}

// A contour of 0 points still makes an (empty) mesh: the pass runs over
// nothing and succeeds with no triangles.
TEST_F(Pass, EmptyContourSucceedsWithNoTriangles) {
  InsertContour(tess_, Square, 0);
  ASSERT_NE(tess_->mesh, nullptr);
  EXPECT_EQ(TesselateContours(tess_), 1);
  EXPECT_EQ(tess_->outputVertexCount, 0);
  EXPECT_EQ(tess_->outputElementCount, 0);
  EXPECT_EQ(tess_->mesh, nullptr);
}

// Once contour input has run out of memory, every later pass returns 0, even
// one that runs through and fills the arrays; only a reset for a new user
// clears the flag.
TEST_F(Pass, AllocationFailureIsSticky) {
  counters_.failAt = counters_.requests + 1;  // the mesh record
  InsertContour(tess_, Square, 4);
  counters_.failAt = -1;
  ASSERT_EQ(tess_->allocationFailed, 1);

  for (int pass = 0; pass < 2; ++pass) {
    InsertContour(tess_, Square, 4);
    EXPECT_EQ(TesselateContours(tess_), 0);
    EXPECT_EQ(tess_->allocationFailed, 1);
    EXPECT_EQ(tess_->outputVertexCount, 4) << "the pass still runs to its end";
    EXPECT_EQ(tess_->outputElementCount, 2);
    EXPECT_NE(tess_->outputElements, nullptr);
  }

  ResetForNewUser(tess_);
  EXPECT_EQ(tess_->allocationFailed, 0);
  InsertContour(tess_, Triangle, 3);
  EXPECT_EQ(TesselateContours(tess_), 1);
  EXPECT_EQ(tess_->outputElementCount, 1);
}

// A reset for a new user drops pending contours and the flag; the last
// pass's arrays and counts stay.
TEST_F(Pass, ResetForNewUserKeepsOutput) {
  InsertContour(tess_, Square, 4);
  ASSERT_EQ(TesselateContours(tess_), 1);
  const float* vertices = tess_->outputVertices;
  const int32_t* elements = tess_->outputElements;
  const std::vector<float> xy(vertices, vertices + 8);
  const int64_t withOutput = counters_.Outstanding();

  InsertContour(tess_, Triangle, 3);  // pending, never tessellated (its mesh reuses kept memory)
  ASSERT_NE(tess_->mesh, nullptr);
  tess_->allocationFailed = 1;
  ResetForNewUser(tess_);
  EXPECT_EQ(tess_->mesh, nullptr);
  EXPECT_EQ(tess_->allocationFailed, 0);
  EXPECT_EQ(counters_.Outstanding(), withOutput) << "the pending mesh goes back to what is kept";
  EXPECT_EQ(tess_->outputVertices, vertices);
  EXPECT_EQ(tess_->outputElements, elements);
  EXPECT_EQ(tess_->outputVertexCount, 4);
  EXPECT_EQ(tess_->outputElementCount, 2);
  EXPECT_EQ(std::vector<float>(vertices, vertices + 8), xy);

  // The next pass sees only the new user's contours.
  InsertContour(tess_, Triangle, 3);
  ASSERT_EQ(TesselateContours(tess_), 1);
  EXPECT_EQ(tess_->outputVertexCount, 3);
  EXPECT_EQ(tess_->outputElementCount, 1);
}

// A pass whose k-th allocation fails, for every k. A failure in the sweep or
// the triangulation abandons the pass: 0, arrays released, counts of the
// earlier pass kept, flag untouched. A failure in output assembly sets the
// flag. A failure in the refinement only skips it, and one of the event
// queue's sort copy only makes the sort run in place: the pass succeeds with
// the same output. Either
// way nothing leaks and the tessellator serves a later pass. Run once with
// nothing kept from the earlier pass (every record and block of the pass
// comes from the hooks) and once with what the earlier pass left kept.
TEST(PassFailure, FailureAtEveryAllocationOfAPass) {
  // Two crossing squares and a triangle: crossings, merged vertices and
  // several faces, so that every stage allocates. Small pools grow often.
  const float a[] = {0, 0, 4, 0, 4, 4, 0, 4};
  const float b[] = {2, 2, 6, 2, 6, 6, 2, 6};
  const float c[] = {1, 5, 3, -1, 5, 5};
  auto makeTesselator = [](testing::HookCounters& counters) {
    MemoryHooks hooks = testing::CountingHooks(counters);
    hooks.edgeItemsPerBlock = hooks.vertexItemsPerBlock = hooks.faceItemsPerBlock = 16;
    hooks.dictItemsPerBlock = hooks.regionItemsPerBlock = 16;
    Tesselator* tess = CreateTesselatorWithHooks(hooks);
    if (tess != nullptr) tess->flipToDelaunay = 1;
    return tess;
  };
  auto addContours = [&](Tesselator* tess) {
    InsertContour(tess, a, 4);
    InsertContour(tess, b, 4);
    InsertContour(tess, c, 3);
  };

  for (const bool keptBefore : {false, true}) {
    SCOPED_TRACE(keptBefore ? "memory kept from the earlier pass" : "nothing kept");
    // An earlier pass whose counts must survive, then the contours of the
    // pass under test.
    auto prepare = [&](Tesselator* tess) {
      InsertContour(tess, Triangle, 3);
      ASSERT_EQ(TesselateContours(tess), 1);
      ASSERT_EQ(tess->outputElementCount, 1);
      if (!keptBefore) ReleaseKeptMemory(&tess->memoryHooks);
      addContours(tess);
      ASSERT_EQ(tess->allocationFailed, 0);
    };
    int64_t allocationsOfPass = 0;
    int32_t goodVertices = 0, goodElements = 0;
    {
      testing::HookCounters counters;
      Tesselator* tess = makeTesselator(counters);
      ASSERT_NE(tess, nullptr);
      prepare(tess);
      const int64_t start = counters.requests;
      ASSERT_EQ(TesselateContours(tess), 1);
      allocationsOfPass = counters.requests - start;
      goodVertices = tess->outputVertexCount;
      goodElements = tess->outputElementCount;
      DestroyTesselator(tess);
      EXPECT_EQ(counters.Outstanding(), 0);
    }
    ASSERT_GT(allocationsOfPass, 2);

    int abandoned = 0, outputFailures = 0, passSucceeded = 0;
    for (int64_t k = 1; k <= allocationsOfPass; ++k) {
      SCOPED_TRACE(::testing::Message() << "failing allocation " << k << " of " << allocationsOfPass);
      testing::HookCounters counters;
      Tesselator* tess = makeTesselator(counters);
      ASSERT_NE(tess, nullptr);
      prepare(tess);

      counters.failAt = counters.requests + k;
      const int32_t result = TesselateContours(tess);
      counters.failAt = -1;
      EXPECT_EQ(tess->dictionary, nullptr);
      EXPECT_EQ(tess->eventQueue, nullptr);
      EXPECT_EQ(tess->mesh, nullptr);
      if (result == 1) {
        // Only the refinement and the sort's copy may go without memory: the
        // refinement skips its work and the triangulation stands; the sort
        // runs in place.
        ++passSucceeded;
        EXPECT_EQ(tess->allocationFailed, 0);
        EXPECT_EQ(tess->outputVertexCount, goodVertices);
        EXPECT_EQ(tess->outputElementCount, goodElements);
      } else if (tess->allocationFailed == 0) {
        ++abandoned;
        EXPECT_EQ(tess->outputVertices, nullptr);
        EXPECT_EQ(tess->outputElements, nullptr);
        EXPECT_EQ(tess->outputVertexCount, 3);
        EXPECT_EQ(tess->outputElementCount, 1);
        // The abandoned pass dropped its (possibly broken) mesh above; the
        // next pass sees only the contours added after it.
        addContours(tess);
        EXPECT_EQ(TesselateContours(tess), 1);
        EXPECT_EQ(tess->outputVertexCount, goodVertices);
        EXPECT_EQ(tess->outputElementCount, goodElements);
      } else {
        ++outputFailures;
        addContours(tess);
        EXPECT_EQ(TesselateContours(tess), 0) << "sticky after output assembly failed";
      }
      EXPECT_LE(tess->kept.bytes, MaxKeptBytes);
      DestroyTesselator(tess);
      EXPECT_EQ(counters.Outstanding(), 0);
    }
    if (!keptBefore) {
      EXPECT_EQ(outputFailures, 2) << "the element array and the vertex array";
      EXPECT_EQ(passSucceeded, 2) << "the refinement's stack, the sort's copy";
      EXPECT_EQ(abandoned, allocationsOfPass - 4);
    } else {
      // The refinement's stack of the triangle serves again; what the
      // larger pass still asks for belongs to the mesh, the queue and the
      // sweep, or outgrows the triangle's arrays.
      EXPECT_EQ(outputFailures, 2) << "both arrays outgrow the triangle's";
      EXPECT_EQ(passSucceeded, 1) << "the sort's copy outgrows the triangle's";
      EXPECT_EQ(abandoned, allocationsOfPass - 3);
      EXPECT_GT(abandoned, 0);
    }
  }
}

}  // namespace
}  // namespace orvanel
