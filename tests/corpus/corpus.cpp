#include "corpus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <utility>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "orvanel.h"

namespace orvanel::corpus {

std::string OwnCorpusDirectory() { return std::string(ORVANEL_SOURCE_DIR) + "/tests/corpus"; }

std::vector<Input> GoldenCorpus() {
  std::vector<Input> inputs;
  const std::string cases = OwnCorpusDirectory() + "/cases";
  for (const std::string& stem : JsonStems(cases)) {
    inputs.push_back({"cases/" + stem, RingsFromJson(ReadFile(cases + "/" + stem + ".json"))});
  }
  const std::string earcut = EarcutDirectory();
  for (const std::string& stem : JsonStems(earcut, {"expected"})) {
    inputs.push_back({"earcut/" + stem, RingsFromJson(ReadFile(earcut + "/" + stem + ".json"))});
  }
  return inputs;
}

std::vector<float> StarRing(Draw& d, double cx, double cy, double rMin, double rMax, int n) {
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back(2 * std::numbers::pi * (i + 0.8 * d.Unit()) / n);
  std::vector<float> ring;
  for (double a : angles) {
    const double r = rMin + (rMax - rMin) * d.Unit();
    ring.push_back(static_cast<float>(cx + r * std::cos(a)));
    ring.push_back(static_cast<float>(cy + r * std::sin(a)));
  }
  return ring;
}

std::vector<float> Reversed(const std::vector<float>& ring) {
  std::vector<float> out;
  for (std::size_t i = ring.size(); i >= 2; i -= 2) {
    out.push_back(ring[i - 2]);
    out.push_back(ring[i - 1]);
  }
  return out;
}

std::vector<std::vector<float>> CrossingPolygons(uint32_t seed) {
  Draw d(seed);
  std::vector<std::vector<float>> rings;
  const int count = d.Int(1, 3);
  for (int k = 0; k < count; ++k) {
    std::vector<float> ring;
    const int n = d.Int(3, 25);
    for (int i = 0; i < n; ++i) {
      ring.push_back(static_cast<float>(200 * d.Unit() - 100));
      ring.push_back(static_cast<float>(120 * d.Unit() - 60));
    }
    rings.push_back(ring);
  }
  return rings;
}

std::vector<std::vector<float>> GridPolygons(uint32_t seed) {
  Draw d(seed);
  const int side = d.Int(2, 8);
  std::vector<std::vector<float>> rings;
  const int count = d.Int(1, 4);
  for (int k = 0; k < count; ++k) {
    std::vector<float> ring;
    const int n = d.Int(1, 12);
    for (int i = 0; i < n; ++i) {
      ring.push_back(static_cast<float>(d.Int(0, side)));
      ring.push_back(static_cast<float>(d.Int(0, side)));
    }
    rings.push_back(ring);
  }
  return rings;
}

int32_t ExportedFillRule(oracle::FillRule rule) {
  switch (rule) {
    case oracle::FillRule::Odd:
      return ORVANEL_FILL_ODD;
    case oracle::FillRule::Nonzero:
      return ORVANEL_FILL_NONZERO;
    case oracle::FillRule::Positive:
      return ORVANEL_FILL_POSITIVE;
    case oracle::FillRule::Negative:
      return ORVANEL_FILL_NEGATIVE;
  }
  return -1;
}

std::vector<oracle::Ring> OracleRings(const std::vector<std::vector<float>>& rings) {
  std::vector<oracle::Ring> out;
  for (const std::vector<float>& ring : rings) {
    out.push_back(oracle::RingFromFloats(ring.data(), static_cast<int>(ring.size() / 2)));
  }
  return out;
}

namespace {

// Height allowance of a triangle, in units of 2^-24 of its largest corner
// coordinate: crossing vertices sit within some units of their exact place
// (the oracle allows 8), so a triangle flatter than twice that may owe its
// shape, even its turning direction, to rounding alone.
constexpr double kSliverUlps = 16.0;

// Whether the triangle a, b, c of the output is flat up to float rounding;
// such a triangle has no meaningful circumcircle or orientation.
bool RoundingSliver(const RunResult& r, int32_t a, int32_t b, int32_t c) {
  auto x = [&r](int32_t i) { return static_cast<double>(r.vertices[2 * static_cast<std::size_t>(i)]); };
  auto y = [&r](int32_t i) { return static_cast<double>(r.vertices[2 * static_cast<std::size_t>(i) + 1]); };
  const double area2 = std::fabs((x(b) - x(a)) * (y(c) - y(a)) - (y(b) - y(a)) * (x(c) - x(a)));
  const double longest = std::max({std::hypot(x(b) - x(a), y(b) - y(a)), std::hypot(x(c) - x(b), y(c) - y(b)),
                                   std::hypot(x(a) - x(c), y(a) - y(c))});
  double magnitude = 0;
  for (int32_t i : {a, b, c}) magnitude = std::max({magnitude, std::fabs(x(i)), std::fabs(y(i))});
  return area2 <= kSliverUlps * std::ldexp(magnitude, -24) * longest;
}

// Interior edges whose two triangles lie on the same side of it (they
// overlap), not counting pairs with a rounding sliver.
int64_t FoldedPairs(const RunResult& r) {
  struct Side {
    int32_t triangle, apex;
  };
  std::map<std::pair<int32_t, int32_t>, std::vector<Side>> edges;
  const int32_t* e = r.elements.data();
  for (int32_t t = 0; t < r.elementCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const int32_t p = e[3 * t + k], q = e[3 * t + (k + 1) % 3];
      if (p != q) edges[{std::min(p, q), std::max(p, q)}].push_back({t, e[3 * t + (k + 2) % 3]});
    }
  }
  auto cross = [&r](int32_t a, int32_t b, int32_t c) {
    const float* v = r.vertices.data();
    return (static_cast<double>(v[2 * b]) - v[2 * a]) * (static_cast<double>(v[2 * c + 1]) - v[2 * a + 1]) -
           (static_cast<double>(v[2 * b + 1]) - v[2 * a + 1]) * (static_cast<double>(v[2 * c]) - v[2 * a]);
  };
  int64_t folded = 0;
  for (const auto& [edge, sides] : edges) {
    if (sides.size() != 2) continue;
    const auto [a, b] = edge;
    if (RoundingSliver(r, a, b, sides[0].apex) || RoundingSliver(r, a, b, sides[1].apex)) continue;
    if (cross(a, b, sides[0].apex) * cross(a, b, sides[1].apex) > 0) ++folded;
  }
  return folded;
}

// The way the triangles must turn: the sign of twice the signed area of
// all rings together, each edge's term taken as the library's orientation
// estimate takes it ((x_from - x_to) * (y_to + y_from)); 0 when the sum is
// within 1e-5 of the terms' magnitudes of 0, where the library's float sum
// (rounding about 2^-24 of those magnitudes per term) may take either sign.
int ExpectedTurn(const std::vector<std::vector<float>>& rings) {
  double total = 0, magnitude = 0;
  for (const std::vector<float>& ring : rings) {
    const std::size_t n = ring.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      const double term = (static_cast<double>(ring[2 * i]) - ring[2 * j]) *
                          (static_cast<double>(ring[2 * j + 1]) + ring[2 * i + 1]);
      total += term;
      magnitude += std::fabs(term);
    }
  }
  if (!(std::fabs(total) > 1e-5 * magnitude)) return 0;
  return total > 0 ? 1 : -1;
}

