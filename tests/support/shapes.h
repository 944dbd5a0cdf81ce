// Generated test shapes shared by several suites.
#pragma once

#include <vector>

namespace orvanel::testing {

// n corners of the circle of radius r around (cx, cy), counter-clockwise
// from angle 0, each rounded to float: a polygon like a flattened curve,
// and, for large n, points whose single-precision in-circle values are noise.
std::vector<float> CirclePolygon(int n, double r, double cx = 0, double cy = 0);

// Copies of the integer 12-gon on x^2 + y^2 = 25, on a square grid 20 apart:
// every in-circle value inside a copy is exactly 0.
std::vector<std::vector<float>> TiedTwelveGons(int copies);

}  // namespace orvanel::testing
