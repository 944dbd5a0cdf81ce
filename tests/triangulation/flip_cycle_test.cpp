// Jumping over cycles of the flip pass: the proof that a state repeats, and
// whole passes that cycle, run with and without the jump, compared bit for
// bit through the C interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "exports/registry.h"
#include "face_fixture.h"
#include "orvanel.h"
#include "triangulation/delaunay.h"
#include "triangulation/flip_cycle.h"
#include "support/shapes.h"
#include "triangulation/monotone.h"

namespace orvanel {
namespace {

using testing::CirclePolygon;
using testing::FaceFixture;
using testing::TiedTwelveGons;

// The records a flip of e writes, logged as the pass logs them.
void LogFlip(FlipCycleLog& log, HalfEdge* e) {
  HalfEdge* s = e->twin;
  HalfEdge* a1 = e->leftNext;
  HalfEdge* b1 = s->leftNext;
  for (HalfEdge* h : {e, s, a1, a1->leftNext, b1, b1->leftNext}) LogEdge(log, h);
  LogFace(log, e->leftFace);
  LogFace(log, s->leftFace);
  LogVertex(log, e->origin);
  LogVertex(log, s->origin);
}

struct EdgeFields {
  MeshVertex* origin;
  HalfEdge* originNext;
  HalfEdge* leftNext;
  MeshFace* leftFace;
  bool operator==(const EdgeFields&) const = default;
};

std::vector<EdgeFields> Snapshot(Mesh* mesh) {
  std::vector<EdgeFields> fields;
  for (MeshFace* f = mesh->faceHead.next; f != &mesh->faceHead; f = f->next) {
    HalfEdge* h = f->anyEdge;
    do {
      fields.push_back({h->origin, h->originNext, h->leftNext, h->leftFace});
      h = h->leftNext;
    } while (h != f->anyEdge);
  }
  return fields;
}

TEST(FlipCycleLog, ProvesARepeatOnlyWhenEveryRecordIsBack) {
  // A flip turns the square's diagonal a quarter turn: after two flips the
  // same vertices are joined but by the reversed edge, after four the mesh is
  // as it was. Each record is logged several times; the earliest image rules.
  struct Case {
    int flips;
    bool repeats;
  } cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flips);
    FaceFixture fx;
    fx.AddInsideFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    ASSERT_EQ(TriangulateInterior(fx.mesh()), 1);
    HalfEdge* e = nullptr;
    for (MeshFace* f = fx.mesh()->faceHead.next; f != &fx.mesh()->faceHead && e == nullptr; f = f->next) {
      HalfEdge* h = f->anyEdge;
      do {
        if (f->inside && RightFace(h) != nullptr && RightFace(h)->inside) e = h;
        h = h->leftNext;
      } while (h != f->anyEdge && e == nullptr);
    }
    ASSERT_NE(e, nullptr);
    FlipCycleLog log{nullptr, 0, 0, false, &fx.tess()->memoryHooks};
    StartFlipLog(log);
    for (int i = 0; i < c.flips; ++i) {
      LogFlip(log, e);
      FlipEdge(e);
    }
    const std::vector<EdgeFields> before = Snapshot(fx.mesh());
    EXPECT_EQ(StateRepeatsLogStart(log, nullptr, 0), c.repeats);
    // The proof puts back what it found, whatever it says.
    EXPECT_EQ(Snapshot(fx.mesh()), before);
    { MeshCheckResult ck = fx.Check(); EXPECT_TRUE(ck.ok) << ck.problem; }
    // A stack slot that holds another edge than at the start breaks a repeat.
    if (c.repeats) {
      HalfEdge* slots[1] = {e};
      StartFlipLog(log);
      LogSlot(log, slots, 0);
      slots[0] = e->twin;
      EXPECT_FALSE(StateRepeatsLogStart(log, slots, 1));
      EXPECT_EQ(slots[0], e->twin);
      // Above the stack's size a slot is no part of the state.
      EXPECT_TRUE(StateRepeatsLogStart(log, slots, 0));
      // So does a face that names another edge of its ring.
      MeshFace* f = e->leftFace;
      StartFlipLog(log);
      LogFace(log, f);
      f->anyEdge = f->anyEdge->leftNext;
      EXPECT_FALSE(StateRepeatsLogStart(log, slots, 0));
    }
    ReleaseFlipLog(log);
  }
}

struct PassRun {
  std::vector<float> vertices;
  std::vector<int32_t> elements;
  FlipPassReport flips{};
};

PassRun Tessellate(const std::vector<std::vector<float>>& rings, bool runCycles) {
  PassRun r;
  const TesselatorHandle h = GetTesselator();
  EXPECT_GE(h, 0);
  LookupTesselator(h)->runFlipCycles = runCycles ? 1 : 0;
  for (const std::vector<float>& ring : rings) AddContour(h, ring.data(), static_cast<int32_t>(ring.size() / 2));
  EXPECT_NE(Tesselate(h), 0);
  r.vertices.assign(GetVertices(h), GetVertices(h) + 2 * GetVertexCount(h));
  r.elements.assign(GetElements(h), GetElements(h) + 3 * GetElementCount(h));
  r.flips = LookupTesselator(h)->lastFlipPass;
  ReleaseTesselator(h);
  return r;
}

TEST(FlipCycleSkip, CyclingPassesEndExactlyAsWhenEveryPopRuns) {
  // Passes whose single-precision flips cycle: some end at the cap of F^2
  // pops, others (F^2 above 2^22) run into the exact rule after the jump.
  struct Case {
    const char* name;
    std::vector<std::vector<float>> rings;
  } cases[] = {
      {"circle of 1,000, radius 1", {CirclePolygon(1000, 1)}},
      {"circle of 250, radius 100, off centre", {CirclePolygon(250, 100, 3, 7)}},
      {"circle of 3,000, radius 1000", {CirclePolygon(3000, 1000)}},
      {"annulus of two circles", {CirclePolygon(1500, 1), CirclePolygon(700, 0.5)}},
      {"300 tied 12-gons", TiedTwelveGons(300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PassRun jumped = Tessellate(c.rings, false);
    const PassRun full = Tessellate(c.rings, true);
    EXPECT_GT(jumped.flips.jumpedPops, 0) << jumped.flips.pops << " pops of " << jumped.flips.iterationCap;
    EXPECT_EQ(full.flips.jumpedPops, 0);
    EXPECT_EQ(jumped.flips.pops, full.flips.pops);
    EXPECT_EQ(jumped.flips.flips, full.flips.flips);
    EXPECT_EQ(jumped.flips.stackEmpty, full.flips.stackEmpty);
    EXPECT_EQ(jumped.vertices, full.vertices);
    EXPECT_EQ(jumped.elements, full.elements);
  }
}

}  // namespace
}  // namespace orvanel
