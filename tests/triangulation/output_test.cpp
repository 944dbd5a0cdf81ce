// Output assembly: numbering, layout and the failure states of the arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "engine/tesselator.h"
#include "face_fixture.h"
#include "mesh/contour_input.h"
#include "support/test_hooks.h"
#include "triangulation/output.h"

namespace orvanel {
namespace {

using testing::FaceFixture;
using testing::HookCounters;
using testing::Uv;

// A tessellator with counting hooks that runs whole passes; checks for
// leaks when it goes.
class PassFixture {
 public:
  PassFixture() : tess_(CreateTesselatorWithHooks(testing::CountingHooks(counters_))) { EXPECT_NE(tess_, nullptr); }
  ~PassFixture() {
    DestroyTesselator(tess_);
    EXPECT_EQ(counters_.Outstanding(), 0);
  }
  PassFixture(const PassFixture&) = delete;
  PassFixture& operator=(const PassFixture&) = delete;

  void Add(const std::vector<Uv>& ring) {
    std::vector<float> xy;
    for (const Uv& p : ring) {
      xy.push_back(p.first);
      xy.push_back(p.second);
    }
    InsertContour(tess_, xy.data(), static_cast<int32_t>(ring.size()));
  }
  int32_t Run() { return TesselateContours(tess_); }

  Uv Vertex(int32_t k) const { return {tess_->outputVertices[2 * k], tess_->outputVertices[2 * k + 1]}; }
  std::vector<int32_t> Elements() const {
    return {tess_->outputElements, tess_->outputElements + 3 * tess_->outputElementCount};
  }

  Tesselator* tess() const { return tess_; }
  HookCounters& counters() { return counters_; }

 private:
  HookCounters counters_;
  Tesselator* tess_;
};

const std::vector<Uv> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(BuildOutput, NoInsideFaceGivesEmptyArraysAndSuccess) {
  // A contour of two points and a collinear one enclose nothing.
  PassFixture fx;
  fx.Add({{0, 0}, {5, 5}});
  fx.Add({{0, 0}, {1, 1}, {2, 2}});
  EXPECT_EQ(fx.Run(), 1);
  EXPECT_EQ(fx.tess()->outputVertexCount, 0);
  EXPECT_EQ(fx.tess()->outputElementCount, 0);
  EXPECT_NE(fx.tess()->outputVertices, nullptr);  // allocated with size 0
  EXPECT_NE(fx.tess()->outputElements, nullptr);
}

TEST(BuildOutput, TriangleIsNumberedInWalkOrderWithInputCoordinates) {
  // Either way round, the output lists the input corners in a rotation of
  // their input order, and the one triangle is 0, 1, 2.
  const std::vector<std::vector<Uv>> triangles = {
      {{0.25f, -1.5f}, {3, 0}, {0.1f, 2}},
      {{0.1f, 2}, {3, 0}, {0.25f, -1.5f}},
  };
  for (const auto& corners : triangles) {
    PassFixture fx;
    fx.Add(corners);
    ASSERT_EQ(fx.Run(), 1);
    ASSERT_EQ(fx.tess()->outputVertexCount, 3);
    ASSERT_EQ(fx.tess()->outputElementCount, 1);
    EXPECT_EQ(fx.Elements(), (std::vector<int32_t>{0, 1, 2}));
    int start = -1;
    for (int i = 0; i < 3; ++i) {
      if (fx.Vertex(0) == corners[i]) start = i;
    }
    ASSERT_GE(start, 0) << "vertex 0 is not an input corner";
    for (int k = 0; k < 3; ++k) EXPECT_EQ(fx.Vertex(k), corners[(start + k) % 3]);
  }
}

TEST(BuildOutput, SquareGivesTwoTrianglesOverFourVertices) {
  PassFixture fx;
  fx.Add(kSquare);
  fx.Add({{7, 7}, {8, 9}});  // two points: no area, not in the output
  ASSERT_EQ(fx.Run(), 1);
  ASSERT_EQ(fx.tess()->outputVertexCount, 4);
  ASSERT_EQ(fx.tess()->outputElementCount, 2);
  std::vector<int> uses(4, 0);
  for (int32_t k : fx.Elements()) {
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 4);
    ++uses[k];
  }
  // Every vertex used; the diagonal's two ends by both triangles.
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 2), 2);
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 1), 2);
  std::vector<Uv> listed;
  for (int k = 0; k < 4; ++k) listed.push_back(fx.Vertex(k));
  EXPECT_EQ(testing::Sorted(listed), testing::Sorted(kSquare));
}

