/*
 * Builds and tears down the mesh record, its three item pools and its circular lists. The record
 * may be a kept block still holding an earlier pass's contents, so creation sets its fields
 * afresh. Teardown gives the record back last, because the pool pointers live in it.
 */
#include "mesh/mesh.h"

#include "memory/kept_memory.h"

namespace orvanel {

Mesh* CreateMesh(MemoryHooks* hooks) {
  auto* mesh = static_cast<Mesh*>(TakeBlock(hooks, KeptMeshRecord, sizeof(Mesh)));
  if (mesh == nullptr) {
    return nullptr;
  }
  // A setting of 0 becomes 16 here, and 9000 becomes 4096.
  ClampItemsPerBlock(hooks->edgeItemsPerBlock);
  ClampItemsPerBlock(hooks->vertexItemsPerBlock);
  ClampItemsPerBlock(hooks->faceItemsPerBlock);

  mesh->edgePool = CreatePool("Mesh Edges", sizeof(HalfEdgePair), hooks->edgeItemsPerBlock, hooks);
  // Nulled first, so that a failure at any pool leaves facePool null and the cleanup meets no
  // stale pointer.
  mesh->vertexPool = nullptr;
  mesh->facePool = nullptr;
  if (mesh->edgePool != nullptr) {
    mesh->vertexPool = CreatePool("Mesh Vertices", sizeof(MeshVertex), hooks->vertexItemsPerBlock, hooks);
  }
  if (mesh->vertexPool != nullptr) {
    mesh->facePool = CreatePool("Mesh Faces", sizeof(MeshFace), hooks->faceItemsPerBlock, hooks);
  }
  if (mesh->facePool == nullptr) {
    if (mesh->vertexPool != nullptr) DestroyPool(mesh->vertexPool);
    if (mesh->edgePool != nullptr) DestroyPool(mesh->edgePool);
    KeepBlock(hooks, KeptMeshRecord, mesh, sizeof(Mesh));
    return nullptr;
  }

  // BeginLazyFaces raises this to 2, so vertices stamped 1 before the sweep count as untouched.
  mesh->touchStamp = 1;
  mesh->relabelBudget = 0;
  mesh->lazyWindow = 0;
  mesh->lazySteps = 0;
  mesh->lazySkipped = 0;
  mesh->stopLazy = 0;
  mesh->touching = 0;
  mesh->lazyFaces = 0;
  mesh->hasDormant = 0;
  mesh->faceAliases = nullptr;
  mesh->pendingCutFace = nullptr;
  mesh->pendingCutEdge = nullptr;
  mesh->walkLog = nullptr;
  mesh->walkLogCapacity = 0;

  MeshVertex* v = &mesh->vertexHead;
  *v = MeshVertex{};
  v->next = v->prev = v;
  v->anyEdge = nullptr;

  MeshFace* f = &mesh->faceHead;
  *f = MeshFace{};
  f->next = f->prev = f;
  f->anyEdge = nullptr;
  f->inside = 0;
  f->ringLength = 0;

  HalfEdge* e = &mesh->edgeHead.first;
  HalfEdge* s = &mesh->edgeHead.second;
  *e = HalfEdge{};
  *s = HalfEdge{};
  // Self-linked halves let NewHalfEdgePair insert into an empty list without a special case: the
  // last second half it finds is s.
  e->next = e;
  e->twin = s;
  s->next = s;
  s->twin = e;
  return mesh;
}

void DestroyMesh(MemoryHooks* hooks, Mesh* mesh) {
  // GrowWalkLog allocates this directly from the hooks, not from a slot, so it is released
  // directly.
  if (mesh->walkLog != nullptr) hooks->release(hooks->userData, mesh->walkLog);
  DestroyPool(mesh->edgePool);
  DestroyPool(mesh->vertexPool);
  DestroyPool(mesh->facePool);
  KeepBlock(hooks, KeptMeshRecord, mesh, sizeof(Mesh));
}

}  // namespace orvanel
