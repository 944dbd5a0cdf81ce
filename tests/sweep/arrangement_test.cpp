// The plane sweep as a whole: contours in, planar arrangement with odd
// winding out. The stages are driven directly (contour input, projection,
// ComputeArrangement) and the resulting mesh is judged against the
// independent oracle: it must be consistent, every inside face must have
// positive area, and the inside faces together must cover exactly the
// odd-winding area of the input.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/tesselator.h"
#include "geometry/projection.h"
#include "mesh/contour_input.h"
#include "support/fixture_files.h"
#include "support/mesh_check.h"
#include "support/oracle.h"
#include "support/test_hooks.h"
#include "sweep/sweep_driver.h"
#include "sweep_harness.h"

namespace orvanel {
namespace {

using oracle::Point;
using oracle::Ring;
using testing::Harness;
using testing::PoolUse;
using testing::Rings;

// What the arrangement looks like, in figures the tests compare.
struct Figures {
  double insideArea = 0;           // summed over inside faces, from positions (x, y)
  double smallestInsideUV = 0;     // smallest inside face area in (u, v)
  int64_t insideFaces = 0;
  int64_t newVertices = 0;         // vertices of inside faces that are not input points
  std::vector<float> insideXY;     // positions of the vertices of inside faces
  std::vector<std::string> problems;
};

double Shoelace(const HalfEdge* start, bool uv) {
  double twice = 0;
  const HalfEdge* e = start;
  do {
    const MeshVertex* a = e->origin;
    const MeshVertex* b = e->twin->origin;
    const double ax = uv ? a->u : a->position[0], ay = uv ? a->v : a->position[1];
    const double bx = uv ? b->u : b->position[0], by = uv ? b->v : b->position[1];
    twice += ax * by - ay * bx;
    e = e->leftNext;
  } while (e != start);
  return twice * 0.5;
}

// Sweep order of two vertices by their (u, v), written out here so that the
// checks do not lean on the library's predicates.
bool Before(const MeshVertex* a, const MeshVertex* b) { return a->u < b->u || (a->u == b->u && a->v < b->v); }

// Inside faces are monotone in sweep order: walking the ring, the direction
// (towards later or earlier vertices) changes exactly twice.
bool Monotone(const HalfEdge* start) {
  int changes = 0;
  const HalfEdge* e = start;
  // The edge before start on the ring, start->originNext->twin, runs from
  // start->originNext's far end into start's origin.
  bool prevForward = Before(start->originNext->twin->origin, start->origin);
  do {
    const bool forward = Before(e->origin, e->twin->origin);
    if (forward != prevForward) ++changes;
    prevForward = forward;
    e = e->leftNext;
  } while (e != start);
  return changes == 2;
}

Figures Examine(Tesselator* tess, const Rings& rings) {
  Figures f;
  const Mesh* mesh = tess->mesh;
  const MeshCheckResult check = CheckMesh(mesh);
  if (!check.ok) {
    f.problems.push_back(std::string("CheckMesh: ") + check.problem);
    return f;
  }
  // v is y or -y: turn position areas into the (u, v) orientation.
  const double vSign = tess->vAxis[1] < 0 ? -1.0 : 1.0;
  std::vector<float>& insideXY = f.insideXY;
  std::set<const MeshVertex*> seen;
  bool firstInside = true;
  for (const MeshFace* face = mesh->faceHead.next; face != &mesh->faceHead; face = face->next) {
    int ringLength = 0;
    const HalfEdge* e = face->anyEdge;
    do {
      ++ringLength;
      if (e->region != nullptr || e->twin->region != nullptr) f.problems.push_back("an edge still refers to a region");
      e = e->leftNext;
    } while (e != face->anyEdge);
    if (ringLength <= 2) f.problems.push_back("a face of " + std::to_string(ringLength) + " half-edges remains");
    if (!face->inside) continue;
    ++f.insideFaces;
    const double uvArea = Shoelace(face->anyEdge, true);
    if (firstInside || uvArea < f.smallestInsideUV) f.smallestInsideUV = uvArea;
    firstInside = false;
    f.insideArea += vSign * Shoelace(face->anyEdge, false);
    if (!Monotone(face->anyEdge)) f.problems.push_back("an inside face is not monotone");
    e = face->anyEdge;
    do {
      if (seen.insert(e->origin).second) {
        insideXY.push_back(e->origin->position[0]);
        insideXY.push_back(e->origin->position[1]);
      }
      e = e->leftNext;
    } while (e != face->anyEdge);
  }
  f.newVertices = oracle::CountNewVertices(rings, insideXY.data(), static_cast<int32_t>(insideXY.size() / 2));
  if (f.insideFaces > 0 && !(f.smallestInsideUV > 0)) f.problems.push_back("an inside face has no positive area");
  // The sweep merges every group of coincident vertices into one.
  std::set<std::pair<float, float>> locations;
  for (const MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next) {
    if (!locations.insert({v->u + 0.0f, v->v + 0.0f}).second) {
      f.problems.push_back("two vertices share a location");
      break;
    }
  }
  return f;
}

// The inside faces classify points as the oracle does: on a grid over the
// input's bounds, every sample inside the odd-winding region (and clear of
// every input segment) lies in exactly one inside face, every other clear
// sample in none. Catches inside flags swapped between faces of equal area,
// which the summed area cannot see.
void ExpectFacesClassifyLikeTheOracle(const Tesselator* tess, const Rings& rings) {
  // Samples per side: enough to land in every face of the shape cases.
  constexpr int Grid = 24;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Ring& r : rings) {
    for (const Point& p : r) {
      minX = std::min(minX, p[0]);
      maxX = std::max(maxX, p[0]);
      minY = std::min(minY, p[1]);
      maxY = std::max(maxY, p[1]);
    }
  }
  if (!(maxX > minX && maxY > minY)) return;
  // Clear of a segment by 1e-4 of the scale (extent, or magnitude when the
  // shape lies far from the origin): far above the float rounding of
  // crossing vertices, far below the size of a face.
  double maxAbs = 0;
  for (const Ring& r : rings) {
    for (const Point& p : r) maxAbs = std::max({maxAbs, std::fabs(p[0]), std::fabs(p[1])});
  }
  const double margin = 1e-4 * std::max(std::hypot(maxX - minX, maxY - minY), maxAbs);
  std::vector<Rings> insideFaces;  // one ring each, in the oracle's form
  const Mesh* mesh = tess->mesh;
  for (const MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = f->next) {
    if (!f->inside) continue;
    Ring ring;
    const HalfEdge* e = f->anyEdge;
    do {
      ring.push_back({e->origin->position[0], e->origin->position[1]});
      e = e->leftNext;
    } while (e != f->anyEdge);
    insideFaces.push_back({std::move(ring)});
  }
  int64_t wrong = 0, judged = 0;
  for (int j = 0; j < Grid; ++j) {
    for (int i = 0; i < Grid; ++i) {
      // Off-centre offsets keep samples off the integer lines of the inputs.
      const double x = minX + (i + 0.37) * (maxX - minX) / Grid;
      const double y = minY + (j + 0.61) * (maxY - minY) / Grid;
      if (oracle::DistanceToBoundary(rings, x, y) <= margin) continue;
      ++judged;
      int holders = 0;
      for (const Rings& face : insideFaces) holders += oracle::InsideOddWinding(face, x, y) ? 1 : 0;
      if (holders != (oracle::InsideOddWinding(rings, x, y) ? 1 : 0)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << judged << " samples, " << wrong << " lie in the wrong number of inside faces";
}

// Arranges rings on a fresh tessellator and checks the arrangement against
// the oracle. checkArea false: the oracle's exact area is too slow here.
void ExpectArrangement(const std::string& name, const Rings& rings, bool checkArea = true) {
  SCOPED_TRACE(name);
  Harness h;
  h.Add(rings);
  ASSERT_NE(h.tess()->mesh, nullptr);
  ASSERT_EQ(h.Arrange(), 1);
  const Figures f = Examine(h.tess(), rings);
  for (const std::string& p : f.problems) ADD_FAILURE() << p;
  if (checkArea) {
    const double expected = oracle::OddWindingArea(rings);
    const double allowed =
        oracle::AreaAllowance(rings, expected, f.insideXY.data(), static_cast<int32_t>(f.insideXY.size() / 2));
    EXPECT_LE(std::fabs(f.insideArea - expected), allowed)
        << "inside faces cover " << f.insideArea << ", odd-winding area " << expected << " (" << f.insideFaces
        << " inside faces, " << f.newVertices << " new vertices)";
  }
  // Point sampling costs samples x segments: kept to the small inputs.
  if (oracle::SegmentCount(rings) <= 200) ExpectFacesClassifyLikeTheOracle(h.tess(), rings);
  const auto [free, held] = PoolUse(h.tess()->sweepRegionPool);
  EXPECT_EQ(free, held) << "regions not returned to their pool";
}

Ring Scaled(Ring r, double s, double dx = 0, double dy = 0) {
  for (Point& p : r) p = {p[0] * s + dx, p[1] * s + dy};
  return r;
}

Ring Reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

const Ring kSquare = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};

Ring Pentagram(double radius, double cx, double cy) {
  Ring star;
  for (int k = 0; k < 5; ++k) {
    const double a = M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back({static_cast<float>(cx + radius * std::cos(a)), static_cast<float>(cy + radius * std::sin(a))});
  }
  return star;
}

struct NamedCase {
  const char* name;
  Rings rings;
};

// Shapes that each stress one part of the sweep; the oracle decides the area.
std::vector<NamedCase> ShapeCases() {
  return {
      {"square", {kSquare}},
      {"clockwise square", {Reversed(kSquare)}},
      {"square with reversed hole", {kSquare, Reversed(Scaled(kSquare, 0.5, 1, 1))}},
      {"square with hole of the same turn", {kSquare, Scaled(kSquare, 0.5, 1, 1)}},
      {"three nested squares (winding 1, 2, 3)", {kSquare, Scaled(kSquare, 0.5, 1, 1), Scaled(kSquare, 0.25, 1.5, 1.5)}},
      {"bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}},
      {"vertical bow tie", {{{0, 0}, {2, 2}, {0, 2}, {2, 0}}}},
      {"pentagram", {Pentagram(10, 0, 0)}},
      {"two pentagrams overlapping", {Pentagram(10, 0, 0), Pentagram(7, 3.5f, -2.25f)}},
      {"vertex on an edge", {{{5, 2}, {1, 2}, {5, 6}, {0, 2}, {3, 4}}}},
      {"collinear vertices on every side", {{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 1}}}},
      {"antenna: a spike out and back", {{{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 7}, {2, 4}, {0, 4}}}},
      {"spike into the interior", {{{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 1}, {2, 4}, {0, 4}}}},
      {"repeated points (zero-length edges)", {{{0, 0}, {0, 0}, {4, 0}, {4, 4}, {4, 4}, {4, 4}, {0, 4}, {0, 0}}}},
      {"two squares touching at a corner", {kSquare, Scaled(kSquare, 1, 4, 4)}},
      {"two squares sharing an edge", {kSquare, Scaled(kSquare, 1, 4, 0)}},
      {"squares sharing part of an edge", {kSquare, Scaled(kSquare, 1, 4, 2)}},
      {"overlapping squares", {kSquare, Scaled(kSquare, 1, 2, 2)}},
      {"square and its reverse", {kSquare, Reversed(kSquare)}},
      {"duplicate contours", {kSquare, kSquare}},
      {"triplicate contours", {kSquare, kSquare, kSquare}},
      {"doubled edge inside one contour", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}}}},
      {"triangle sharing an edge of the square inside", {kSquare, {{0, 0}, {4, 0}, {2, 2}}}},
      {"T-junction: vertex on another contour's edge", {kSquare, {{4, 2}, {6, 1}, {6, 3}}}},
      {"triangle inside touching the boundary", {kSquare, {{0, 2}, {2, 1}, {2, 3}}}},
      {"comb of vertical edges", {{{0, 0}, {1, 0}, {1, 3}, {2, 3}, {2, 0}, {3, 0}, {3, 4}, {0, 4}}}},
      {"vertical edges on one line", {{{0, 0}, {2, 0}, {2, 4}, {0, 4}}, {{2, 1}, {3, 1}, {3, 3}, {2, 3}}}},
      {"three lines through one point", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}, {{2, -1}, {3, -1}, {2, 5}, {1, 5}}}},
      {"one-point contour alone", {{{1, 1}}}},
      {"two-point contour alone", {{{1, 1}, {3, 2}}}},
      {"one- and two-point contours with a square", {{{1, 1}}, kSquare, {{1, 1}, {3, 2}}, {{9, 9}}}},
      {"all points on one line", {{{0, 0}, {1, 1}, {3, 3}, {2, 2}}}},
      {"all points vertical", {{{1, 0}, {1, 3}, {1, 1}}}},
      {"all points at one place", {{{2, 2}, {2, 2}, {2, 2}}}},
      {"nearly parallel crossing edges",
       {{{0, 0}, {1000, 1}, {1000, 0.5f}, {0, 0.49f}}, {{0, 0.3f}, {1000, 0.7f}, {500, 2}}}},
      {"crossing edges with awkward coordinates",
       {{{0.1f, 0.3f}, {7.7f, 2.9f}, {1.3f, 5.1f}, {6.1f, -0.7f}, {3.3f, 6.2f}}}},
      {"far from the origin", {Scaled(Pentagram(10, 0, 0), 1, 123456.0, -65536.0)}},
      // Small, but not so small that the normal estimate (the fourth power of
      // the size, in float) underflows and the projection degenerates.
      {"tiny", {Scaled(Pentagram(10, 0, 0), 1e-9)}},
  };
}