TEST(BuildOutput, CrossingVertexIsListedOnceAndShared) {
  // Two overlapping squares; their boundaries cross at (2,1) and (1,2), and
  // the overlap (winding 2) is outside.
  PassFixture fx;
  fx.Add({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  fx.Add({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
  ASSERT_EQ(fx.Run(), 1);
  const int32_t n = fx.tess()->outputVertexCount;
  for (const Uv& crossing : {Uv(2, 1), Uv(1, 2)}) {
    SCOPED_TRACE(::testing::Message() << "(" << crossing.first << "," << crossing.second << ")");
    std::vector<int32_t> found;
    for (int32_t k = 0; k < n; ++k) {
      if (fx.Vertex(k) == crossing) found.push_back(k);
    }
    ASSERT_EQ(found.size(), 1u);
    const std::vector<int32_t> elements = fx.Elements();
    EXPECT_GE(std::count(elements.begin(), elements.end(), found[0]), 2);
  }
  std::vector<int> uses(n, 0);
  for (int32_t k : fx.Elements()) {
    ASSERT_GE(k, 0);
    ASSERT_LT(k, n);
    ++uses[k];
  }
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0);
}

// Hooks that pad every block with guard bytes, to see any write past the
// requested size.
struct GuardedHeap {
  static constexpr std::size_t kGuard = 32;  // bytes after each block; more than one overrun entry
  static constexpr unsigned char kPattern = 0xA5;
  std::map<void*, uint32_t> live;
  int64_t overruns = 0;

  static void* Allocate(void* user, uint32_t size) {
    auto* heap = static_cast<GuardedHeap*>(user);
    auto* block = static_cast<unsigned char*>(std::malloc(size + kGuard));
    if (block == nullptr) return nullptr;
    std::memset(block + size, kPattern, kGuard);
    heap->live[block] = size;
    return block;
  }
  static void* Reallocate(void* user, void* block, uint32_t size) {
    auto* heap = static_cast<GuardedHeap*>(user);
    heap->Check(block);
    heap->live.erase(block);
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + kGuard));
    if (moved == nullptr) return nullptr;
    std::memset(moved + size, kPattern, kGuard);
    heap->live[moved] = size;
    return moved;
  }
  static void Release(void* user, void* block) {
    auto* heap = static_cast<GuardedHeap*>(user);
    heap->Check(block);
    heap->live.erase(block);
    std::free(block);
  }
  void Check(void* block) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    const uint32_t size = live.at(block);
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (bytes[size + i] != kPattern) {
        ++overruns;
        return;
      }
    }
  }
  MemoryHooks Hooks() {
    MemoryHooks hooks{};
    hooks.allocate = Allocate;
    hooks.reallocate = Reallocate;
    hooks.release = Release;
    hooks.userData = this;
    return hooks;
  }
};

TEST(BuildOutput, WritesExactlyThreeEntriesPerInsideFace) {
  // Faces that are not triangles (a two-point contour marked inside, a
  // square left uncut): the two-edge face gives its two corners and -1, the
  // square its first three corners, and nothing is written past the array.
  GuardedHeap heap;
  {
    FaceFixture fx(heap.Hooks());
    // The square last, so that a fourth entry would land past the array.
    fx.AddInsideFace({{5, 5}, {6, 5}});
    fx.AddInsideFace(kSquare);
    BuildOutput(fx.tess(), fx.mesh());
    Tesselator* t = fx.tess();
    ASSERT_EQ(t->allocationFailed, 0);
    ASSERT_EQ(t->outputElementCount, 2);
    ASSERT_EQ(t->outputVertexCount, 6);
    const std::vector<int32_t> elements(t->outputElements, t->outputElements + 6);
    EXPECT_EQ(elements, (std::vector<int32_t>{0, 1, -1, 2, 3, 4}));
    // Every numbered vertex has its coordinates, also the square's fourth
    // corner, which no element refers to.
    const MeshVertex* head = &fx.mesh()->vertexHead;
    int numbered = 0;
    for (const MeshVertex* v = head->next; v != head; v = v->next) {
      if (v->outputIndex == UndefinedIndex) continue;
      ++numbered;
      EXPECT_EQ(t->outputVertices[2 * v->outputIndex], v->position[0]) << "vertex " << v->outputIndex;
      EXPECT_EQ(t->outputVertices[2 * v->outputIndex + 1], v->position[1]) << "vertex " << v->outputIndex;
    }
    EXPECT_EQ(numbered, 6);
    heap.Check(t->outputElements);
    heap.Check(t->outputVertices);
    EXPECT_EQ(heap.overruns, 0);
  }
  EXPECT_EQ(heap.overruns, 0);
  EXPECT_TRUE(heap.live.empty());
}

// Allocation requests of a second pass (over the square) after a first pass
// over a triangle, on a tessellator that has done nothing else.
int64_t RequestsOfSecondPass() {
  PassFixture fx;
  fx.Add({{0, 0}, {1, 0}, {0, 1}});
  EXPECT_EQ(fx.Run(), 1);
  fx.Add(kSquare);
  const int64_t before = fx.counters().requests;
  EXPECT_EQ(fx.Run(), 1);
  return fx.counters().requests - before;
}

TEST(BuildOutput, FailedArraysLeaveDocumentedState) {
  const int64_t passRequests = RequestsOfSecondPass();
  // The element array and then the vertex array are the pass's last two
  // requests; nothing after them allocates.
  for (int64_t fromEnd : {1, 0}) {
    SCOPED_TRACE(fromEnd == 1 ? "element array fails" : "vertex array fails");
    PassFixture fx;
    fx.Add({{0, 0}, {1, 0}, {0, 1}});
    ASSERT_EQ(fx.Run(), 1);
    fx.Add(kSquare);
    fx.counters().failAt = fx.counters().requests + passRequests - fromEnd;
    EXPECT_EQ(fx.Run(), 0);
    Tesselator* t = fx.tess();
    EXPECT_EQ(t->allocationFailed, 1);
    EXPECT_EQ(t->mesh, nullptr);
    EXPECT_EQ(t->outputVertices, nullptr);
    EXPECT_EQ(t->outputElementCount, 2);
    if (fromEnd == 1) {
      EXPECT_EQ(t->outputElements, nullptr);
      EXPECT_EQ(t->outputVertexCount, 3);  // still the triangle's
    } else {
      EXPECT_NE(t->outputElements, nullptr);
      EXPECT_EQ(t->outputVertexCount, 4);
    }
    // Sticky: the next pass runs to its end and fills the arrays, but fails.
    fx.counters().failAt = -1;
    fx.Add(kSquare);
    EXPECT_EQ(fx.Run(), 0);
    EXPECT_NE(t->outputVertices, nullptr);
    EXPECT_NE(t->outputElements, nullptr);
    EXPECT_EQ(t->outputVertexCount, 4);
  }
}

}  // namespace
}  // namespace orvanel
