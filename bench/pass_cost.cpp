// Cost of one run of an input through the engine with counting memory hooks:
// the time of each pass, the peak of the bytes the tessellator holds through
// its hooks during a pass, and the allocations a pass makes. One tessellator
// (set up as GetTesselator sets it up) serves every pass, as a recycled
// handle would. Prints one line of JSON:
//
//     orvanel_pass_cost INPUT.ovb
//
// "seconds": all passes once; "peak_bytes": the largest peak of one pass;
// "peak_bytes_per_point": the peaks of all passes added up, over all points
// (for a one-pass input, the peak over its points); "allocations_per_pass":
// allocate and reallocate calls, averaged over the passes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s INPUT.ovb\n", argv[0]);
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
  int64_t peakSum = 0, peakMax = 0, triangles = 0;
  for (const Pass& pass : input.passes) {
    usage.peakBytes = usage.liveBytes;  // what the last pass left counts from here on
    const double t0 = Now();
    for (const auto& ring : pass.rings) InsertContour(tess, ring.data(), static_cast<int32_t>(ring.size() / 2));
    ok = TesselateContours(tess) > 0 && ok;
    seconds += Now() - t0;
    triangles += tess->outputElementCount;
    peakSum += usage.peakBytes;
    if (usage.peakBytes > peakMax) peakMax = usage.peakBytes;
  }
  DestroyTesselator(tess);
  const double passes = input.passes.empty() ? 1.0 : static_cast<double>(input.passes.size());
  std::printf("{\"ok\": %s, \"seconds\": %.9g, \"points\": %lld, \"passes\": %zu, \"triangles\": %lld, "
              "\"peak_bytes\": %lld, \"peak_bytes_per_point\": %.6g, \"allocations_per_pass\": %.6g}\n",
              ok ? "true" : "false", seconds, static_cast<long long>(input.points), input.passes.size(),
              static_cast<long long>(triangles), static_cast<long long>(peakMax),
              input.points ? static_cast<double>(peakSum) / static_cast<double>(input.points) : 0.0,
              static_cast<double>(usage.calls) / passes);
  return 0;
}
