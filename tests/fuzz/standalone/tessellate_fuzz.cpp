// libFuzzer target: arbitrary bytes become contours, tessellated through the
// C interface. Crashes, hangs, sanitizer reports and out-of-range output
// indices are findings.
//
// Byte layout: the first byte picks how points are read (bit 0 clear: two
// signed bytes, a 256 x 256 grid full of coincident and collinear points;
// set: two raw 32-bit floats, any bit pattern) and, in bits 1 and 2, the
// fill rule (0 odd, 1 nonzero, 2 positive, 3 negative). Then, repeatedly,
// one byte gives the number of points of the next contour, followed by its
// points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "orvanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool rawFloats = (data[0] & 1) != 0;
  size_t at = 1;
  const TesselatorHandle h = GetTesselator();
  if (h < 0) return 0;
  SetFillRule(h, (data[0] >> 1) & 3);
  std::vector<float> xy;
  while (at < size) {
    const int32_t count = data[at++];
    xy.clear();
    for (int32_t i = 0; i < count; ++i) {
      if (rawFloats) {
        if (size - at < 8) break;
        float p[2];
        std::memcpy(p, data + at, sizeof p);
        at += sizeof p;
        xy.push_back(p[0]);
        xy.push_back(p[1]);
      } else {
        if (size - at < 2) break;
        xy.push_back(static_cast<float>(static_cast<int8_t>(data[at])));
        xy.push_back(static_cast<float>(static_cast<int8_t>(data[at + 1])));
        at += 2;
      }
    }
    AddContour(h, xy.data(), static_cast<int32_t>(xy.size() / 2));
  }
  if (Tesselate(h)) {
    const int32_t vertices = GetVertexCount(h);
    const int32_t triangles = GetElementCount(h);
    const int32_t* elements = GetElements(h);
    if (vertices < 0 || triangles < 0 || GetVertices(h) == nullptr || elements == nullptr) std::abort();
    for (int64_t k = 0; k < 3 * static_cast<int64_t>(triangles); ++k) {
      if (elements[k] < 0 || elements[k] >= vertices) std::abort();
    }
  }
  ReleaseTesselator(h);
  return 0;
}
