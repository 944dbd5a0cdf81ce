#include "triangulation/delaunay.h"

#include <cstdint>

#include "memory/item_pool.h"

namespace orvanel {
namespace {

struct FlipNode {
  HalfEdge* edge;  // waiting for the in-circle test
  FlipNode* next;  // node below; null at the bottom
};

// Nodes per block of "CDT nodes", independent of the hooks' settings: 8 KB,
// enough for the initial stack of a few hundred triangles in one block.
constexpr int32_t FlipNodesPerBlock = 512;

struct FlipStack {
  ItemPool* pool;
  FlipNode* top;  // null when empty
};

// A push the pool cannot serve is skipped; the edge's marks stay set.
void Push(FlipStack& stack, HalfEdge* e) {
  auto* node = static_cast<FlipNode*>(PoolAlloc(stack.pool));
  if (node == nullptr) return;
  node->edge = e;
  node->next = stack.top;
  stack.top = node;
}

HalfEdge* Pop(FlipStack& stack) {
  FlipNode* node = stack.top;
  HalfEdge* e = node->edge;
  stack.top = node->next;
  PoolFree(stack.pool, node);
  return e;
}

inline bool InsideOnRight(const HalfEdge* h) {
  const MeshFace* right = RightFace(h);
  return right != nullptr && right->inside;
}

// Orientation of p, q, r in double precision: positive when counter-clockwise.
double Orient(const MeshVertex* p, const MeshVertex* q, const MeshVertex* r) {
  return (static_cast<double>(q->u) - p->u) * (static_cast<double>(r->v) - p->v) -
         (static_cast<double>(q->v) - p->v) * (static_cast<double>(r->u) - p->u);
}

}  // namespace

float CircumcircleTest(const MeshVertex* a, const MeshVertex* b, const MeshVertex* c, const MeshVertex* d) {
  const float au = a->u - d->u, av = a->v - d->v;
  const float bu = b->u - d->u, bv = b->v - d->v;
  const float cu = c->u - d->u, cv = c->v - d->v;
  const float first = (cu * cu + cv * cv) * (au * bv - av * bu);
  const float second = (av * cu - au * cv) * (bu * bu + bv * bv);
  const float third = (au * au + av * av) * (bu * cv - bv * cu);
  return (first + second) + third;
}

/*
   before:            C                 after:             C
                    /   \                                 /|\
              a2  /  fL   \ a1                      a2  /  |  \ a1
                /     e     \                         / fL | fR \
              A ------------> B                     A     e|s     B
                \     s     /                         \    |    /
              b1  \  fR   / b2                      b1  \  |  / b2
                    \   /                                 \|/
                      D                                    D
   e: A -> B, s: B -> A                  e: D -> C, s: C -> D
*/
void FlipEdge(HalfEdge* e) {
  HalfEdge* s = e->twin;
  HalfEdge* a1 = e->leftNext;
  HalfEdge* a2 = a1->leftNext;
  HalfEdge* b1 = s->leftNext;
  HalfEdge* b2 = b1->leftNext;
  MeshFace* fL = e->leftFace;
  MeshFace* fR = s->leftFace;
  MeshVertex* A = e->origin;
  MeshVertex* B = s->origin;
  MeshVertex* C = a2->origin;
  MeshVertex* D = b2->origin;

  e->origin = D;
  e->originNext = b1->twin;
  s->origin = C;
  s->originNext = a1->twin;

  a2->originNext = s;
  b2->originNext = e;
  b1->originNext = a2->twin;
  a1->originNext = b2->twin;

  e->leftNext = a2;
  a2->leftNext = b1;
  b1->leftNext = e;
  s->leftNext = b2;
  b2->leftNext = a1;
  a1->leftNext = s;

  a1->leftFace = fR;
  b1->leftFace = fL;
  fL->anyEdge = e;
  fR->anyEdge = s;

  if (A->anyEdge == e) A->anyEdge = b1;
  if (B->anyEdge == s) B->anyEdge = a1;
}

void DelaunayFlipPass(Mesh* mesh, MemoryHooks* hooks) {
  FlipStack stack{CreatePool("CDT nodes", sizeof(FlipNode), FlipNodesPerBlock, hooks), nullptr};
  if (stack.pool == nullptr) {
    return;
  }
  int64_t insideFaceCount = 0;
  MeshFace* head = &mesh->faceHead;
  for (MeshFace* f = head->next; f != head; f = f->next) {
    if (!f->inside) continue;
    HalfEdge* h = f->anyEdge;
    do {
      if (InsideOnRight(h)) {
        h->flipMark = 1;
        if (h->twin->flipMark == 0) Push(stack, h);
      } else {
        h->flipMark = 0;
      }
      h = h->leftNext;
    } while (h != f->anyEdge);
    ++insideFaceCount;
  }
  // At most the square of the triangle count: enough for any flip sequence
  // of a triangulation, and a hard stop on cocircular or rounded inputs.
  const int64_t iterationCap = insideFaceCount * insideFaceCount;
  int64_t pops = 0;
  while (stack.top != nullptr && pops < iterationCap) {
    HalfEdge* e = Pop(stack);
    e->twin->flipMark = 0;
    e->flipMark = 0;
    const MeshVertex* A = e->origin;
    const MeshVertex* B = e->leftNext->origin;
    const MeshVertex* C = e->leftNext->leftNext->origin;
    const MeshVertex* D = e->twin->leftNext->leftNext->origin;
    if (!(CircumcircleTest(A, B, C, D) < 0)) {
      // Flip only a strictly convex quadrilateral: on slivers the
      // single-precision in-circle value can be 0 or positive for one that
      // is not, and that flip would fold triangles over each other.
      if (Orient(D, C, A) > 0 && Orient(C, D, B) > 0) {
        FlipEdge(e);
        HalfEdge* candidates[4] = {e->leftNext, LeftPrev(e), e->twin->leftNext, LeftPrev(e->twin)};
        for (HalfEdge* x : candidates) {
          if (x->flipMark == 0 && InsideOnRight(x)) {
            x->twin->flipMark = 1;
            x->flipMark = 1;
            Push(stack, x);
          }
        }
      }
    }
    ++pops;
  }
  DestroyPool(stack.pool);
}

}  // namespace orvanel
