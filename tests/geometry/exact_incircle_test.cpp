// The exact in-circle sign against a table computed with rational arithmetic
// (tests/data/incircle-signs.txt, written by make_incircle_signs.py), and
// the symmetries of the determinant on the same cases at other scales.
#include "geometry/exact_incircle.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geometry_test_util.h"
#include "support/fixture_files.h"

namespace orvanel {
namespace {

using testing::At;
using testing::kNaN;

struct SignCase {
  std::array<float, 8> xy;  // a.u, a.v, b.u, b.v, c.u, c.v, d.u, d.v
  int sign;
  int line;
};

std::vector<SignCase> ReadTable() {
  std::istringstream in(testing::ReadFile(std::string(ORVANEL_DATA_DIR) + "/incircle-signs.txt"));
  std::vector<SignCase> cases;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    SignCase c{};
    c.line = line;
    for (float& f : c.xy) {
      std::string hex;
      fields >> hex;
      f = std::bit_cast<float>(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    fields >> c.sign;
    EXPECT_FALSE(fields.fail()) << "line " << line;
    cases.push_back(c);
  }
  return cases;
}

int Sign(const std::array<float, 8>& xy) {
  const MeshVertex a = At(xy[0], xy[1]), b = At(xy[2], xy[3]), c = At(xy[4], xy[5]), d = At(xy[6], xy[7]);
  return InCircleSignExact(&a, &b, &c, &d);
}

std::string Describe(const std::array<float, 8>& xy) {
  std::ostringstream out;
  out.precision(9);
  for (int i = 0; i < 8; i += 2) out << " (" << xy[i] << ", " << xy[i + 1] << ")";
  return out.str();
}

TEST(InCircleSignExact, MatchesRationalArithmeticOnTheTable) {
  const std::vector<SignCase> cases = ReadTable();
  ASSERT_GT(cases.size(), 1000u);
  int seen[3] = {0, 0, 0};
  for (const SignCase& c : cases) {
    ++seen[c.sign + 1];
    EXPECT_EQ(Sign(c.xy), c.sign) << "line " << c.line << ":" << Describe(c.xy);
    // The integer paths on their own, also where the filter decides.
    const MeshVertex a = At(c.xy[0], c.xy[1]), b = At(c.xy[2], c.xy[3]), p = At(c.xy[4], c.xy[5]),
                     d = At(c.xy[6], c.xy[7]);
    EXPECT_EQ(InCircleSignUnfiltered(&a, &b, &p, &d), c.sign) << "line " << c.line << " unfiltered:" << Describe(c.xy);
  }
  // The table must keep all three answers well represented.
  for (int count : seen) EXPECT_GT(count, 200);
}

// out = every coordinate of in times 2^k, when all of them stay exact floats.
bool ScaleExactly(const std::array<float, 8>& in, int k, std::array<float, 8>& out) {
  for (int i = 0; i < 8; ++i) {
    out[i] = std::ldexp(in[i], k);
    if (!std::isfinite(out[i]) || std::ldexp(out[i], -k) != in[i]) return false;
  }
  return true;
}

TEST(InCircleSignExact, KeepsTheDeterminantsSymmetriesAtEveryScale) {
  // The determinant is alternating in its four points and homogeneous: an
  // odd permutation negates the sign, an even one or an exact scaling by a
  // power of two keeps it. Each table case is taken to the extremes of the
  // float range (where subnormals and the largest exponents meet the common
  // exponent) and then permuted.
  int scaledCases = 0;
  for (const SignCase& c : ReadTable()) {
    for (int k : {-300, -160, -100, -40, 40, 100, 160, 300}) {
      // Large steps that fail are retried smaller, down to the edge of range.
      std::array<float, 8> xy = c.xy;
      int step = k;
      while (step != 0 && !ScaleExactly(c.xy, step, xy)) step /= 2;
      if (step == 0) xy = c.xy;
      else ++scaledCases;
      SCOPED_TRACE(::testing::Message() << "line " << c.line << " scaled by 2^" << step << ":" << Describe(xy));
      ASSERT_EQ(Sign(xy), c.sign);
      auto swapped = [&](int p, int q) {
        std::array<float, 8> s = xy;
        std::swap(s[2 * p], s[2 * q]);
        std::swap(s[2 * p + 1], s[2 * q + 1]);
        return s;
      };
      EXPECT_EQ(Sign(swapped(0, 1)), -c.sign) << "a and b exchanged";
      EXPECT_EQ(Sign(swapped(2, 3)), -c.sign) << "c and d exchanged";
      EXPECT_EQ(Sign(swapped(0, 3)), -c.sign) << "a and d exchanged";
      const std::array<float, 8> rotated = {xy[2], xy[3], xy[4], xy[5], xy[0], xy[1], xy[6], xy[7]};
      EXPECT_EQ(Sign(rotated), c.sign) << "a, b, c rotated";
    }
  }
  EXPECT_GT(scaledCases, 5000);
}

TEST(InCircleSignExact, NonFiniteCoordinateKeepsTheEdge) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const MeshVertex a = At(0, 0), b = At(1, 0), c = At(1, 1);
  for (float bad : {kNaN, inf, -inf}) {
    const MeshVertex d = At(bad, 0.5f);
    EXPECT_EQ(InCircleSignExact(&a, &b, &c, &d), -1) << bad;
    const MeshVertex e = At(0.5f, 0.5f);
    const MeshVertex f = At(0, bad);
    EXPECT_EQ(InCircleSignExact(&f, &b, &c, &e), -1) << bad;
  }
}

}  // namespace
}  // namespace orvanel
