// Passes that fail: unusable coordinates, and memory running out at any
// allocation of a pass. A failed pass reports 0 with no output arrays and
// the counts of the previous pass, leaves nothing behind (no mesh, no event
// queue, no dictionary, every region back in the "Regions" pool), and the
// same tessellator then serves the next contours as if nothing happened.
// These go through TesselateContours, the only place that catches a pass
// abandoned deep inside the sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/tesselator.h"
#include "mesh/contour_input.h"
#include "support/oracle.h"
#include "support/test_hooks.h"
#include "sweep_harness.h"

namespace orvanel {
namespace {

using oracle::Ring;
using testing::Harness;
using testing::PoolUse;
using testing::Rings;

constexpr int32_t SmallestBlock = 16;


struct Output {
  std::vector<float> vertices;
  std::vector<int32_t> elements;
  bool operator==(const Output&) const = default;
};

Output OutputOf(const Tesselator* tess) {
  Output out;
  if (tess->outputVertices != nullptr) {
    out.vertices.assign(tess->outputVertices, tess->outputVertices + 2 * tess->outputVertexCount);
  }
  if (tess->outputElements != nullptr) {
    out.elements.assign(tess->outputElements, tess->outputElements + 3 * tess->outputElementCount);
  }
  return out;
}

// The output of the last pass as the oracle sees it.
void ExpectGoodOutput(const Tesselator* tess, const Rings& rings, bool inCircle = true) {
  ASSERT_NE(tess->outputVertices, nullptr);
  ASSERT_NE(tess->outputElements, nullptr);
  oracle::CheckOptions options;
  options.checkInCircle = inCircle;
  const oracle::TriangulationReport rep = oracle::CheckTriangulation(
      rings, tess->outputVertices, tess->outputVertexCount, tess->outputElements, tess->outputElementCount, options);
  EXPECT_TRUE(rep.ok) << rep.message;
}

// What every abandoned pass must leave: no arrays, earlier counts, no sweep
// state, no mesh, every region free.
void ExpectAbandoned(const Tesselator* tess, int32_t vertexCount, int32_t elementCount) {
  EXPECT_EQ(tess->outputVertices, nullptr);
  EXPECT_EQ(tess->outputElements, nullptr);
  EXPECT_EQ(tess->outputVertexCount, vertexCount);
  EXPECT_EQ(tess->outputElementCount, elementCount);
  EXPECT_EQ(tess->mesh, nullptr);
  EXPECT_EQ(tess->eventQueue, nullptr);
  EXPECT_EQ(tess->dictionary, nullptr);
  EXPECT_EQ(PoolUse(tess->sweepRegionPool).first, PoolUse(tess->sweepRegionPool).second) << "regions not returned";
}

const Ring kSquare = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
const Ring kTriangle = {{0, 0}, {3, 0}, {0, 3}};

Ring Star(int points, int step, double radius) {
  Ring r;
  for (int k = 0; k < points; ++k) {
    const double a = M_PI / 2 + 2 * M_PI * k * step / points;
    r.push_back({static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a))});
  }
  return r;
}

