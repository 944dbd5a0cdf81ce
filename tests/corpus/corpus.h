// Shared pieces of the corpus tests: polygon inputs read from JSON files,
// one run of an input through the exported C functions, and the hash that
// pins a run's exact output.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/export_run.h"
#include "support/fixture_files.h"
#include "support/oracle.h"

namespace orvanel::corpus {

// One input: a name for reports ("earcut/water", "cases/unit-square") and
// its rings of float points.
struct Input {
  std::string name;
  std::vector<std::vector<float>> rings;  // x0, y0, x1, y1, ... per ring
};

// Runs and inputs come from the shared test code.
using testing::EarcutDirectory;
using testing::JsonStems;
using testing::ReadFile;
using testing::RingsFromJson;
using testing::RunResult;
using testing::RunThroughExports;

// The folder of this project's own corpus files (cases/, golden.txt).
std::string OwnCorpusDirectory();

// The golden corpus: every file of cases/ ("cases/NAME") and every earcut
// fixture ("earcut/NAME"), in that order.
std::vector<Input> GoldenCorpus();

// Rings in the oracle's form (exact doubles of the floats).
std::vector<oracle::Ring> OracleRings(const std::vector<std::vector<float>>& rings);

// The ORVANEL_FILL_* value of an oracle rule.
int32_t ExportedFillRule(oracle::FillRule rule);

// The independent checks of one run: Tesselate succeeded, and the oracle
// (indices in range, no unused vertex, area equal to the area of the rule's
// region, every sampled point of the region in exactly one triangle and
// every other sampled point in none, no interior edge that clearly fails
// the in-circle test) accepts the arrays; and every triangle turns the way
// the input contours do taken together (the sign of their summed signed
// area; not judged when that sum is too close to 0 to be sure of its sign).
// Empty when all pass, else the failures, one per line. Triangles flat up
// to float rounding are left out of the fold, orientation and in-circle
// checks (see corpus.cpp). With judgeInCircle false the in-circle test is
// left out (for inputs that are known to stop the flip pass at its cap).
std::string IndependentCheckFailures(const std::vector<std::vector<float>>& rings, const RunResult& result,
                                     bool judgeInCircle = true, oracle::FillRule rule = oracle::FillRule::Odd);

// Random numbers from the engine's raw output only (the standard
// distributions differ between library implementations), so that every
// platform draws the same polygons.
class Draw {
 public:
  explicit Draw(uint32_t seed) : rng_(seed) {}
  // Uniform integer in [lo, hi].
  int Int(int lo, int hi) { return lo + static_cast<int>(rng_() % static_cast<uint32_t>(hi - lo + 1)); }
  // Uniform double in [0, 1).
  double Unit() { return rng_() / 4294967296.0; }

 private:
  std::mt19937 rng_;
};

// A ring that winds once counter-clockwise around (cx, cy): n corners at
// increasing angles, radii between rMin and rMax; simple because every ray
// from the centre meets it once.
std::vector<float> StarRing(Draw& d, double cx, double cy, double rMin, double rMax, int n);

// The same points in the opposite order (the ring turns the other way).
std::vector<float> Reversed(const std::vector<float>& ring);

// One to three rings of 3 to 25 random corners in a 200 x 120 box: they
// cross themselves and each other anywhere.
std::vector<std::vector<float>> CrossingPolygons(uint32_t seed);

// One to four rings of 1 to 12 corners on an integer grid of side 2 to 8:
// few grid points for many corners, so shared vertices, overlapping edges,
// vertices on edges, repeated points and crossings at grid points.
std::vector<std::vector<float>> GridPolygons(uint32_t seed);

// 64-bit FNV-1a (offset basis 14695981039346656037, prime 1099511628211)
// over the little-endian bytes of, in this order: ok as one byte (0 or 1);
// vertexCount and elementCount as 4-byte signed integers; the bit pattern of
// every vertex float (4 bytes each, x then y per vertex); every element index
// (4 bytes each). Arrays that the getters did not give add no bytes.
uint64_t OutputHash(const RunResult& result);

// The hash as 16 lowercase hex digits.
std::string HexHash(uint64_t hash);

}  // namespace orvanel::corpus
