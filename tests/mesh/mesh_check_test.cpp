/*
 * Damages a one-edge mesh one field at a time and expects CheckMesh to reject each state, then
 * accept the mesh once both fields are restored.
 */
#include <gtest/gtest.h>

#include "support/mesh_check.h"
#include "mesh/mesh_operations.h"
#include "support/test_hooks.h"

namespace orvanel {
namespace {

TEST(MeshCheck, AcceptsEmptyMeshAndRejectsBrokenRingOrLength) {
  testing::HookCounters counters;
  MemoryHooks hooks = testing::CountingHooks(counters);
  Mesh* mesh = CreateMesh(&hooks);
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(CheckMesh(mesh).ok);

  HalfEdge* e = MakeEdge(mesh);
  ASSERT_NE(e, nullptr);
  MeshCheckResult result = CheckMesh(mesh);
  EXPECT_TRUE(result.ok) << result.problem;
  // Both halves of a lone edge share one face ring, but each end has its own vertex.
  EXPECT_EQ(result.vertices, 2u);
  EXPECT_EQ(result.faces, 1u);
  EXPECT_EQ(result.edges, 1u);

  HalfEdge* saved = e->leftNext;
  e->leftNext = e;  // break the face ring
  EXPECT_FALSE(CheckMesh(mesh).ok);
  // Restored first, so the next rejection can come only from ringLength.
  e->leftNext = saved;

  e->leftFace->ringLength += 1;  // a length that no longer matches the ring
  EXPECT_FALSE(CheckMesh(mesh).ok);
  e->leftFace->ringLength -= 1;
  EXPECT_TRUE(CheckMesh(mesh).ok);

  DestroyMesh(&hooks, mesh);
  EXPECT_EQ(counters.Outstanding(), 0);
}

}  // namespace
}  // namespace orvanel
