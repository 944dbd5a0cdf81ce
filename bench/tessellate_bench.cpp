// Cost of whole passes through the C interface: contour input, sweep,
// triangulation, Delaunay refinement and output, per input vertex.
//
// Inputs: star-shaped simple polygons of n vertices (random radii, so the
// sweep meets every kind of vertex), the same with a ring of square holes,
// and real-world fixtures of the shared corpus (water bodies with many holes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvanel.h"

namespace {

using Contour = std::vector<float>;  // x0, y0, x1, y1, ...

// A simple polygon: n points at increasing angles, random radii in [0.5, 1).
Contour Star(int64_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> radius(0.5f, 1.0f);
  Contour c;
  for (int64_t i = 0; i < n; ++i) {
    const double angle = 2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n);
    const float r = radius(rng) * 1000.0f;
    c.push_back(static_cast<float>(r * std::cos(angle)));
    c.push_back(static_cast<float>(r * std::sin(angle)));
  }
  return c;
}

std::vector<Contour> StarWithHoles(int64_t n) {
  std::vector<Contour> contours{Star(n, 99)};
  const int holes = static_cast<int>(std::sqrt(static_cast<double>(n)));
  for (int k = 0; k < holes; ++k) {
    const double angle = 2.0 * 3.14159265358979323846 * k / holes;
    const float cx = static_cast<float>(300.0 * std::cos(angle));
    const float cy = static_cast<float>(300.0 * std::sin(angle));
    const float s = 600.0f / static_cast<float>(holes);  // holes never touch each other
    contours.push_back({cx - s, cy - s, cx + s, cy - s, cx + s, cy + s, cx - s, cy + s});
  }
  return contours;
}

std::vector<Contour> LoadFixture(const std::string& name) {
  std::ifstream in(std::string(ORVANEL_DATA_DIR) + "/earcut/" + name + ".json");
  std::vector<Contour> contours;
  if (!in) return contours;
  const nlohmann::json rings = nlohmann::json::parse(in);
  for (const auto& ring : rings) {
    Contour c;
    for (const auto& p : ring) {
      c.push_back(p[0].get<float>());
      c.push_back(p[1].get<float>());
    }
    contours.push_back(std::move(c));
  }
  return contours;
}

void Tessellate(benchmark::State& state, const std::vector<Contour>& contours) {
  int64_t points = 0;
  for (const Contour& c : contours) points += static_cast<int64_t>(c.size() / 2);
  if (points == 0) {
    state.SkipWithError("input not found");
    return;
  }
  const TesselatorHandle h = GetTesselator();
  int32_t triangles = 0;
  for (auto _ : state) {
    for (const Contour& c : contours) AddContour(h, c.data(), static_cast<int32_t>(c.size() / 2));
    if (!Tesselate(h)) {
      state.SkipWithError("Tesselate failed");
      break;
    }
    triangles = GetElementCount(h);
    benchmark::DoNotOptimize(GetElements(h));
  }
  ReleaseTesselator(h);
  state.SetItemsProcessed(state.iterations() * points);
  state.counters["points"] = static_cast<double>(points);
  state.counters["triangles"] = triangles;
  state.counters["time_per_point"] = benchmark::Counter(static_cast<double>(state.iterations() * points),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Star(benchmark::State& state) { Tessellate(state, {Star(state.range(0), 7)}); }
// The star keeps edges of all its spikes on the sweep line at once, and each
// vertex whose edges all go right is located by a walk of them from the
// bottom: the cost per point grows with n on such inputs, so the sizes stop
// where a run still takes well under a second.
BENCHMARK(BM_Star)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_StarWithHoles(benchmark::State& state) { Tessellate(state, StarWithHoles(state.range(0))); }
BENCHMARK(BM_StarWithHoles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Fixture(benchmark::State& state, const char* name) { Tessellate(state, LoadFixture(name)); }
BENCHMARK_CAPTURE(BM_Fixture, water, "water")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fixture, water_huge, "water-huge")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fixture, water_huge3, "water-huge3")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