// Triangles, rounding slivers aside, that turn against the given sign.
int64_t TrianglesTurnedAgainst(const RunResult& r, int turn) {
  int64_t against = 0;
  for (int32_t t = 0; t < r.elementCount; ++t) {
    const int32_t a = r.elements[3 * t], b = r.elements[3 * t + 1], c = r.elements[3 * t + 2];
    if (RoundingSliver(r, a, b, c)) continue;
    if (testing::TwiceSignedArea(r, t) * turn < 0) ++against;
  }
  return against;
}

}  // namespace

std::string IndependentCheckFailures(const std::vector<std::vector<float>>& rings, const RunResult& result,
                                     bool judgeInCircle, oracle::FillRule rule) {
  if (!result.ok) return "Tesselate returned 0\n";
  if (result.elementCount > 0 && !result.hasVertices) return "triangles without a vertex array\n";
  oracle::CheckOptions options;
  options.fillRule = rule;
  options.maxOffenders = std::numeric_limits<std::size_t>::max();  // every offender, to judge each below
  const oracle::TriangulationReport report =
      oracle::CheckTriangulation(OracleRings(rings), result.hasVertices ? result.vertices.data() : nullptr,
                                 result.vertexCount, result.hasElements ? result.elements.data() : nullptr,
                                 result.elementCount, options);
  // Structure, area and coverage as the oracle judges them; folds and the
  // in-circle test again here, leaving out triangles flat up to rounding (a
  // crossing vertex rounded to float can land beside an input vertex and
  // leave a sliver turned either way, with an area inside the rounding
  // allowance). Overlap that matters also shows in area and coverage.
  std::istringstream lines(report.message);
  std::string line, failures;
  while (std::getline(lines, line)) {
    if (line.rfind("triangle pairs folded", 0) == 0 || line.rfind("interior edges not locally Delaunay", 0) == 0) {
      continue;
    }
    failures += line + "\n";
  }
  if (result.elementCount > 0 && report.badIndices == 0) {
    if (const int64_t folded = FoldedPairs(result); folded > 0) {
      failures += "triangle pairs folded over their shared edge: " + std::to_string(folded) + "\n";
    }
    if (const int turn = ExpectedTurn(rings); turn != 0) {
      if (const int64_t against = TrianglesTurnedAgainst(result, turn); against > 0) {
        failures += "triangles turned against the input (" + std::string(turn > 0 ? "counter-clockwise" : "clockwise") +
                    "): " + std::to_string(against) + " of " + std::to_string(result.elementCount) + "\n";
      }
    }
    std::ostringstream inCircle;
    int64_t offenders = 0;
    for (const oracle::InCircleOffender& o : report.offenders) {
      if (RoundingSliver(result, o.a, o.b, o.apex) || RoundingSliver(result, o.a, o.b, o.opposite)) continue;
      if (offenders++ < 5) {
        inCircle << " [edge " << o.a << "-" << o.b << " apex " << o.apex << " far " << o.opposite << " rel "
                 << o.relative << "]";
      }
    }
    if (offenders > 0 && judgeInCircle) {
      failures += "interior edges not locally Delaunay: " + std::to_string(offenders) + ";" + inCircle.str() + "\n";
    }
  }
  return failures;
}

namespace {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;  // FNV-1a 64-bit parameters
constexpr uint64_t kFnvPrime = 1099511628211ull;

struct Fnv1a {
  uint64_t state = kFnvOffsetBasis;
  void Byte(uint8_t b) {
    state ^= b;
    state *= kFnvPrime;
  }
  // Little-endian whatever the host's byte order.
  void Word(uint32_t w) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(w >> (8 * i)));
  }
};

}  // namespace

uint64_t OutputHash(const RunResult& result) {
  Fnv1a h;
  h.Byte(result.ok ? 1 : 0);
  h.Word(static_cast<uint32_t>(result.vertexCount));
  h.Word(static_cast<uint32_t>(result.elementCount));
  for (float f : result.vertices) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    h.Word(bits);
  }
  for (int32_t k : result.elements) h.Word(static_cast<uint32_t>(k));
  return h.state;
}

std::string HexHash(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace orvanel::corpus
