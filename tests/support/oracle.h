// Independent oracle for tests: the region of a set of rings under a fill
// rule (odd winding unless said otherwise) and checks of a triangulation
// against it. Written from first principles in
// double precision; it shares no code with the library, so that a fault in
// the library's predicates or sweep cannot hide itself here.
//
// Coordinates are the float input values converted to double (exact). Every
// ring is closed implicitly (last point back to the first); rings of one or
// two points and zero-length segments are allowed and contribute nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvanel::oracle {

using Point = std::array<double, 2>;
using Ring = std::vector<Point>;

// A ring from count (x, y) float pairs, converted exactly to double.
Ring RingFromFloats(const float* xy, int count);

// The float pairs of a ring, in order (for feeding a ring to the library);
// each coordinate rounded to float.
std::vector<float> FloatsFromRing(const Ring& ring);

// Number of non-degenerate segments of all rings (a size measure for callers
// that decide whether the exact area is affordable).
std::size_t SegmentCount(const std::vector<Ring>& rings);

// Which winding numbers a region holds (the library's ORVANEL_FILL_* rules,
// restated here on their own).
enum class FillRule { Odd, Nonzero, Positive, Negative };

// Every rule, for tests that run one input under each.
inline constexpr FillRule kAllFillRules[] = {FillRule::Odd, FillRule::Nonzero, FillRule::Positive,
                                             FillRule::Negative};

// "odd", "nonzero", "positive", "negative".
const char* FillRuleName(FillRule rule);

// Whether a point of the given winding number is in the rule's region.
bool Fills(FillRule rule, int winding);

// Winding number by ray crossing: the segments that a ray from (x, y)
// towards +x crosses, +1 for each that runs upwards (counter-clockwise
// around the point, with y up) and -1 for each that runs downwards. A
// segment counts when exactly one of its ends lies strictly above y
// (half-open rule: a vertex on the ray counts for the segments leaving
// upwards only), and its crossing lies strictly to the right of x. On the
// boundary itself the answer is arbitrary.
int WindingNumber(const std::vector<Ring>& rings, double x, double y);

// Odd winding: WindingNumber is odd.
bool InsideOddWinding(const std::vector<Ring>& rings, double x, double y);

// Area of a rule's region by vertical slabs: boundaries at every vertex x
// and every x where two segments cross; inside a slab no two segments
// cross, so sorted by their y at the slab's middle they cut it into
// trapezoids whose winding number is the sum of the directions of the
// segments below (+1 running towards +x, -1 towards -x: a ray downwards
// from the trapezoid crosses them). Cost is about (vertices + crossings) x
// (segments spanning a slab) x log; comfortable for some ten thousand
// segments of ordinary shapes.
double RegionArea(const std::vector<Ring>& rings, FillRule rule);
double OddWindingArea(const std::vector<Ring>& rings);  // RegionArea, odd rule

// Estimate of the same area by horizontal scan lines: on each of `rows`
// lines the inside length is exact (sorted crossings with their
// directions), and the lines are combined by the midpoint rule. Linear in
// the segments per line.
double SampledRegionArea(const std::vector<Ring>& rings, FillRule rule, int rows);
double SampledOddWindingArea(const std::vector<Ring>& rings, int rows);  // odd rule

// Distance from (x, y) to the nearest segment (or point of a ring).
double DistanceToBoundary(const std::vector<Ring>& rings, double x, double y);

// Settings of CheckTriangulation. Defaults suit inputs of float coordinates
// and the library's float sweep; every figure is explained where it is used
// in oracle.cpp.
struct CheckOptions {
  // The region the triangles must cover.
  FillRule fillRule = FillRule::Odd;
  bool checkArea = true;
  // Relative tolerance of the area against the region's area; see oracle.cpp.
  double areaRelTolerance = 1e-7;
  // Allowed displacement of a vertex that is not an input point (a crossing
  // vertex), in units of 2^-24 of the largest coordinate magnitude.
  double newVertexUlps = 8.0;
  // Above this many segments the area is taken from SampledRegionArea
  // with a correspondingly loose tolerance (sampledAreaRelTolerance).
  std::size_t exactAreaSegmentLimit = 20000;
  int sampledAreaRows = 4096;
  double sampledAreaRelTolerance = 1e-3;

