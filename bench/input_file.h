// Reader of the benchmark input files written by inputs.py: a list of passes,
// each a list of rings of float (x, y) points. See inputs.py for the layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orvanel::bench {

struct Pass {
  std::vector<std::vector<float>> rings;  // x0, y0, x1, y1, ... per ring
  int64_t points = 0;                     // points of all rings
};

struct Input {
  std::vector<Pass> passes;
  int64_t points = 0;  // points of all passes
};

// Reads `path`; false (and a message on stderr) when it is missing or cut short.
inline bool ReadInput(const std::string& path, Input& input) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  auto read = [f](void* into, size_t bytes) { return std::fread(into, 1, bytes, f) == bytes; };
  char magic[4];
  uint32_t passCount = 0;
  bool ok = read(magic, 4) && std::memcmp(magic, "OVB1", 4) == 0 && read(&passCount, 4);
  for (uint32_t p = 0; ok && p < passCount; ++p) {
    uint32_t ringCount = 0;
    ok = read(&ringCount, 4);
    std::vector<uint32_t> sizes(ok ? ringCount : 0);
    ok = ok && read(sizes.data(), 4 * sizes.size());
    Pass pass;
    for (uint32_t r = 0; ok && r < ringCount; ++r) {
      std::vector<float> ring(2 * static_cast<size_t>(sizes[r]));
      ok = read(ring.data(), 4 * ring.size());
      pass.points += sizes[r];
      pass.rings.push_back(std::move(ring));
    }
    input.points += pass.points;
    input.passes.push_back(std::move(pass));
  }
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "%s: not a complete benchmark input\n", path.c_str());
  return ok;
}

}  // namespace orvanel::bench
