// One input run through the exported C functions, with what the getters
// returned copied out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orvanel::testing {

// What the getters returned after one Tesselate. The arrays are copied when
// the getter gave a pointer (vertexCount x 2 floats, elementCount x 3 ints);
// a null pointer leaves them empty and sets the matching flag.
struct RunResult {
  bool ok = false;
  int32_t vertexCount = 0;
  int32_t elementCount = 0;
  bool hasVertices = false;
  bool hasElements = false;
  std::vector<float> vertices;
  std::vector<int32_t> elements;
};

// Runs one input on a fresh handle: GetTesselator, SetFillRule when a rule
// is given (an ORVANEL_FILL_* value), one AddContour per ring (x0, y0, x1,
// y1, ...), Tesselate, the four getters, ReleaseTesselator.
RunResult RunThroughExports(const std::vector<std::vector<float>>& rings,
                            std::optional<int32_t> fillRule = std::nullopt);

// Twice the signed area of triangle t of a run, in double from its float
// corners (positive when it turns counter-clockwise). Its indices must be in
// range.
double TwiceSignedArea(const RunResult& r, int32_t t);

}  // namespace orvanel::testing
