// The exported functions: unknown handles, the error message, recycling of
// tessellators (most recently released first, with nothing pending, no
// sticky failure and the default fill rule, the last output still
// readable), the fill rule, pass results seen through the getters, and many
// threads at once.
//
// The registry is process-wide and shared by every test of this program, so
// no test here depends on which handle numbers or idle tessellators the
// others left; exact handle numbers are checked by a separate program that
// starts from an empty registry (standalone/dlopen_registry.c).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/tesselator.h"
#include "exports/registry.h"
#include "orvanel.h"

namespace orvanel {
namespace {

const char* const InvalidKey = "invalid map<K, T> key";

// A handle held for the length of a scope.
class Held {
 public:
  Held() : handle_(GetTesselator()) {}
  ~Held() {
    if (handle_ >= 0) ReleaseTesselator(handle_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  TesselatorHandle get() const { return handle_; }
  // Releases now; the handle must not be used afterwards.
  void Release() {
    ReleaseTesselator(handle_);
    handle_ = -1;
  }

 private:
  TesselatorHandle handle_;
};

std::vector<float> Square(float x, float y, float side) { return {x, y, x + side, y, x + side, y + side, x, y + side}; }

std::string LastError() {
  const char* message = GetLastTesselatorError();
  return message == nullptr ? std::string("(none)") : std::string(message);
}

// Sum of the signed areas of the output triangles, in doubles.
double TriangleArea(TesselatorHandle h) {
  const float* xy = GetVertices(h);
  const int32_t* tri = GetElements(h);
  const int32_t nv = GetVertexCount(h);
  double area = 0;
  for (int32_t t = 0; t < GetElementCount(h); ++t) {
    for (int c = 0; c < 3; ++c) {
      if (tri[3 * t + c] < 0 || tri[3 * t + c] >= nv) return NAN;
    }
    const float* a = xy + 2 * tri[3 * t];
    const float* b = xy + 2 * tri[3 * t + 1];
    const float* c = xy + 2 * tri[3 * t + 2];
    area += 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]));
  }
  return area;
}

// Every export that takes a handle, with a handle that is not in use: the
// message, the neutral result, and a working call right after (the registry
// mutex was released on the failure path).
TEST(Exports, UnknownHandleFailsEveryExport) {
  Held valid;
  ASSERT_GE(valid.get(), 0);
  const int32_t retainedCount = GetElementCount(valid.get());  // of a previous user, if recycled
  const auto square = Square(0, 0, 1);
  AddContour(valid.get(), square.data(), 4);
  ASSERT_EQ(GetLastTesselatorError(), nullptr);

  TesselatorHandle released;
  {
    Held other;
    released = other.get();
  }
  ASSERT_NE(released, valid.get());

  struct Call {
    const char* name;
    bool (*neutral)(TesselatorHandle);  // calls the export; true when its result is the neutral one
  };
  const Call calls[] = {
      {"ReleaseTesselator", [](TesselatorHandle h) { ReleaseTesselator(h); return true; }},
      {"AddContour", [](TesselatorHandle h) {
         const float p[] = {5, 5, 6, 5, 6, 6};
         AddContour(h, p, 3);
         return true;
       }},
      {"Tesselate", [](TesselatorHandle h) { return Tesselate(h) == 0; }},
      {"GetVertices", [](TesselatorHandle h) { return GetVertices(h) == nullptr; }},
      {"GetVertexCount", [](TesselatorHandle h) { return GetVertexCount(h) == 0; }},
      {"GetElements", [](TesselatorHandle h) { return GetElements(h) == nullptr; }},
      {"GetElementCount", [](TesselatorHandle h) { return GetElementCount(h) == 0; }},
      {"SetFillRule", [](TesselatorHandle h) { SetFillRule(h, ORVANEL_FILL_NONZERO); return true; }},
  };
  for (TesselatorHandle unknown : {-1, INT32_MIN, INT32_MAX, released}) {
    for (const Call& call : calls) {
      SCOPED_TRACE(::testing::Message() << call.name << "(" << unknown << ")");
      EXPECT_TRUE(call.neutral(unknown));
      EXPECT_EQ(LastError(), InvalidKey);
      // The next call with a valid handle works and clears the message.
      EXPECT_EQ(GetElementCount(valid.get()), retainedCount);
      EXPECT_EQ(GetLastTesselatorError(), nullptr);
    }
  }

  // Nothing reached the valid tessellator: it holds only its own square,
  // under its own (odd) rule.
  EXPECT_EQ(LookupTesselator(valid.get())->fillRule, ORVANEL_FILL_ODD);
  ASSERT_EQ(Tesselate(valid.get()), 1);
  EXPECT_EQ(GetVertexCount(valid.get()), 4);
  EXPECT_EQ(GetElementCount(valid.get()), 2);
  EXPECT_DOUBLE_EQ(TriangleArea(valid.get()), 1.0);
}

// Releasing a handle twice: the second call fails and changes nothing.
TEST(Exports, ReleaseTwiceFails) {
  Held a;
  TesselatorHandle h = a.get();
  Tesselator* tess = LookupTesselator(h);
  a.Release();
  EXPECT_EQ(GetLastTesselatorError(), nullptr);
  ReleaseTesselator(h);
  EXPECT_EQ(LastError(), InvalidKey);
  // The tessellator was pushed once: the next handle gets it, and the one
  // after that gets another.
  Held b;
  Held c;
  EXPECT_EQ(LookupTesselator(b.get()), tess);
  EXPECT_NE(LookupTesselator(c.get()), tess);
}

// Every successful call clears the message of an earlier failure.
TEST(Exports, SuccessClearsLastError) {
  Held h;
  const auto square = Square(0, 0, 1);
  auto fail = [] {
    GetVertexCount(-1);
    ASSERT_EQ(LastError(), InvalidKey);
  };
  fail();
  AddContour(h.get(), square.data(), 4);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "AddContour";
  fail();
  EXPECT_EQ(Tesselate(h.get()), 1);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "Tesselate";
  fail();
  EXPECT_NE(GetVertices(h.get()), nullptr);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "GetVertices";
  fail();
  EXPECT_EQ(GetVertexCount(h.get()), 4);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "GetVertexCount";
  fail();
  EXPECT_NE(GetElements(h.get()), nullptr);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "GetElements";
  fail();
  EXPECT_EQ(GetElementCount(h.get()), 2);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "GetElementCount";
  fail();
  EXPECT_EQ(Tesselate(h.get()), 0);
  EXPECT_EQ(LastError(), "no contour was added") << "Tesselate with nothing to do";
  fail();
  SetFillRule(h.get(), ORVANEL_FILL_ODD);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "SetFillRule";
  fail();
  TesselatorHandle other = GetTesselator();
  EXPECT_GE(other, 0);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "GetTesselator";
  fail();
  ReleaseTesselator(other);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "ReleaseTesselator";
}

// The message belongs to the thread whose call failed.
TEST(Exports, LastErrorIsPerThread) {
  GetVertexCount(-1);
  ASSERT_EQ(LastError(), InvalidKey);
  std::string seenByOther;
  std::thread([&] { seenByOther = LastError(); }).join();
  EXPECT_EQ(seenByOther, "(none)");
  EXPECT_EQ(LastError(), InvalidKey) << "another thread's calls leave this thread's message";
  std::thread([] { GetVertexCount(-1); }).join();
  Held h;
  std::thread([] { ReleaseTesselator(-5); }).join();
  EXPECT_EQ(GetLastTesselatorError(), nullptr);
}

// The tessellator released last is handed out first, and so on down the
// stack; each is recognised by its own retained output counts.
TEST(Exports, RecyclesMostRecentlyReleasedFirst) {
  auto a = std::make_unique<Held>();
  auto b = std::make_unique<Held>();
  Tesselator* ta = LookupTesselator(a->get());
  Tesselator* tb = LookupTesselator(b->get());
  ASSERT_NE(ta, tb);
  const auto square = Square(0, 0, 1);  // 4 vertices, 2 triangles
  const float triangle[] = {0, 0, 1, 0, 0, 1};  // 3 vertices, 1 triangle
  AddContour(a->get(), square.data(), 4);
  AddContour(b->get(), triangle, 3);
  ASSERT_EQ(Tesselate(a->get()), 1);
  ASSERT_EQ(Tesselate(b->get()), 1);
  a.reset();
  b.reset();

  Held first;
  EXPECT_EQ(LookupTesselator(first.get()), tb);
  EXPECT_EQ(GetVertexCount(first.get()), 3);
  EXPECT_EQ(GetElementCount(first.get()), 1);
  Held second;
  EXPECT_EQ(LookupTesselator(second.get()), ta);
  EXPECT_EQ(GetVertexCount(second.get()), 4);
  EXPECT_EQ(GetElementCount(second.get()), 2);
  EXPECT_EQ(LookupTesselator(first.get())->flipToDelaunay, 1);
  EXPECT_EQ(LookupTesselator(second.get())->flipToDelaunay, 1);
}

// Two overlapping counter-clockwise squares of side 2: the overlap (area 1)
// winds twice, so the area is 6 under odd, 7 under nonzero and positive, 0
// under negative.
double OverlapArea(TesselatorHandle h) {
  const auto a = Square(0, 0, 2);
  const auto b = Square(1, 1, 2);
  AddContour(h, a.data(), 4);
  AddContour(h, b.data(), 4);
  if (Tesselate(h) != 1) return NAN;
  return TriangleArea(h);
}

// The rule holds for every following pass of the handle, and setting it
// keeps the contours already added.
TEST(Exports, FillRuleAppliesToFollowingPasses) {
  Held h;
  EXPECT_DOUBLE_EQ(OverlapArea(h.get()), 6.0) << "odd by default";
  const auto a = Square(0, 0, 2);
  const auto b = Square(1, 1, 2);
  AddContour(h.get(), a.data(), 4);
  SetFillRule(h.get(), ORVANEL_FILL_NONZERO);
  AddContour(h.get(), b.data(), 4);
  ASSERT_EQ(Tesselate(h.get()), 1);
  EXPECT_DOUBLE_EQ(TriangleArea(h.get()), 7.0) << "nonzero, with the contour added before the call";
  EXPECT_DOUBLE_EQ(OverlapArea(h.get()), 7.0) << "nonzero still";
  SetFillRule(h.get(), ORVANEL_FILL_NEGATIVE);
  EXPECT_DOUBLE_EQ(OverlapArea(h.get()), 0.0);
  EXPECT_EQ(GetElementCount(h.get()), 0);
  SetFillRule(h.get(), ORVANEL_FILL_POSITIVE);
  EXPECT_DOUBLE_EQ(OverlapArea(h.get()), 7.0);
  SetFillRule(h.get(), ORVANEL_FILL_ODD);
  EXPECT_DOUBLE_EQ(OverlapArea(h.get()), 6.0);
}

// A value that is no rule fails with its own message and leaves the rule as
// it was.
TEST(Exports, UnknownFillRuleChangesNothing) {
  Held h;
  SetFillRule(h.get(), ORVANEL_FILL_NONZERO);
  for (int32_t rule : {4, -1, 100, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(rule);
    SetFillRule(h.get(), rule);
    EXPECT_EQ(LastError(), "unknown fill rule");
    EXPECT_EQ(LookupTesselator(h.get())->fillRule, ORVANEL_FILL_NONZERO);
  }
  EXPECT_DOUBLE_EQ(OverlapArea(h.get()), 7.0);
}

// Release sets the rule back to odd: the next user of the tessellator gets
// it as a new one.
TEST(Exports, ReleaseResetsFillRule) {
  Tesselator* tess = nullptr;
  {
    Held old;
    tess = LookupTesselator(old.get());
    SetFillRule(old.get(), ORVANEL_FILL_NEGATIVE);
  }
  Held fresh;
  ASSERT_EQ(LookupTesselator(fresh.get()), tess);
  EXPECT_EQ(tess->fillRule, ORVANEL_FILL_ODD);
  EXPECT_DOUBLE_EQ(OverlapArea(fresh.get()), 6.0);
}

// A released tessellator goes to its next user without the contours its
// previous user added and never tessellated.
TEST(Exports, RecycledTesselatorHasNoPendingContours) {
  Tesselator* tess = nullptr;
  {
    Held old;
    tess = LookupTesselator(old.get());
    const auto square = Square(0, 0, 1);
    AddContour(old.get(), square.data(), 4);
    ASSERT_NE(tess->mesh, nullptr);
  }
  EXPECT_EQ(tess->mesh, nullptr) << "release drops the pending contours";
  Held fresh;
  ASSERT_EQ(LookupTesselator(fresh.get()), tess);
  const float triangle[] = {10, 10, 11, 10, 10, 11};
  AddContour(fresh.get(), triangle, 3);
  ASSERT_EQ(Tesselate(fresh.get()), 1);
  EXPECT_EQ(GetVertexCount(fresh.get()), 3);
  EXPECT_EQ(GetElementCount(fresh.get()), 1);
  EXPECT_DOUBLE_EQ(TriangleArea(fresh.get()), 0.5);
}

// Memory that runs out in contour input fails every later pass on that
// tessellator, but only until the handle is released: the next user starts
// without the flag.
void* RefuseAllocation(void*, uint32_t) { return nullptr; }

TEST(Exports, RecycledTesselatorHasNoStickyFailure) {
  Tesselator* tess = nullptr;
  {
    Held old;
    tess = LookupTesselator(old.get());
    ASSERT_EQ(tess->mesh, nullptr);
    auto allocate = tess->memoryHooks.allocate;
    tess->memoryHooks.allocate = RefuseAllocation;
    const auto square = Square(0, 0, 1);
    AddContour(old.get(), square.data(), 4);
    tess->memoryHooks.allocate = allocate;
    ASSERT_EQ(tess->allocationFailed, 1);
    EXPECT_EQ(LastError(), "out of memory");
    AddContour(old.get(), square.data(), 4);
    EXPECT_EQ(GetLastTesselatorError(), nullptr) << "this call needed no new memory";
    EXPECT_EQ(Tesselate(old.get()), 0) << "sticky for this user";
    EXPECT_EQ(LastError(), "an earlier allocation failed; release the tessellator");
    AddContour(old.get(), square.data(), 4);
    EXPECT_EQ(Tesselate(old.get()), 0) << "still sticky";
  }
  EXPECT_EQ(tess->allocationFailed, 0) << "release clears the flag";
  Held fresh;
  ASSERT_EQ(LookupTesselator(fresh.get()), tess);
  const auto square = Square(0, 0, 2);
  AddContour(fresh.get(), square.data(), 4);
  EXPECT_EQ(Tesselate(fresh.get()), 1);
  EXPECT_DOUBLE_EQ(TriangleArea(fresh.get()), 4.0);
}

// The last pass's arrays and counts stay readable by the next user until
// that user's first Tesselate, which releases the arrays.
TEST(Exports, RecycledTesselatorKeepsLastOutputUntilTesselate) {
  const float* vertices = nullptr;
  const int32_t* elements = nullptr;
  std::vector<float> xy;
  std::vector<int32_t> tri;
  {
    Held old;
    const auto square = Square(3, 4, 1);
    AddContour(old.get(), square.data(), 4);
    ASSERT_EQ(Tesselate(old.get()), 1);
    vertices = GetVertices(old.get());
    elements = GetElements(old.get());
    ASSERT_TRUE(vertices && elements);
    xy.assign(vertices, vertices + 2 * GetVertexCount(old.get()));
    tri.assign(elements, elements + 3 * GetElementCount(old.get()));
  }
  Held fresh;
  EXPECT_EQ(GetVertices(fresh.get()), vertices);
  EXPECT_EQ(GetElements(fresh.get()), elements);
  ASSERT_EQ(GetVertexCount(fresh.get()), 4);
  ASSERT_EQ(GetElementCount(fresh.get()), 2);
  EXPECT_EQ(std::vector<float>(vertices, vertices + 8), xy);
  EXPECT_EQ(std::vector<int32_t>(elements, elements + 6), tri);

  EXPECT_EQ(Tesselate(fresh.get()), 0) << "nothing pending for the new user";
  EXPECT_EQ(GetVertices(fresh.get()), nullptr);
  EXPECT_EQ(GetElements(fresh.get()), nullptr);
  EXPECT_EQ(GetVertexCount(fresh.get()), 4);
  EXPECT_EQ(GetElementCount(fresh.get()), 2);
}

// Two passes in a row: 1 then 0; the second releases the arrays and keeps
// the counts.
TEST(Exports, TwoTesselateInARow) {
  Held h;
  const auto square = Square(0, 0, 1);
  AddContour(h.get(), square.data(), 4);
  EXPECT_EQ(Tesselate(h.get()), 1);
  EXPECT_NE(GetVertices(h.get()), nullptr);
  EXPECT_NE(GetElements(h.get()), nullptr);
  EXPECT_EQ(GetVertexCount(h.get()), 4);
  EXPECT_EQ(GetElementCount(h.get()), 2);
  EXPECT_DOUBLE_EQ(TriangleArea(h.get()), 1.0);

  EXPECT_EQ(Tesselate(h.get()), 0);
  EXPECT_EQ(LastError(), "no contour was added");
  EXPECT_EQ(GetVertices(h.get()), nullptr);
  EXPECT_EQ(GetElements(h.get()), nullptr);
  EXPECT_EQ(GetVertexCount(h.get()), 4);
  EXPECT_EQ(GetElementCount(h.get()), 2);

  // The handle goes on serving passes.
  AddContour(h.get(), square.data(), 4);
  const float triangle[] = {5, 5, 6, 5, 5, 6};
  AddContour(h.get(), triangle, 3);
  EXPECT_EQ(Tesselate(h.get()), 1);
  EXPECT_EQ(GetVertexCount(h.get()), 7);
  EXPECT_EQ(GetElementCount(h.get()), 3);
  EXPECT_DOUBLE_EQ(TriangleArea(h.get()), 1.5);
}

// Handles held at one time are distinct and never negative; a count of 0 or
// less adds nothing, and a pass over an empty mesh succeeds with no output.
TEST(Exports, HandlesDistinctAndEmptyContours) {
  std::vector<std::unique_ptr<Held>> held;
  std::set<TesselatorHandle> numbers;
  for (int i = 0; i < 20; ++i) {
    held.push_back(std::make_unique<Held>());
    EXPECT_GE(held.back()->get(), 0);
    EXPECT_TRUE(numbers.insert(held.back()->get()).second) << "handle " << held.back()->get() << " handed out twice";
  }
  const auto square = Square(0, 0, 1);
  AddContour(held[0]->get(), square.data(), 0);
  AddContour(held[0]->get(), square.data(), -4);
  EXPECT_EQ(Tesselate(held[0]->get()), 1);
  EXPECT_EQ(GetVertexCount(held[0]->get()), 0);
  EXPECT_EQ(GetElementCount(held[0]->get()), 0);
}

// Many threads at once, each with its own handle, each tessellating and
// releasing many times: handles held at the same time are distinct, and
// every thread gets its own results.
TEST(Exports, ManyThreadsAtOnce) {
  constexpr int Threads = 8;
  constexpr int Rounds = 60;
  std::mutex heldMutex;
  std::set<TesselatorHandle> heldNow;
  std::vector<std::string> problems(Threads);

  auto worker = [&](int id) {
    std::string& problem = problems[id];
    for (int round = 0; round < Rounds && problem.empty(); ++round) {
      const TesselatorHandle h = GetTesselator();
      if (h < 0) {
        problem = "GetTesselator failed: " + LastError();
        break;
      }
      {
        std::lock_guard<std::mutex> lock(heldMutex);
        if (!heldNow.insert(h).second) problem = "handle " + std::to_string(h) + " held twice";
      }
      // A square of this thread's own size and place, with a second contour
      // every other round.
      const float side = static_cast<float>(1 + id);
      const auto square = Square(static_cast<float>(100 * id), static_cast<float>(round), side);
      AddContour(h, square.data(), 4);
      const bool withTriangle = round % 2 == 1;
      const float tri[] = {-50.0f - id, 0, -49.0f - id, 0, -50.0f - id, 1};
      if (withTriangle) AddContour(h, tri, 3);
      if (Tesselate(h) != 1) {
        problem = "Tesselate failed";
      } else if (GetVertexCount(h) != (withTriangle ? 7 : 4) || GetElementCount(h) != (withTriangle ? 3 : 2)) {
        problem = "wrong counts " + std::to_string(GetVertexCount(h)) + " " + std::to_string(GetElementCount(h));
      } else {
        const double expected = double(side) * side + (withTriangle ? 0.5 : 0.0);
        const double area = TriangleArea(h);
        if (!(std::fabs(area - expected) <= 1e-9 * expected)) problem = "wrong area " + std::to_string(area);
        const float* xy = GetVertices(h);
        for (int32_t v = 0; v < GetVertexCount(h); ++v) {
          const bool onSquare = (xy[2 * v] == square[0] || xy[2 * v] == square[2]) &&
                                (xy[2 * v + 1] == square[1] || xy[2 * v + 1] == square[5]);
          const bool onTriangle = withTriangle && xy[2 * v] <= -49.0f - id;
          if (!onSquare && !onTriangle) problem = "a vertex from another thread's input";
        }
      }
      if (GetLastTesselatorError() != nullptr) problem = "unexpected message: " + LastError();
      {
        std::lock_guard<std::mutex> lock(heldMutex);
        heldNow.erase(h);
      }
      ReleaseTesselator(h);
      if (GetLastTesselatorError() != nullptr) problem = "release failed: " + LastError();
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < Threads; ++id) threads.emplace_back(worker, id);
  for (std::thread& t : threads) t.join();
  for (int id = 0; id < Threads; ++id) EXPECT_EQ(problems[id], "") << "thread " << id;
  EXPECT_TRUE(heldNow.empty());
}

}  // namespace
}  // namespace orvanel