TEST(PassFailure, UnusableCoordinatesFailThePassBeforeProjection) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float limit = std::ldexp(1.0f, 60);
  const float aboveLimit = std::nextafter(limit, inf);
  struct Case {
    const char* name;
    float value;
    int coordinate;  // 0: x, 1: y
  };
  const std::vector<Case> cases = {
      {"NaN x", nan, 0},           {"NaN y", nan, 1},         {"+inf x", inf, 0},
      {"-inf y", -inf, 1},         {"just above 2^60", aboveLimit, 0}, {"below -2^60", -aboveLimit, 1},
      {"2^61", 2 * limit, 1},      {"float max", std::numeric_limits<float>::max(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.Add({kSquare});
    ASSERT_EQ(TesselateContours(h.tess()), 1);
    ASSERT_EQ(h.tess()->outputVertexCount, 4);
    ASSERT_EQ(h.tess()->outputElementCount, 2);
    // What stays between passes: the square's output arrays become memory
    // kept for the next output.
    const int64_t idle = h.counters().Outstanding();
    const float boundsMax[2] = {h.tess()->boundsMax[0], h.tess()->boundsMax[1]};

    // One bad coordinate in the second of two contours spoils the whole pass.
    std::vector<float> bad = {10, 10, 12, 10, 11, 12};
    bad[2 + c.coordinate] = c.value;
    h.Add({kTriangle});
    InsertContour(h.tess(), bad.data(), 3);
    EXPECT_EQ(TesselateContours(h.tess()), 0);
    ExpectAbandoned(h.tess(), 4, 2);
    EXPECT_EQ(h.tess()->allocationFailed, 0);
    EXPECT_EQ(h.counters().Outstanding(), idle) << "the mesh of the failed pass was kept";
    // Refused before projection: the bounds are still those of the square.
    EXPECT_EQ(h.tess()->boundsMax[0], boundsMax[0]);
    EXPECT_EQ(h.tess()->boundsMax[1], boundsMax[1]);

    // The next contours start a fresh mesh.
    h.Add({kTriangle});
    ASSERT_EQ(TesselateContours(h.tess()), 1);
    EXPECT_EQ(h.tess()->outputVertexCount, 3);
    EXPECT_EQ(h.tess()->outputElementCount, 1);
    ExpectGoodOutput(h.tess(), {kTriangle});
  }
}

TEST(PassFailure, CoordinatesOfMagnitude2To60AreStillUsable) {
  const double m = std::ldexp(1.0, 60);
  const Rings rings = {{{-m, -m}, {m, -m}, {m, m}, {-m, m}}, {{-m / 2, -m / 2}, {m / 2, m / 2}, {m / 2, -m / 2}, {-m / 2, m / 2}}};
  Harness h;
  h.Add(rings);
  ASSERT_EQ(TesselateContours(h.tess()), 1);
  ExpectGoodOutput(h.tess(), rings);
}

struct FailureInput {
  const char* name;
  Rings rings;
};

std::vector<FailureInput> FailureInputs() {
  return {
      {"square", {kSquare}},
      {"square with hole", {{{0, 0}, {8, 0}, {8, 8}, {0, 8}}, {{2, 2}, {2, 6}, {6, 6}, {6, 2}}}},
      {"pentagram over a square (crossings)", {Star(5, 2, 10), {{-3, -3}, {3, -3}, {3, 12}, {-3, 12}}}},
      // 189 crossings, many found ahead at once: the queue's heap outgrows
      // the room it was sized with, and small pool blocks fill mid-sweep.
      {"star of 21 points, step 10", {Star(21, 10, 20)}},
  };
}

// Fails each allocation request of a pass in turn, on the default pool sizes
// and on the smallest ones, and checks the aftermath.
TEST(PassFailure, EveryAllocationOfAPassCanFail) {
  for (const int32_t blockItems : {0, SmallestBlock}) {
    const bool smallBlocks = blockItems != 0;
    for (const FailureInput& input : FailureInputs()) {
      SCOPED_TRACE(std::string(input.name) + (smallBlocks ? ", small pool blocks" : ", default pool blocks"));
      Output reference;
      int64_t passRequests = 0;
      {
        Harness h(blockItems, blockItems);
        h.Add(input.rings);
        const int64_t before = h.counters().requests;
        ASSERT_EQ(TesselateContours(h.tess()), 1);
        passRequests = h.counters().requests - before;
        ExpectGoodOutput(h.tess(), input.rings);
        reference = OutputOf(h.tess());
      }
      ASSERT_GT(passRequests, 2);
      for (int64_t k = 1; k <= passRequests; ++k) {
        SCOPED_TRACE("failing request " + std::to_string(k) + " of " + std::to_string(passRequests));
        Harness h(blockItems, blockItems);
        h.Add(input.rings);
        h.counters().failAt = h.counters().requests + k;
        const int32_t result = TesselateContours(h.tess());
        h.counters().failAt = -1;
        const bool sticky = h.tess()->allocationFailed != 0;
        if (result == 1) {
          // Only the refinement's stack (the triangulation is then complete
          // but perhaps not Delaunay) and the sort's copy of the queue's
          // keys (the sort then runs in place) fail silently.
          EXPECT_FALSE(sticky);
          ExpectGoodOutput(h.tess(), input.rings, /*inCircle=*/false);
          EXPECT_EQ(h.tess()->mesh, nullptr);
        } else if (sticky) {
          // Output assembly ran out: the pass ran to its end regardless.
          EXPECT_EQ(h.tess()->mesh, nullptr);
        } else {
          ExpectAbandoned(h.tess(), 0, 0);
        }
        if (::testing::Test::HasFatalFailure()) return;
        // The same tessellator again, on the same input: the same result as
        // a fresh one (a sticky output failure still reports 0).
        h.Add(input.rings);
        EXPECT_EQ(TesselateContours(h.tess()), sticky ? 0 : 1);
        EXPECT_TRUE(OutputOf(h.tess()) == reference) << "output differs after a failed pass";
        if (::testing::Test::HasFailure()) return;  // the first failing k tells the story
      }
    }
  }
}

TEST(PassFailure, QueueThatCannotGrowFailsThePass) {
  const FailureInput input = FailureInputs().back();
  Harness h;
  h.Add(input.rings);
  ASSERT_EQ(TesselateContours(h.tess()), 1);
  ASSERT_GT(h.counters().reallocations, 0) << "the input no longer makes the queue grow";
  const int32_t vertexCount = h.tess()->outputVertexCount, elementCount = h.tess()->outputElementCount;
  const Output reference = OutputOf(h.tess());

  h.Add(input.rings);
  h.counters().failReallocations = true;
  EXPECT_EQ(TesselateContours(h.tess()), 0);
  h.counters().failReallocations = false;
  ExpectAbandoned(h.tess(), vertexCount, elementCount);

  h.Add(input.rings);
  ASSERT_EQ(TesselateContours(h.tess()), 1);
  EXPECT_TRUE(OutputOf(h.tess()) == reference);
}

TEST(PassFailure, RepeatedFailingPassesDoNotGrowMemory) {
  const FailureInput input = FailureInputs().back();
  // Small mesh and dictionary blocks, so that failures strike mid-sweep; the
  // default region blocks never grow for this input, so that every round
  // makes the same requests and the k-th is the same allocation each time.
  auto harness = [] { return std::make_unique<Harness>(SmallestBlock, 0); };
  // The requests whose failure abandons the pass (not the refinement's,
  // which fail silently, nor the output's, which are sticky).
  std::vector<int64_t> abandoning;
  for (int64_t k = 1;; ++k) {
    auto h = harness();
    h->tess()->memoryHooks.kept = nullptr;  // nothing kept: every round asks the hooks the same
    h->Add(input.rings);
    const int64_t before = h->counters().requests;
    h->counters().failAt = before + k;
    const int32_t result = TesselateContours(h->tess());
    if (h->counters().requests - before < k) break;  // the pass made fewer than k requests
    if (result == 0 && h->tess()->allocationFailed == 0) abandoning.push_back(k);
  }
  ASSERT_GE(abandoning.size(), 3u);
  // Early (queue), middle (sweep records) and late (triangulation) failures.
  for (const int64_t k : {abandoning.front(), abandoning[abandoning.size() / 2], abandoning.back()}) {
    SCOPED_TRACE("failing request " + std::to_string(k));
    auto owner = harness();
    Harness& h = *owner;
    h.tess()->memoryHooks.kept = nullptr;
    const int64_t idle = h.counters().Outstanding();
    for (int round = 0; round < 30; ++round) {
      h.Add(input.rings);
      h.counters().failAt = h.counters().requests + k;
      ASSERT_EQ(TesselateContours(h.tess()), 0) << "round " << round;
      h.counters().failAt = -1;
      ASSERT_EQ(h.tess()->mesh, nullptr);
      EXPECT_EQ(h.counters().Outstanding(), idle) << "round " << round;
      EXPECT_EQ(PoolUse(h.tess()->sweepRegionPool).first, PoolUse(h.tess()->sweepRegionPool).second);
    }
    h.Add(input.rings);
    EXPECT_EQ(TesselateContours(h.tess()), 1);
    ExpectGoodOutput(h.tess(), input.rings);
  }
}

}  // namespace
}  // namespace orvanel
