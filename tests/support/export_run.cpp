/*
 * Copies everything the getters return into a RunResult before the handle is released, so later
 * checks such as TwiceSignedArea read only the copies.
 */
#include "support/export_run.h"

#include <algorithm>
#include <cstddef>

#include "orvanel.h"

namespace orvanel::testing {

RunResult RunThroughExports(const std::vector<std::vector<float>>& rings, std::optional<int32_t> fillRule) {
  RunResult r;
  const TesselatorHandle h = GetTesselator();
  // Returns the default result: ok false, both counts 0 and both flags false.
  if (h < 0) return r;
  if (fillRule) SetFillRule(h, *fillRule);
  for (const std::vector<float>& ring : rings) {
    AddContour(h, ring.data(), static_cast<int32_t>(ring.size() / 2));
  }
  // The getters are read even when this fails, so ok must be checked separately.
  r.ok = Tesselate(h) != 0;
  r.vertexCount = GetVertexCount(h);
  r.elementCount = GetElementCount(h);
  const float* vertices = GetVertices(h);
  const int32_t* elements = GetElements(h);
  if (vertices != nullptr) {
    r.hasVertices = true;
    // Clamping comes before the cast, which would turn a count of -1 into a huge size.
    r.vertices.assign(vertices, vertices + 2 * static_cast<std::size_t>(std::max(r.vertexCount, 0)));
  }
  if (elements != nullptr) {
    r.hasElements = true;
    r.elements.assign(elements, elements + 3 * static_cast<std::size_t>(std::max(r.elementCount, 0)));
  }
  ReleaseTesselator(h);
  return r;
}

double TwiceSignedArea(const RunResult& r, int32_t t) {
  const float* v = r.vertices.data();
  const int32_t* e = r.elements.data() + 3 * static_cast<std::size_t>(t);
  const double ax = v[2 * e[0]], ay = v[2 * e[0] + 1];
  const double bx = v[2 * e[1]], by = v[2 * e[1] + 1];
  const double cx = v[2 * e[2]], cy = v[2 * e[2] + 1];
  // Corners (0,0), (1,0), (0,1) give 1 * 1 - 0 * 0 = 1.
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

}  // namespace orvanel::testing
