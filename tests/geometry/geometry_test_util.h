// Small helpers for the geometry tests: vertices that carry only sweep
// coordinates, and bit-exact float comparison (signed zeros and the last
// rounding bit are part of the results under test).
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "mesh/mesh.h"

namespace orvanel::testing {

inline MeshVertex At(float u, float v) {
  MeshVertex m{};
  m.u = u;
  m.v = v;
  return m;
}

inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace orvanel::testing
