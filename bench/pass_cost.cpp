// Cost of one run of an input through the engine with counting memory hooks:
// the time of its passes, the peak of the bytes the tessellator holds through
// its hooks, and the allocations a pass makes. One tessellator (set up as
// GetTesselator sets it up) serves every pass, as a recycled handle would.
// Prints one line of JSON:
//
//     orvanel_pass_cost INPUT.ovb [--warm]
//
// --warm runs every pass once before the measured run, so that what the
// tessellator keeps between passes is in place, as for a handle in steady use.
// "seconds": all passes of the measured run; "peak_bytes": the most bytes held
// at once during it, what earlier passes kept included; "peak_bytes_per_point":
// that peak over the points of the largest pass (for a one-pass input, over
// its points); "allocations_per_pass": allocate and reallocate calls of the
// measured run, averaged over its passes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "engine/tesselator.h"
#include "input_file.h"
#include "memory/memory_hooks.h"
#include "mesh/contour_input.h"
#include "timing.h"

using namespace orvanel;
using namespace orvanel::bench;

namespace {

struct Usage {
  std::unordered_map<void*, uint32_t> sizes;  // live blocks and their sizes
  int64_t liveBytes = 0;
  int64_t peakBytes = 0;  // of the current pass
  int64_t calls = 0;      // allocate and reallocate calls that succeeded

  void Add(void* block, uint32_t size) {
    sizes[block] = size;
    liveBytes += size;
    if (liveBytes > peakBytes) peakBytes = liveBytes;
  }
  void Remove(void* block) {
    auto it = sizes.find(block);
    if (it == sizes.end()) return;
    liveBytes -= it->second;
    sizes.erase(it);
  }
};

void* Allocate(void* user, uint32_t size) {
  auto* u = static_cast<Usage*>(user);
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) {
    ++u->calls;
    u->Add(block, size);
  }
  return block;
}

void* Reallocate(void* user, void* block, uint32_t size) {
  auto* u = static_cast<Usage*>(user);
  const auto it = u->sizes.find(block);
  const uint32_t oldSize = it == u->sizes.end() ? 0 : it->second;
  u->Remove(block);  // before realloc: the old address is not used after it
  void* moved = std::realloc(block, size == 0 ? 1 : size);
  if (moved == nullptr) {
    u->Add(block, oldSize);  // the block stays as it was
    return nullptr;
  }
  ++u->calls;
  u->Add(moved, size);
  return moved;
}

void Release(void* user, void* block) {
  static_cast<Usage*>(user)->Remove(block);
  std::free(block);
}

}  // namespace

int main(int argc, char** argv) {
  const bool warm = argc == 3 && std::string(argv[2]) == "--warm";
  if (argc != 2 && !warm) {
    std::fprintf(stderr, "usage: %s INPUT.ovb [--warm]\n", argv[0]);
    return 2;
  }
  Input input;
  if (!ReadInput(argv[1], input)) return 1;

  Usage usage;
  MemoryHooks hooks{};
  hooks.allocate = Allocate;
  hooks.reallocate = Reallocate;
  hooks.release = Release;
  hooks.userData = &usage;
  Tesselator* tess = CreateTesselatorWithHooks(hooks);
  if (tess == nullptr) return 1;
  tess->flipToDelaunay = 1;  // as every handle of the C interface

  bool ok = true;
  double seconds = 0;
  int64_t triangles = 0, largestPass = 0;
  for (int run = warm ? 0 : 1; run < 2; ++run) {
    usage.peakBytes = usage.liveBytes;  // what the tessellator keeps counts from here on
    usage.calls = 0;
    seconds = 0;
    triangles = 0;
    for (const Pass& pass : input.passes) {
      const double t0 = Now();
      for (const auto& ring : pass.rings) InsertContour(tess, ring.data(), static_cast<int32_t>(ring.size() / 2));
      ok = TesselateContours(tess) > 0 && ok;
      seconds += Now() - t0;
      triangles += tess->outputElementCount;
      if (pass.points > largestPass) largestPass = pass.points;
    }
  }
  DestroyTesselator(tess);
  const double passes = input.passes.empty() ? 1.0 : static_cast<double>(input.passes.size());
  std::printf("{\"ok\": %s, \"seconds\": %.9g, \"points\": %lld, \"passes\": %zu, \"triangles\": %lld, "
              "\"peak_bytes\": %lld, \"peak_bytes_per_point\": %.6g, \"allocations_per_pass\": %.6g}\n",
              ok ? "true" : "false", seconds, static_cast<long long>(input.points), input.passes.size(),
              static_cast<long long>(triangles), static_cast<long long>(usage.peakBytes),
              largestPass ? static_cast<double>(usage.peakBytes) / static_cast<double>(largestPass) : 0.0,
              static_cast<double>(usage.calls) / passes);
  return 0;
}