  // Coverage sampling on gridSize x gridSize points over the input's bounds;
  // 0 switches it off.
  int gridSize = 64;
  // Samples closer than edgeMarginRel x scale to any input segment are not
  // judged (scale: the larger of the bounds' diagonal and the largest
  // coordinate magnitude).
  double edgeMarginRel = 1e-4;

  bool checkInCircle = true;
  // An opposite vertex counts as inside the circumcircle when the in-circle
  // determinant exceeds this fraction of the sum of the magnitudes of its
  // terms.
  double inCircleRelTolerance = 1e-5;
  std::size_t maxOffenders = 5;
};

// One interior edge whose opposite vertex lies clearly inside the
// circumcircle of the other triangle.
struct InCircleOffender {
  int32_t a, b;        // the shared edge (vertex indices)
  int32_t apex;        // third vertex of the triangle whose circle is tested
  int32_t opposite;    // the far vertex of the neighbouring triangle
  double relative;     // determinant / sum of the magnitudes of its terms
};

struct TriangulationReport {
  bool ok = true;
  std::string message;  // empty when ok; otherwise one line per failed check

  // Structure.
  int64_t badIndices = 0;      // corners outside [0, vertexCount)
  int64_t unusedVertices = 0;  // output vertices that no triangle uses
  int64_t newVertices = 0;     // output vertices that are not an input point
  int64_t degenerateTriangles = 0;  // triangles of zero area (double)

  // Area.
  bool areaChecked = false;
  bool areaSampled = false;    // expectedArea is an estimate
  double triangleArea = 0;     // sum of |area| over triangles
  double expectedArea = 0;     // area of the input's region under the rule
  double areaError = 0;        // |triangleArea - expectedArea|
  double areaAllowed = 0;      // the tolerance applied

  // Coverage.
  int64_t samplesInside = 0;   // judged samples inside the region
  int64_t samplesOutside = 0;  // judged samples outside
  int64_t samplesNearEdge = 0; // samples not judged (within the margin)
  int64_t uncovered = 0;       // inside samples in no triangle
  int64_t overlapped = 0;      // inside samples in two or more triangles
  int64_t outsideCovered = 0;  // outside samples in some triangle

  // In-circle.
  int64_t interiorEdges = 0;   // edges shared by exactly two triangles
  int64_t skippedEdges = 0;    // interior edges next to a triangle too thin to judge
  int64_t nonManifoldEdges = 0;  // edges shared by three or more triangles
  int64_t foldedEdges = 0;     // pairs lying on one side of their shared edge (overlap)
  int64_t inCircleViolations = 0;
  double worstInCircle = 0;    // largest relative determinant seen; 0 when none is positive
  std::vector<InCircleOffender> offenders;  // the worst, largest first
};

// The area tolerance that CheckTriangulation applies when comparing an area
// built from the library's output (triangles, or faces of the arrangement)
// with expectedArea: a relative part, plus for every one of the count (x, y)
// vertices that is not an input point an allowance for its displacement
// along the segments that meet there. Shared so that tests of intermediate
// stages judge areas alike.
double AreaAllowance(const std::vector<Ring>& rings, double expectedArea, const float* xy, int32_t count,
                     const CheckOptions& options = {});

// Number of the given float (x, y) pairs that are not input points of rings.
int64_t CountNewVertices(const std::vector<Ring>& rings, const float* xy, int32_t count);

// Checks a triangulation of the region of rings (options.fillRule): vertices as
// vertexCount (x, y) float pairs, triangles as elementCount index triples.
// Null arrays are allowed with count 0.
TriangulationReport CheckTriangulation(const std::vector<Ring>& rings, const float* vertices,
                                       int32_t vertexCount, const int32_t* elements,
                                       int32_t elementCount, const CheckOptions& options = {});

}  // namespace orvanel::oracle
