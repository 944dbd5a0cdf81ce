/*
 * Builds test rings as flat x, y float lists, leaving closure implicit: the first corner is not
 * repeated at the end.
 */
#include "support/shapes.h"

#include <cmath>
#include <numbers>

namespace orvanel::testing {

std::vector<float> CirclePolygon(int n, double r, double cx, double cy) {
  std::vector<float> xy;
  for (int i = 0; i < n; ++i) {
    // Computed afresh from i, so rounding errors do not build up around the circle.
    const double a = 2 * std::numbers::pi * i / n;
    xy.push_back(static_cast<float>(cx + r * std::cos(a)));
    xy.push_back(static_cast<float>(cy + r * std::sin(a)));
  }
  return xy;
}

std::vector<std::vector<float>> TiedTwelveGons(int copies) {
  const int corners[12][2] = {{5, 0},  {4, 3},   {3, 4},   {0, 5},  {-3, 4}, {-4, 3},
                              {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}};
  // Smallest square grid side that holds all copies: 5 copies give 3, putting copy 4 at offset
  // (20, 20). Zero copies give 0, but then the loop dividing by it never runs.
  const int side = static_cast<int>(std::ceil(std::sqrt(copies)));
  std::vector<std::vector<float>> rings;
  for (int c = 0; c < copies; ++c) {
    std::vector<float>& ring = rings.emplace_back();
    for (const auto& p : corners) {
      ring.push_back(static_cast<float>(p[0] + 20 * (c % side)));
      ring.push_back(static_cast<float>(p[1] + 20 * (c / side)));
    }
  }
  return rings;
}

}  // namespace orvanel::testing