TEST(Arrangement, ShapesMatchTheOddWindingArea) {
  for (const NamedCase& c : ShapeCases()) ExpectArrangement(c.name, c.rings);
}

TEST(Arrangement, ExactFiguresOfSmallCases) {
  struct Case {
    const char* name;
    Rings rings;
    double area;
    int64_t insideFaces;  // -1: not fixed (the sweep may cut a region into several monotone faces)
  };
  const std::vector<Case> cases = {
      // (3, 4) lies exactly on the edge (1, 2)-(5, 6); missing that touch
      // gives 9 instead of 5.
      {"vertex on an edge", {{{5, 2}, {1, 2}, {5, 6}, {0, 2}, {3, 4}}}, 5, -1},
      {"bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 2, 2},
      {"square and its reverse", {kSquare, Reversed(kSquare)}, 0, 0},
      {"duplicate contours", {kSquare, kSquare}, 0, 0},
      {"triplicate contours", {kSquare, kSquare, kSquare}, 16, 1},
      {"overlapping squares", {kSquare, Scaled(kSquare, 1, 2, 2)}, 24, -1},
      {"two-point contour", {{{1, 1}, {3, 2}}}, 0, 0},
      {"one-point contour", {{{1, 1}}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.Add(c.rings);
    ASSERT_EQ(h.Arrange(), 1);
    const Figures f = Examine(h.tess(), c.rings);
    EXPECT_TRUE(f.problems.empty()) << f.problems.front();
    EXPECT_DOUBLE_EQ(f.insideArea, c.area);
    if (c.insideFaces >= 0) {
      EXPECT_EQ(f.insideFaces, c.insideFaces);
    }
  }
}

TEST(Arrangement, CrossingVertexOfTheDiagonalsIsTheBlendOfTheCorners) {
  // The bow tie's two diagonals of the square (0,0)-(2,2) cross at (1, 1);
  // every corner is at L1 distance 2 from it, so each weighs a quarter.
  struct Case {
    const char* name;
    Ring ring;
  };
  for (const Case& c : std::vector<Case>{{"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
                                         {"reversed bow tie", {{0, 2}, {2, 0}, {2, 2}, {0, 0}}}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.Add({c.ring});
    ASSERT_EQ(h.Arrange(), 1);
    ASSERT_TRUE(CheckMesh(h.tess()->mesh).ok);
    const MeshVertex* crossing = nullptr;
    int vertices = 0;
    const Mesh* mesh = h.tess()->mesh;
    for (const MeshVertex* v = mesh->vertexHead.next; v != &mesh->vertexHead; v = v->next) {
      ++vertices;
      if (v->u == 1.0f && std::fabs(v->v) == 1.0f) crossing = v;
    }
    ASSERT_NE(crossing, nullptr);
    EXPECT_EQ(crossing->position[0], 1.0f);
    EXPECT_EQ(crossing->position[1], 1.0f);
    EXPECT_EQ(crossing->position[2], 0.0f);
    // Four corners and the crossing, plus the two ends of the lower sentinel
    // edge that the last event's temporary edge keeps in the mesh.
    EXPECT_EQ(vertices, 7);
    // The crossing joins four edges.
    int degree = 0;
    const HalfEdge* e = crossing->anyEdge;
    do {
      ++degree;
      e = e->originNext;
    } while (e != crossing->anyEdge);
    EXPECT_EQ(degree, 4);
  }
}

// Random polygons on a small integer grid: many shared vertices, collinear
// runs, overlapping and doubled edges, crossings through vertices.
TEST(Arrangement, RandomGridPolygons) {
  std::mt19937 rng(20240611);
  for (int caseIndex = 0; caseIndex < 300; ++caseIndex) {
    const int gridSize = 3 + caseIndex % 6;  // 3..8 values per axis
    std::uniform_int_distribution<int> coord(0, gridSize - 1);
    std::uniform_int_distribution<int> ringCount(1, 3);
    std::uniform_int_distribution<int> ringSize(1, 10);
    Rings rings(ringCount(rng));
    for (Ring& r : rings) {
      const int n = ringSize(rng);
      for (int i = 0; i < n; ++i) r.push_back({static_cast<double>(coord(rng)), static_cast<double>(coord(rng))});
    }
    ExpectArrangement("random grid case " + std::to_string(caseIndex), rings);
    if (::testing::Test::HasFailure()) break;  // one failing case tells the story
  }
}

// Random polygons with float coordinates: crossings everywhere, none exact.
TEST(Arrangement, RandomFloatPolygons) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-100, 100);
  for (int caseIndex = 0; caseIndex < 100; ++caseIndex) {
    Rings rings(1 + caseIndex % 2);
    for (Ring& r : rings) {
      const int n = 3 + caseIndex % 12;
      for (int i = 0; i < n; ++i) r.push_back({coord(rng), coord(rng)});
    }
    ExpectArrangement("random float case " + std::to_string(caseIndex), rings);
    if (::testing::Test::HasFailure()) break;
  }
}

// A 30-point star (increasing angles, radii between 6 and 10).
Ring Star30() {
  Ring star;
  for (int k = 0; k < 30; ++k) {
    const double a = 2 * M_PI * k / 30;
    const double r = 6 + 4 * std::fabs(std::sin(k * 2.3));
    star.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
  }
  return star;
}

Ring StartingAt(Ring r, int k) {
  std::rotate(r.begin(), r.begin() + k % static_cast<int>(r.size()), r.end());
  return r;
}

// Many coincident copies: enough that the sweep's walks over the faces
// between them leave half-edges dormant and faces as aliases (every copy's
// ring runs through the vertices where the copies have been merged).
TEST(Arrangement, CoincidentCopies) {
  const Ring star = Star30();
  struct Case {
    const char* name;
    int copies;
    bool alternate;  // every other copy reversed
    bool restart;    // copy k starts at point 7k
  };
  const Case cases[] = {
      {"61 copies", 61, false, false},
      {"60 copies (even: nothing inside)", 60, false, false},
      {"61 copies, every other reversed", 61, true, false},
      {"61 copies, each starting elsewhere", 61, false, true},
  };
  for (const Case& c : cases) {
    Rings rings;
    for (int k = 0; k < c.copies; ++k) {
      Ring r = c.restart ? StartingAt(star, 7 * k) : star;
      rings.push_back(c.alternate && k % 2 == 1 ? Reversed(r) : r);
    }
    ExpectArrangement(c.name, rings);
  }
}

TEST(Arrangement, EarcutFixtures) {
  const std::string dir = testing::EarcutDirectory();
  const std::vector<std::string> stems = testing::JsonStems(dir, {"expected"});
  ASSERT_GT(stems.size(), 50u);
  for (const std::string& stem : stems) {
    Rings rings;
    // The library takes floats: the oracle sees the same float values.
    for (const std::vector<float>& xy : testing::RingsFromJson(testing::ReadFile(dir + "/" + stem + ".json"))) {
      rings.push_back(oracle::RingFromFloats(xy.data(), static_cast<int>(xy.size() / 2)));
    }
    // The exact slab area stays cheap here: even the largest case (some
    // 13000 segments) takes milliseconds, so every fixture is checked.
    ExpectArrangement(stem, rings);
  }
}

}  // namespace
}  // namespace orvanel
