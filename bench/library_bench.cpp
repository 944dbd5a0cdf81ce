// Times one input through the C interface of liborvanel ("ours": AddContour
// for every ring, then Tesselate, on one recycled handle, once per pass), or
// the floor every triangulator pays at least once ("sort": copy the points
// of each pass into a buffer already allocated and std::sort them by
// (x, y)). Prints one line of JSON; see timing.h for the protocol.
//
//     orvanel_library_bench ours|sort INPUT.ovb [--min-time S] [--max-reps N]
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "input_file.h"
#include "orvanel.h"
#include "timing.h"

using namespace orvanel::bench;

namespace {

int RunOurs(const Input& input, const TimingOptions& options) {
  const TesselatorHandle h = GetTesselator();
  if (h < 0) return 1;
  long long triangles = 0;
  const Timing t = TimeRepetitions(options, [&] {
    triangles = 0;
    for (const Pass& pass : input.passes) {
      for (const auto& ring : pass.rings) AddContour(h, ring.data(), static_cast<int32_t>(ring.size() / 2));
      if (!Tesselate(h)) return false;
      triangles += GetElementCount(h);
    }
    return true;
  });
  ReleaseTesselator(h);
  PrintResult("ours", t, input.points, ", \"triangles\": " + std::to_string(triangles));
  return t.reps > 0 ? 0 : 1;
}

int RunSort(const Input& input, const TimingOptions& options) {
  size_t largest = 0;
  for (const Pass& pass : input.passes) largest = std::max(largest, static_cast<size_t>(pass.points));
  std::vector<std::pair<float, float>> buffer(largest);
  double checksum = 0;
  const Timing t = TimeRepetitions(options, [&] {
    for (const Pass& pass : input.passes) {
      auto* out = buffer.data();
      for (const auto& ring : pass.rings) {
        for (size_t i = 0; i < ring.size(); i += 2) *out++ = {ring[i], ring[i + 1]};
      }
      std::sort(buffer.data(), out);
      checksum += buffer[0].first;  // keeps the sort from being optimised away
    }
    return true;
  });
  PrintResult("sort", t, input.points, checksum == 0.5 ? ", \"note\": \"\"" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ours|sort INPUT.ovb [--min-time S] [--max-reps N]\n", argv[0]);
    return 2;
  }
  Input input;
  if (!ReadInput(argv[2], input)) return 1;
  const TimingOptions options = ParseTimingOptions(argc, argv, 3);
  const std::string mode = argv[1];
  if (mode == "ours") return RunOurs(input, options);
  if (mode == "sort") return RunSort(input, options);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
