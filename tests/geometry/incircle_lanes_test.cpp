// A value the filter on the single-precision in-circle lanes takes as
// positive must be positive exactly. Checked on the exact-sign table
// (cocircular lattice points, last-bit moves, huge and tiny spans) at many
// scales and in every order of its points, and on seeded near-degenerate
// families; the filter must also decide the plain cases, or it saves
// nothing.
#include "geometry/incircle_lanes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/exact_incircle.h"
#include "geometry/geometry_test_util.h"
#include "support/fixture_files.h"

namespace orvanel {
namespace {

using testing::At;

using Points = std::array<float, 8>;  // a.u, a.v, b.u, b.v, c.u, c.v, d.u, d.v

struct Verdict {
  bool taken;   // the filter took the value as positive
  bool agrees;  // not taken, or positive exactly
};

Verdict Check(const Points& xy) {
  const MeshVertex a = At(xy[0], xy[1]), b = At(xy[2], xy[3]), c = At(xy[4], xy[5]), d = At(xy[6], xy[7]);
  const bool taken = InCirclePositiveByFloat(InCircleParts(&a, &b, &c, &d));
  return {taken, !taken || InCircleSignExact(&a, &b, &c, &d) > 0};
}

std::string Describe(const Points& xy) {
  std::ostringstream out;
  out.precision(9);
  for (int i = 0; i < 8; i += 2) out << " (" << xy[i] << ", " << xy[i + 1] << ")";
  return out.str();
}

// The 24 orders of the four points.
std::vector<Points> Orders(const Points& xy) {
  std::vector<Points> out;
  std::array<int, 4> order = {0, 1, 2, 3};
  do {
    Points p;
    for (int i = 0; i < 4; ++i) {
      p[2 * i] = xy[2 * order[i]];
      p[2 * i + 1] = xy[2 * order[i] + 1];
    }
    out.push_back(p);
  } while (std::next_permutation(order.begin(), order.end()));
  return out;
}

std::vector<Points> TablePoints() {
  std::istringstream in(testing::ReadFile(std::string(ORVANEL_DATA_DIR) + "/incircle-signs.txt"));
  std::vector<Points> cases;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    Points p{};
    for (float& f : p) {
      std::string hex;
      fields >> hex;
      f = std::bit_cast<float>(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    cases.push_back(p);
  }
  return cases;
}

void ExpectAgreement(const Points& xy, const std::string& family) {
  EXPECT_TRUE(Check(xy).agrees) << family << ":" << Describe(xy);
}

TEST(InCirclePositiveByFloat, TakesOnlyExactlyPositiveValuesOfTheExactSignTable) {
  const std::vector<Points> table = TablePoints();
  ASSERT_GT(table.size(), 1000u);
  for (const Points& base : table) {
    // Scaled by powers of two (exactly where the result stays finite and
    // exact; the filter meets subnormals, underflowing products and
    // overflowing lifts there), in every order.
    for (int k : {0, -140, -100, -64, -30, 30, 50}) {
      Points xy;
      bool exact = true;
      for (int i = 0; i < 8; ++i) {
        xy[i] = std::ldexp(base[i], k);
        exact = exact && std::isfinite(xy[i]) && std::ldexp(xy[i], -k) == base[i];
      }
      if (!exact) continue;
      for (const Points& p : Orders(xy)) ExpectAgreement(p, "table, scaled by 2^" + std::to_string(k));
    }
  }
}

TEST(InCirclePositiveByFloat, TakesOnlyExactlyPositiveNearDegenerateValuesAndDecidesPlainOnes) {
  std::mt19937 rng(20261224);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> ulps(-3, 3);
  auto nudge = [&](float x) {
    for (int n = ulps(rng); n != 0; n += n > 0 ? -1 : 1) x = std::nextafter(x, n > 0 ? INFINITY : -INFINITY);
    return x;
  };
  int plain = 0, taken = 0;
  for (int i = 0; i < 20000; ++i) {
    // Four points of one rounded circle, some moved by a few units in the
    // last place, far from or at the origin: in-circle values of noise.
    const float offset = (i % 3 == 0) ? 0.0f : std::ldexp(1.0f, i % 40 - 10);
    const float radius = std::ldexp(1.0f, i % 50 - 25);
    Points circle;
    for (int k = 0; k < 4; ++k) {
      const double t = 6.283185307179586 * (k + 0.3 * unit(rng)) / 4;
      circle[2 * k] = nudge(static_cast<float>(offset + radius * std::cos(t)));
      circle[2 * k + 1] = nudge(static_cast<float>(radius * std::sin(t)));
    }
    ExpectAgreement(circle, "near-cocircular");
    // C and D close to the line through A and B.
    Points line;
    const float s = std::ldexp(1.0f, i % 60 - 30);
    const float dx = unit(rng), dy = unit(rng);
    line = {0.0f, 0.0f, s * dx, s * dy, nudge(s * dx * 0.5f), nudge(s * dy * 0.5f),
            nudge(s * dx * 0.25f) + s * 1e-7f * unit(rng), nudge(s * dy * 0.25f)};
    for (int k = 0; k < 8; ++k) line[k] += offset;
    for (const Points& p : Orders(line)) ExpectAgreement(p, "near-collinear");
    // Mixed scales: a far point with three clustered ones, where products of
    // two differences underflow while a lift is large.
    const float tiny = std::ldexp(1.0f, -(60 + i % 70));
    const Points mixed = {tiny * unit(rng), tiny * unit(rng), tiny * unit(rng), tiny * unit(rng),
                          std::ldexp(unit(rng), 40), std::ldexp(unit(rng), 40), tiny * unit(rng), tiny * unit(rng)};
    for (const Points& p : Orders(mixed)) ExpectAgreement(p, "mixed scales");
    // A plain convex quadrilateral (C left of A -> B, D right of it) with D
    // well inside the circle through A, B, C, at scales where its in-circle
    // value stays far inside the float range: the filter must take it.
    const float r = 1.0f + 0.1f * unit(rng);
    Points plainQuad = {r, 0.05f * unit(rng), 0.05f * unit(rng), r, -r, 0.05f * unit(rng),
                        0.56f * r * (1 + 0.02f * unit(rng)), 0.56f * r * (1 + 0.02f * unit(rng))};
    for (float& x : plainQuad) x = std::ldexp(x, i % 50 - 20);
    const Verdict v = Check(plainQuad);
    EXPECT_TRUE(v.agrees) << "plain:" << Describe(plainQuad);
    ++plain;
    taken += v.taken;
  }
  EXPECT_EQ(taken, plain);
}

}  // namespace
}  // namespace orvanel
