// Many threads in the library at once, for a ThreadSanitizer build (see
// tests/exports/tsan.sh) as well as the plain ones: 16 threads acquire
// handles, add the contours of a shape, tessellate and release, over and
// over, while 4 more call every function on handles that are not in use
// (never handed out, or handed out and released for good). Every pass must
// give exactly, bit for bit, what one thread alone gets for that shape, and
// every call on a handle not in use must fail with its neutral result.
//   orvanel_thread_stress [rounds]
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orvanel.h"

namespace {

using Contours = std::vector<std::vector<float>>;

struct Result {
  bool ok = false;
  std::vector<float> vertices;
  std::vector<int32_t> elements;
  bool operator==(const Result& other) const {
    return ok == other.ok && vertices.size() == other.vertices.size() && elements == other.elements &&
           (vertices.empty() ||
            std::memcmp(vertices.data(), other.vertices.data(), vertices.size() * sizeof(float)) == 0);
  }
};

// Shapes that keep the sweep busy: a star, a square with a hole, crossing
// squares, a self-crossing polygon, a comb, and an empty contour.
std::vector<Contours> Shapes() {
  std::vector<Contours> shapes;
  for (int spikes : {7, 40, 150}) {
    std::vector<float> star;
    for (int i = 0; i < 2 * spikes; ++i) {
      const double r = i % 2 ? 3.0 : 10.0, a = 3.141592653589793 * i / spikes;
      star.push_back(static_cast<float>(r * std::cos(a)));
      star.push_back(static_cast<float>(r * std::sin(a)));
    }
    shapes.push_back({star});
  }
  shapes.push_back({{0, 0, 10, 0, 10, 10, 0, 10}, {3, 3, 7, 3, 7, 7, 3, 7}});
  shapes.push_back({{0, 0, 6, 0, 6, 6, 0, 6}, {3, 3, 9, 3, 9, 9, 3, 9}, {1, 4, 8, 1, 5, 8}});
  std::vector<float> zigzag;
  for (int i = 0; i < 60; ++i) {
    zigzag.push_back(static_cast<float>(i));
    zigzag.push_back(static_cast<float>((i * 7919) % 13));
  }
  shapes.push_back({zigzag});
  std::vector<float> comb = {0, 0};
  for (int i = 0; i < 30; ++i) {
    comb.insert(comb.end(), {static_cast<float>(2 * i), 5.0f, static_cast<float>(2 * i + 1), 0.0f});
  }
  comb.insert(comb.end(), {60, 0, 60, -1, 0, -1});
  shapes.push_back({comb});
  shapes.push_back({{}});
  return shapes;
}

Result Run(TesselatorHandle h, const Contours& shape) {
  for (const auto& contour : shape) AddContour(h, contour.data(), static_cast<int32_t>(contour.size() / 2));
  Result r;
  r.ok = Tesselate(h) == 1;
  if (r.ok) {
    const float* xy = GetVertices(h);
    const int32_t* tri = GetElements(h);
    if (xy != nullptr) r.vertices.assign(xy, xy + 2 * GetVertexCount(h));
    if (tri != nullptr) r.elements.assign(tri, tri + 3 * GetElementCount(h));
  }
  return r;
}

// One phase: `Workers` threads each run `rounds` passes, holding `extra`
// more handles every fourth round (so that new tessellators are made and the
// registry's tables grow while the others look handles up; in the first
// round all workers hold theirs at the same time); `Callers` more
// threads meanwhile call every function on `notInUse`. Returns the number of
// faults seen; `highest` receives the highest handle handed out.
int Phase(const std::vector<Contours>& shapes, const std::vector<Result>& expected, int rounds, int extra,
          const std::vector<TesselatorHandle>& notInUse, int32_t* highest) {
  constexpr int Workers = 16;
  constexpr int Callers = 4;
  std::atomic<int> faults{0};
  std::atomic<int32_t> top{-1};
  std::atomic<bool> done{false};
  std::atomic<int> holding{0};  // workers holding their first round's handles
  auto seen = [&](TesselatorHandle h) {
    int32_t t = top.load();
    while (h > t && !top.compare_exchange_weak(t, h)) {
    }
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < Workers; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < rounds; ++round) {
        std::vector<TesselatorHandle> held;
        const int count = 1 + (round % 4 == 0 ? extra : 0);
        for (int i = 0; i < count; ++i) {
          const TesselatorHandle h = GetTesselator();
          if (h < 0) {
            ++faults;
            continue;
          }
          seen(h);
          held.push_back(h);
        }
        if (round == 0 && extra > 0) {
          // Every worker holds its first handles at once, so that the registry
          // grows past what one worker at a time would need however the
          // threads are scheduled (a loaded machine may run them one by one).
          ++holding;
          while (holding.load() < Workers) std::this_thread::yield();
        }
        for (size_t i = 0; i < held.size(); ++i) {
          const size_t s = static_cast<size_t>(w + round) % shapes.size();
          if (!(Run(held[i], shapes[s]) == expected[s])) ++faults;
        }
        for (TesselatorHandle h : held) {
          ReleaseTesselator(h);
          if (GetLastTesselatorError() != nullptr) ++faults;
        }
      }
    });
  }
  for (int c = 0; c < Callers; ++c) {
    threads.emplace_back([&, c] {
      const float triangle[] = {0, 0, 1, 0, 0, 1};
      auto failedRight = [] {
        const char* m = GetLastTesselatorError();
        return m != nullptr && std::strcmp(m, "invalid map<K, T> key") == 0;
      };
      for (size_t i = static_cast<size_t>(c); !done.load(); ++i) {
        const TesselatorHandle h = notInUse[i % notInUse.size()];
        bool ok = true;
        AddContour(h, triangle, 3);
        ok = ok && failedRight();
        ok = ok && Tesselate(h) == 0 && failedRight();
        ok = ok && GetVertices(h) == nullptr && failedRight();
        ok = ok && GetVertexCount(h) == 0 && failedRight();
        ok = ok && GetElements(h) == nullptr && failedRight();
        ok = ok && GetElementCount(h) == 0 && failedRight();
        SetFillRule(h, 0);
        ok = ok && failedRight();
        ReleaseTesselator(h);
        ok = ok && failedRight();
        if (!ok) ++faults;
      }
    });
  }
  for (int w = 0; w < Workers; ++w) threads[static_cast<size_t>(w)].join();
  done = true;
  for (size_t t = Workers; t < threads.size(); ++t) threads[t].join();
  *highest = top.load();
  return faults.load();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 150;
  const std::vector<Contours> shapes = Shapes();

  // One thread alone.
  std::vector<Result> expected;
  {
    const TesselatorHandle h = GetTesselator();
    for (const Contours& shape : shapes) expected.push_back(Run(h, shape));
    ReleaseTesselator(h);
  }

  // Phase 1: the registry grows under contention; calls on handles never
  // handed out.
  const std::vector<TesselatorHandle> neverHandedOut = {-1, 1 << 20, INT32_MAX, INT32_MIN};
  int32_t highest = -1;
  const int growing = Phase(shapes, expected, rounds, 3, neverHandedOut, &highest);

  // Phase 2: one handle per worker, so no more than 16 are held and none
  // above 2 * 16 is handed out again (a new handle is at most twice the
  // count in use): those above it that phase 1 handed out stay released.
  std::vector<TesselatorHandle> released = neverHandedOut;
  for (int32_t h = 2 * 16 + 1; h <= highest; ++h) released.push_back(h);
  int32_t unused = -1;
  const int steady = Phase(shapes, expected, rounds, 0, released, &unused);

  std::printf("16 threads x %d rounds over %zu shapes, 4 threads calling on handles not in use: %d faults while "
              "the registry grew (handles up to %d), %d with %zu released handles\n",
              rounds, shapes.size(), growing, static_cast<int>(highest), steady,
              released.size() - neverHandedOut.size());
  return growing == 0 && steady == 0 && released.size() > neverHandedOut.size() ? 0 : 1;
}
