#include "mesh/mesh_operations.h"

namespace orvanel {
namespace {

//   Before:  a -> an -> ...   (ring of a)     b -> bn -> ...   (ring of b)
//   After:   a -> bn -> ... -> b -> an -> ... (one ring), or the reverse
//            cut when a and b shared one ring.
// The face rings follow: the half-edge before a in its face ring now leads to
// b and the one before b leads to a.
void ExchangeRings(HalfEdge* a, HalfEdge* b) {
  HalfEdge* an = a->originNext;
  HalfEdge* bn = b->originNext;
  an->twin->leftNext = b;
  bn->twin->leftNext = a;
  a->originNext = bn;
  b->originNext = an;
}

// Links v before w in the vertex list, makes it the origin of h's ring and
// marks it touched.
void AttachVertex(Mesh* mesh, MeshVertex* v, HalfEdge* h, MeshVertex* w) {
  v->touchStamp = mesh->touchStamp;
  LinkBefore(v, w);
  v->anyEdge = h;
  HalfEdge* e = h;
  do {
    e->origin = v;
    e = e->originNext;
  } while (e != h);
}

// ---- dormant runs (see Mesh) ----

// A run's first half-edge carries this bit besides DormantMark.
constexpr int32_t DormantFirst = 16;
// An awake half-edge that a long walk found next to a touched vertex carries
// this bit: it can never be left dormant (touches last), so later walks need
// not load its vertices again.
constexpr int32_t StaysAwake = 1;
static_assert((DormantMark | DormantFirst) < (1 << DormantLengthShift), "the length bits stay clear of the marks");
// A walk re-points this many half-edges before it starts to leave some
// dormant: shorter walks cost less than the vertex loads that choosing needs.
constexpr int32_t LongWalk = 64;

inline bool Dormant(const HalfEdge* h) { return (h->flipMark & DormantMark) != 0; }
inline HalfEdge* RunPartner(const HalfEdge* h) { return reinterpret_cast<HalfEdge*>(h->leftFace); }
inline int32_t RunLength(const HalfEdge* end) { return end->flipMark >> DormantLengthShift; }

// Makes h an end of a run of length dormant half-edges whose other end is
// partner (h itself for a run of one).
inline void SetRunEnd(HalfEdge* h, HalfEdge* partner, int32_t length, bool first) {
  h->leftFace = reinterpret_cast<MeshFace*>(partner);
  h->flipMark = DormantMark | (first ? DormantFirst : 0) | (length << DormantLengthShift);
}

inline void SetRunInterior(HalfEdge* h) {
  h->leftFace = nullptr;
  h->flipMark = DormantMark;
}

// From an awake half-edge or a run's first, the next awake half-edge or run
// in the face ring.
inline HalfEdge* FaceRingStep(const HalfEdge* e) { return Dormant(e) ? RunPartner(e)->leftNext : e->leftNext; }

// Makes f the left face of the half-edges from `from` along leftNext to `to`
// (inclusive; the whole ring when to is from's predecessor) and returns how
// many. Walks forward from `from` and backward from `to` at once until they
// meet: two chains of loads in flight, each half as long as one.
int32_t SetStretchFace(HalfEdge* from, HalfEdge* to, MeshFace* f) {
  HalfEdge* a = from;
  HalfEdge* b = to;
  int32_t length = 0;
  for (;;) {
    a->leftFace = f;
    ++length;
    if (a == b) return length;
    b->leftFace = f;
    ++length;
    a = a->leftNext;
    if (a == b) return length;
    b = LeftPrev(b);
  }
}

// The run through the dormant u is cut at u, which wakes with the face of
// the ring (found past the run).
void WakeRun(HalfEdge* u) {
  HalfEdge* first;
  HalfEdge* last;
  int32_t before;  // dormant half-edges from first to u, u not counted
  if (u->leftFace != nullptr) {
    if ((u->flipMark & DormantFirst) != 0) {
      first = u;
      last = RunPartner(u);
      before = 0;
    } else {
      last = u;
      first = RunPartner(u);
      before = RunLength(first) - 1;
    }
  } else {
    // Inside a run: its nearer end, walking both ways at once.
    HalfEdge* f = u->leftNext;
    HalfEdge* b = LeftPrev(u);
    for (int32_t d = 1;; ++d) {
      if (f->leftFace != nullptr) {
        last = f;
        first = RunPartner(f);
        before = RunLength(first) - 1 - d;
        break;
      }
      if (b->leftFace != nullptr) {
        first = b;
        last = RunPartner(b);
        before = d;
        break;
      }
      f = f->leftNext;
      b = LeftPrev(b);
    }
  }
  const int32_t after = RunLength(first) - 1 - before;
  HalfEdge* g = last->leftNext;
  while (Dormant(g)) {
    g = RunPartner(g)->leftNext;  // a run that follows this one
  }
  HalfEdge* prev = LeftPrev(u);
  HalfEdge* next = u->leftNext;
  if (before == 1) {
    SetRunEnd(first, first, 1, true);
  } else if (before > 1) {
    SetRunEnd(first, prev, before, true);
    SetRunEnd(prev, first, before, false);
  }
  if (after == 1) {
    SetRunEnd(next, next, 1, true);
  } else if (after > 1) {
    SetRunEnd(next, last, after, true);
    SetRunEnd(last, next, after, false);
  }
  u->flipMark = StaysAwake;  // its vertex is touched
  u->leftFace = g->leftFace;
}

// Counts a lazy walk into the current window, and judges the window when it
// is full (see StopLazyFaces).
void JudgeLazyWalks(Mesh* mesh, int64_t steps, int64_t skipped) {
  mesh->lazySteps += steps;
  mesh->lazySkipped += skipped;
  if (mesh->lazySteps >= mesh->lazyWindow) {
    if (mesh->lazySkipped < mesh->lazySteps) {
      mesh->stopLazy = 1;
    }
    mesh->lazySteps = 0;
    mesh->lazySkipped = 0;
  }
}

// One lazy re-pointing walk round a face ring, a step at a time: a step
// passes one awake half-edge, which it re-points at f, or one run. Past
// LongWalk steps (f not null, stopLazy clear) it leaves awake half-edges
// between two untouched vertices dormant instead, joining them to the runs
// next to them. The ring is consistent after every step, so a walk may stop
// anywhere (see CutFaceLazily).
struct LazyWalk {
  HalfEdge* e;             // the half-edge or run the next step passes
  const HalfEdge* start;   // where the walk began (awake, never left dormant)
  MeshFace* f;             // the face it re-points at; may be null
  int32_t length = 0;      // half-edges passed, runs counted whole
  int64_t steps = 0;       // steps taken
  int64_t skipped = 0;     // half-edges passed inside runs
  bool leaving = false;    // past LongWalk steps: half-edges may be left dormant
  HalfEdge* first = nullptr;  // the run that ends just before e, or null (only while leaving)
  HalfEdge* last = nullptr;
  int32_t runLength = 0;
  HalfEdge* lastDone = nullptr;  // the last half-edge passed (a run's last), null before the first step

  // One step; true when the walk is back at start.
  [[gnu::always_inline]] bool Step(Mesh* mesh) {
    ++steps;
    if (Dormant(e)) {
      HalfEdge* q = RunPartner(e);
      lastDone = q;
      const int32_t n = RunLength(e);
      length += n;
      skipped += n;
      if (leaving) {
        if (first != nullptr && runLength <= DormantRunCap - n) {
          if (last != first) SetRunInterior(last);
          if (e != q) SetRunInterior(e);
          runLength += n;
          SetRunEnd(first, q, runLength, true);
          SetRunEnd(q, first, runLength, false);
          last = q;
        } else {
          first = e;
          last = q;
          runLength = n;
        }
      }
      e = q->leftNext;
    } else {
      ++length;
      lastDone = e;
      HalfEdge* next = e->leftNext;
      const uint32_t stamp = mesh->touchStamp;
      if (leaving && (e->flipMark & StaysAwake) == 0 && e->origin->touchStamp != stamp &&
          e->twin->origin->touchStamp != stamp) {
        if (first != nullptr && runLength < DormantRunCap) {
          if (last != first) SetRunInterior(last);
          ++runLength;
          SetRunEnd(first, e, runLength, true);
          SetRunEnd(e, first, runLength, false);
          last = e;
        } else {
          first = last = e;
          runLength = 1;
          SetRunEnd(e, e, 1, true);
        }
      } else {
        e->leftFace = f;
        if (leaving) e->flipMark = StaysAwake;
        first = last = nullptr;
      }
      e = next;
    }
    if (e == start) return true;
    if (steps == LongWalk && f != nullptr && !mesh->stopLazy) {
      leaving = true;
      mesh->hasDormant = 1;  // marks are set from here on
    }
    return false;
  }
};

// The other end of a lazy walk: steps backwards round a face ring from u,
// re-pointing awake half-edges at f and passing runs whole (it leaves none
// dormant), so that two walks from both ends of one ring meet.
struct LazyWalkBack {
  HalfEdge* u;             // the half-edge (or a run's last) the next step passes
  MeshFace* f;             // the face it re-points at
  HalfEdge* lastDone;      // the first half-edge of what it passed so far
  int32_t length = 0;      // half-edges passed, runs counted whole
  int64_t steps = 0;       // steps taken
  int64_t skipped = 0;     // half-edges passed inside runs

  void Step() {
    ++steps;
    HalfEdge* first = u;
    if (Dormant(u)) {
      first = RunPartner(u);
      const int32_t n = RunLength(u);
      length += n;
      skipped += n;
    } else {
      u->leftFace = f;
      ++length;
    }
    lastDone = first;
    u = LeftPrev(first);
  }
};

// RelabelRing once lazyFaces is set: steps over runs, and past LongWalk
// steps leaves half-edges dormant on the way (f not null).
[[gnu::noinline]] int32_t RelabelRingLazily(Mesh* mesh, HalfEdge* start, MeshFace* f) {
  LazyWalk w{start, start, f};
  while (!w.Step(mesh)) {
  }
  JudgeLazyWalks(mesh, w.steps, w.skipped);
  return w.length;
}

// The sweep's walks that re-point LongWalk half-edges or more draw on
// relabelBudget; lazyFaces is set once it is spent.
[[gnu::noinline]] void DrawOnRelabelBudget(Mesh* mesh, int32_t length) {
  if (mesh->touching && (mesh->relabelBudget -= length) < 0) {
    mesh->lazyFaces = 1;
  }
}

// Re-points the face ring through the awake start at f (may be null) and
// returns its number of half-edges: a plain walk before lazyFaces is set
// (Lazy false), RelabelRingLazily after.
template <bool Lazy>
int32_t RelabelRing(Mesh* mesh, HalfEdge* start, MeshFace* f) {
  if (Lazy) {
    return RelabelRingLazily(mesh, start, f);
  }
  return SetStretchFace(start, LeftPrev(start), f);
}

// Links f before g in the face list, copies g's inside flag, and makes f the
// left face of h's ring, whose length it counts on the way.
template <bool Lazy>
void AttachFace(Mesh* mesh, MeshFace* f, HalfEdge* h, MeshFace* g) {
  LinkBefore(f, g);
  f->anyEdge = h;
  f->inside = g->inside;
  f->ringLength = RelabelRing<Lazy>(mesh, h, f);
}

// True when the ring through a (along the link Next) is no longer than the
// ring through b. Walks both in lockstep, so it costs twice the shorter
// ring, never the longer one: the vertex joins below use it to re-point only
// the shorter ring (face cuts use FaceRingNoLonger, face joins the lengths
// kept in the faces).
template <HalfEdge* HalfEdge::*Next>
bool RingNoLonger(const HalfEdge* a, const HalfEdge* b) {
  const HalfEdge* p = a;
  const HalfEdge* q = b;
  for (;;) {
    p = p->*Next;
    if (p == a) {
      return true;
    }
    q = q->*Next;
    if (q == b) {
      return false;
    }
  }
}

// True when the face ring through a is no longer than the one through b
// (every face exact): a lockstep walk of both, which costs twice the shorter.
bool FaceRingNoLonger(const HalfEdge* a, const HalfEdge* b) { return RingNoLonger<&HalfEdge::leftNext>(a, b); }

// Makes the record x, out of the face list, an alias of the face record f
// (see Mesh).
void MakeFaceAlias(Mesh* mesh, MeshFace* x, MeshFace* f) {
  x->prev = nullptr;
  x->next = f;
  x->anyEdge = reinterpret_cast<HalfEdge*>(mesh->faceAliases);
  mesh->faceAliases = x;
}

// A face ring has just been cut in two: the ring through newSide is to get
// the new record g, immediately before f in the face list, and the ring
// through oldSide keeps f. Which record serves which ring is invisible to
// every caller (they reach faces through half-edges, and list order is by
// ring), so the shorter ring is the one re-pointed: g may take oldSide's
// ring and stand right after f instead, which gives the same list of rings
// in the same order at the cost of the shorter walk. Either way the ring of
// newSide has anyEdge newSide, the ring of oldSide has anyEdge oldSide, and
// both copy f's inside flag. f's ringLength must count both rings on entry;
// each record leaves with the length of its own ring.
//
// With every face exact (CutFaceExactly) a lockstep walk finds the shorter
// ring, which is then re-pointed. Once lazyFaces is set (CutFaceLazily) one
// lockstep walk of both rings does both: it re-points each ring at a record
// of its own (g and a second new record h) as it goes, in steps over awake
// half-edges and runs, and stops when one ring is done. That ring keeps its record; the
// other ring's record is f, and the record its walk had started to hand out
// becomes an alias of f (or, after a short walk, the few half-edges it
// reached are pointed back at f and the record freed). 0 when the second
// record cannot be had.
int CutFaceExactly(Mesh* mesh, MeshFace* g, HalfEdge* newSide, HalfEdge* oldSide, MeshFace* f) {
  const int32_t both = f->ringLength;
  if (FaceRingNoLonger(newSide, oldSide)) {
    AttachFace<false>(mesh, g, newSide, f);
    f->anyEdge = oldSide;
  } else {
    AttachFace<false>(mesh, g, oldSide, f->next);
    g->inside = f->inside;
    f->anyEdge = newSide;
  }
  f->ringLength = both - g->ringLength;
  if (g->ringLength >= LongWalk) {
    DrawOnRelabelBudget(mesh, g->ringLength);
  }
  return 1;
}

[[gnu::noinline]] int CutFaceLazily(Mesh* mesh, MeshFace* g, HalfEdge* newSide, HalfEdge* oldSide, MeshFace* f) {
  auto* h = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  if (h == nullptr) {
    return 0;
  }
  const int32_t both = f->ringLength;
  // Each ring is walked from both ends at once (four walks in all, whose
  // loads overlap), forwards from its start and backwards from the
  // half-edge before it; a ring is done when its two walks meet.
  LazyWalk a{newSide, newSide, g};
  LazyWalk b{oldSide, oldSide, h};
  LazyWalkBack aBack{LeftPrev(newSide), g, newSide};
  LazyWalkBack bBack{LeftPrev(oldSide), h, oldSide};
  bool newSideDone = false;
  for (;;) {
    a.Step(mesh);
    if (a.e == aBack.lastDone) {
      newSideDone = true;
      break;
    }
    b.Step(mesh);
    if (b.e == bBack.lastDone) {
      break;
    }
    aBack.Step();
    if (aBack.u == a.lastDone) {
      newSideDone = true;
      break;
    }
    bBack.Step();
    if (bBack.u == b.lastDone) {
      break;
    }
  }
  JudgeLazyWalks(mesh, a.steps + b.steps + aBack.steps + bBack.steps,
                 a.skipped + b.skipped + aBack.skipped + bBack.skipped);
  // The ring whose walks are done keeps its record, next to f as the cut
  // puts it; the other ring's record gives way to f.
  LazyWalk& done = newSideDone ? a : b;
  LazyWalk& rest = newSideDone ? b : a;
  const LazyWalkBack& doneBack = newSideDone ? aBack : bBack;
  const LazyWalkBack& restBack = newSideDone ? bBack : aBack;
  const int32_t length = done.length + doneBack.length;
  MeshFace* const kept = done.f;
  LinkBefore(kept, newSideDone ? f : f->next);
  kept->anyEdge = const_cast<HalfEdge*>(done.start);
  kept->inside = f->inside;
  kept->ringLength = length;
  f->anyEdge = const_cast<HalfEdge*>(rest.start);
  f->ringLength = both - length;
  if (rest.steps >= LongWalk) {
    MakeFaceAlias(mesh, rest.f, f);
    return 1;
  }
  // Fewer than LongWalk steps forwards, so none left a half-edge dormant or
  // joined runs: the same steps again from both ends, pointing back at f.
  HalfEdge* e = const_cast<HalfEdge*>(rest.start);
  for (int64_t i = 0; i < rest.steps; ++i) {
    if (!Dormant(e)) e->leftFace = f;
    e = FaceRingStep(e);
  }
  e = LeftPrev(rest.start);
  for (int64_t i = 0; i < restBack.steps; ++i) {
    if (Dormant(e)) {
      e = LeftPrev(RunPartner(e));
    } else {
      e->leftFace = f;
      e = LeftPrev(e);
    }
  }
  PoolFree(mesh->facePool, rest.f);
  return 1;
}

// Gives the ring through newSide or the one through oldSide, just cut from
// f's ring, the new record g (see CutFaceExactly); 0 on failure.
int AttachSplitFace(Mesh* mesh, MeshFace* g, HalfEdge* newSide, HalfEdge* oldSide, MeshFace* f) {
  if (mesh->lazyFaces) {
    return CutFaceLazily(mesh, g, newSide, oldSide, f);
  }
  return CutFaceExactly(mesh, g, newSide, oldSide, f);
}

// Re-points v's ring at r (may be null), unlinks v and frees it.
void DetachVertex(Mesh* mesh, MeshVertex* v, MeshVertex* r) {
  HalfEdge* start = v->anyEdge;
  HalfEdge* e = start;
  do {
    e->origin = r;
    e = e->originNext;
  } while (e != start);
  v->prev->next = v->next;
  v->next->prev = v->prev;
  PoolFree(mesh->vertexPool, v);
}

// Two vertex rings are to become one at survivor's vertex; dropped goes back
// to the pool. When survivor's ring is strictly the shorter, it is the one
// re-pointed: dropped's record takes every field of survivor (coordinates,
// queue handle, output index, anyEdge) and its place in the vertex list, and
// survivor's record is the one freed. Only for callers that hold no pointer
// to survivor across the join, or that re-point the ones they hold (the
// event queue's key: QueueReplaceKey).
void JoinVertices(Mesh* mesh, MeshVertex* dropped, MeshVertex* survivor) {
  HalfEdge* const d0 = dropped->anyEdge;
  HalfEdge* const s0 = survivor->anyEdge;
  if (RingNoLonger<&HalfEdge::originNext>(d0, s0)) {
    DetachVertex(mesh, dropped, survivor);
    return;
  }
  HalfEdge* q = s0;
  do {
    q->origin = dropped;
    q = q->originNext;
  } while (q != s0);
  dropped->prev->next = dropped->next;
  dropped->next->prev = dropped->prev;
  *dropped = *survivor;
  dropped->prev->next = dropped;
  dropped->next->prev = dropped;
  PoolFree(mesh->vertexPool, survivor);
}

// Re-points f's ring at r (may be null), unlinks f and frees it.
template <bool Lazy>
void DetachFace(Mesh* mesh, MeshFace* f, MeshFace* r) {
  RelabelRing<Lazy>(mesh, f->anyEdge, r);
  f->prev->next = f->next;
  f->next->prev = f->prev;
  PoolFree(mesh->facePool, f);
}

void DetachFace(Mesh* mesh, MeshFace* f, MeshFace* r) {
  if (mesh->lazyFaces) {
    DetachFace<true>(mesh, f, r);
  } else {
    DetachFace<false>(mesh, f, r);
  }
}

// Two face rings are to become one: the ring of dropped joins survivor's
// face, dropped leaves the face list and goes back to the pool. As with a cut,
// which record serves the joined ring is invisible to the callers (none holds
// a face across a join; they reach faces through half-edges), so the shorter
// ring is the one re-pointed: when survivor's ring is strictly the shorter
// (by the lengths the faces keep, with no walk to compare them), dropped's
// record takes survivor's ring, its place in the face list, its anyEdge and
// its inside flag, and survivor's record is the one freed. Either way the
// face list reads the same and the joined face keeps survivor's place,
// anyEdge and flag; its ringLength is the sum (the rings are not yet
// rewired: the caller adjusts it for half-edges it adds or removes).
//
// Once lazyFaces is set, a join of two rings of LongWalk half-edges or more
// walks neither: dropped becomes an alias of survivor (see Mesh), which
// keeps its record.
//
//   before:  ... D(dropped ring) ... S(survivor ring) ...
//   after:   ...                 ... S'(both rings)   ...   S' = S or D's record
template <bool Lazy>
void JoinFaceRings(Mesh* mesh, MeshFace* dropped, MeshFace* survivor) {
  HalfEdge* const s0 = survivor->anyEdge;
  const int32_t shorter = dropped->ringLength <= survivor->ringLength ? dropped->ringLength : survivor->ringLength;
  const int32_t both = dropped->ringLength + survivor->ringLength;
  if (Lazy && shorter >= LongWalk) {
    dropped->prev->next = dropped->next;
    dropped->next->prev = dropped->prev;
    MakeFaceAlias(mesh, dropped, survivor);
    survivor->ringLength = both;
    JudgeLazyWalks(mesh, 0, shorter);  // the half-edges of the walk it saved count as passed without a step
    return;
  }
  if (dropped->ringLength <= survivor->ringLength) {
    DetachFace<Lazy>(mesh, dropped, survivor);
    survivor->ringLength = both;
  } else {
    RelabelRing<Lazy>(mesh, s0, dropped);
    dropped->prev->next = dropped->next;
    dropped->next->prev = dropped->prev;
    dropped->prev = survivor->prev;
    dropped->next = survivor->next;
    dropped->prev->next = dropped;
    dropped->next->prev = dropped;
    dropped->anyEdge = s0;
    dropped->inside = survivor->inside;
    dropped->ringLength = both;
    PoolFree(mesh->facePool, survivor);
  }
  if (!Lazy && shorter >= LongWalk) {
    DrawOnRelabelBudget(mesh, shorter);
  }
}

[[gnu::noinline]] void JoinFacesLazily(Mesh* mesh, MeshFace* dropped, MeshFace* survivor) {
  JoinFaceRings<true>(mesh, dropped, survivor);
}

void JoinFaces(Mesh* mesh, MeshFace* dropped, MeshFace* survivor) {
  if (mesh->lazyFaces) {
    JoinFacesLazily(mesh, dropped, survivor);
    return;
  }
  JoinFaceRings<false>(mesh, dropped, survivor);
}

// A new unconnected pair linked into the edge list just before h's pair.
//
//   edge list (forward):  ... -> q.twin -> [new first] -> h -> ...
//   backward links:       ... <- q      <- [new second] <- h.twin ...
HalfEdge* NewHalfEdgePair(Mesh* mesh, HalfEdge* h) {
  auto* pair = static_cast<HalfEdgePair*>(PoolAlloc(mesh->edgePool));
  if (pair == nullptr) {
    return nullptr;
  }
  HalfEdge* e = &pair->first;
  HalfEdge* s = &pair->second;
  h = FirstHalf(h);
  HalfEdge* q = h->twin->next;
  s->next = q;
  q->twin->next = e;
  e->next = h;
  h->twin->next = s;

  InitHalfEdge(e, s, e, s, nullptr, nullptr, 0);
  InitHalfEdge(s, e, s, e, nullptr, nullptr, 0);
  return e;
}

}  // namespace

// What each vertex the sweep adds (at a crossing or a split) adds to
// relabelBudget: the faces it cuts are walked while it is built in, and on
// crossing-heavy input (random tangles: about 250 to 500 half-edges
// re-pointed per vertex made) exact walks are cheaper than dormant runs;
// still a linear bound in the vertices made.
constexpr int64_t RelabelCreditPerNewVertex = 1024;

void BeginLazyFaces(Mesh* mesh, int64_t vertices) {
  ++mesh->touchStamp;
  mesh->relabelBudget = 64 * vertices;
  mesh->lazyWindow = 64 * vertices;
  mesh->lazySteps = 0;
  mesh->lazySkipped = 0;
  mesh->stopLazy = 0;
  mesh->touching = 1;
  mesh->lazyFaces = 0;
}

[[gnu::noinline, gnu::cold]] void WakeVertex(Mesh* mesh, MeshVertex* v) {
  (void)mesh;
  HalfEdge* const start = v->anyEdge;
  HalfEdge* h = start;
  do {
    if (Dormant(h)) WakeRun(h);
    if (Dormant(h->twin)) WakeRun(h->twin);
    h = h->originNext;
  } while (h != start);
}

void StopLazyFaces(Mesh* mesh) {
  const uint8_t touching = mesh->touching;
  EndLazyFaces(mesh);
  mesh->touching = touching;
  mesh->stopLazy = 0;
  // Never lazy again in this sweep: a budget that the walks cannot spend,
  // with room for the credits of the vertices the sweep still makes.
  mesh->relabelBudget = INT64_MAX / 2;
}

void EndLazyFaces(Mesh* mesh) {
  SettleFaces(mesh);
  mesh->touching = 0;
  mesh->lazyFaces = 0;
  mesh->stopLazy = 0;
  if (!mesh->hasDormant && mesh->faceAliases == nullptr) {
    return;
  }
  mesh->hasDormant = 0;
  MeshFace* head = &mesh->faceHead;
  for (MeshFace* f = head->next; f != head; f = f->next) {
    HalfEdge* const start = f->anyEdge;
    HalfEdge* e = start;
    do {
      e->leftFace = f;
      e->flipMark = 0;
      e = e->leftNext;
    } while (e != start);
  }
  // No half-edge names an alias any more.
  MeshFace* x = mesh->faceAliases;
  mesh->faceAliases = nullptr;
  while (x != nullptr) {
    MeshFace* const following = reinterpret_cast<MeshFace*>(x->anyEdge);
    PoolFree(mesh->facePool, x);
    x = following;
  }
}

MeshFace* ResolveFaceAlias(MeshFace* f) {
  MeshFace* root = f;
  while (root->prev == nullptr) {
    root = root->next;
  }
  while (f != root) {
    MeshFace* const following = f->next;
    f->next = root;
    f = following;
  }
  return root;
}

//        e ->
//   va o------o vb      one face f on both sides
//        <- e.twin
HalfEdge* MakeEdge(Mesh* mesh) {
  SettleFaces(mesh);
  auto* va = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
  auto* vb = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
  auto* f = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  if (va == nullptr || vb == nullptr || f == nullptr) {
    if (va != nullptr) PoolFree(mesh->vertexPool, va);
    if (vb != nullptr) PoolFree(mesh->vertexPool, vb);
    if (f != nullptr) PoolFree(mesh->facePool, f);
    return nullptr;
  }
  HalfEdge* e = NewHalfEdgePair(mesh, &mesh->edgeHead.first);
  if (e == nullptr) {
    PoolFree(mesh->vertexPool, va);
    PoolFree(mesh->vertexPool, vb);
    PoolFree(mesh->facePool, f);
    return nullptr;
  }
  AttachVertex(mesh, va, e, &mesh->vertexHead);
  AttachVertex(mesh, vb, e->twin, &mesh->vertexHead);
  AttachFace<false>(mesh, f, e, &mesh->faceHead);
  return e;
}

namespace {

//   joining:   a.origin o   o b.origin      ->   one vertex (a's), rings merged
//   splitting: one ring through a and b     ->   a's vertex keeps a's part,
//                                               a new vertex before it gets b's
// and independently for the face rings through a and b.
// Splice, with a join of two vertices done by JoinVertices when the caller
// lets the joined vertex change record (moveVertex), by DetachVertex
// otherwise.
int SpliceRings(Mesh* mesh, HalfEdge* a, HalfEdge* b, bool moveVertex) {
  if (a == b) {
    return 1;
  }
  SettleFaces(mesh);
  if (mesh->touching) {
    TouchVertex(mesh, a->origin);
    TouchVertex(mesh, b->origin);
  }
  const bool joiningVertices = b->origin != a->origin;
  if (joiningVertices) {
    if (moveVertex) {
      JoinVertices(mesh, b->origin, a->origin);
    } else {
      DetachVertex(mesh, b->origin, a->origin);
    }
  }
  MeshFace* const fa = LeftFaceOf(mesh, a);
  MeshFace* const fb = LeftFaceOf(mesh, b);
  const bool joiningFaces = fb != fa;
  if (joiningFaces) {
    JoinFaces(mesh, fb, fa);
  }
  ExchangeRings(a, b);
  if (!joiningVertices) {
    auto* w = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
    if (w == nullptr) {
      return 0;
    }
    AttachVertex(mesh, w, b, a->origin);
    a->origin->anyEdge = a;
  }
  if (!joiningFaces) {
    auto* g = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
    if (g == nullptr) {
      return 0;
    }
    return AttachSplitFace(mesh, g, b, a, fa);
  }
  return 1;
}

}  // namespace

int Splice(Mesh* mesh, HalfEdge* a, HalfEdge* b) { return SpliceRings(mesh, a, b, false); }

MeshVertex* SpliceJoiningVertices(Mesh* mesh, HalfEdge* a, HalfEdge* b) {
  return SpliceRings(mesh, a, b, true) ? a->origin : nullptr;
}

namespace {

// A swap of q with its successor y in the ring around v:
//
//   originNext around v:   x -> q -> y -> p     becomes    x -> y -> q -> p
//   corners (leftNext):    q.t -> x, y.t -> q, p.t -> y    y.t -> x, q.t -> y, p.t -> q
//
// Cut at these three corners, the face rings through them are three
// segments, starting at x, q and y, each running along leftNext to the first
// of q.t, y.t, p.t it reaches (inclusive). The swap only re-links segments;
// which face rings come out, and which record, list place, anyEdge and
// inside flag each gets from the two splices the swap stands for, follows
// from which corners shared a face beforehand. The lengths the faces keep
// and a lockstep walk over two or three segments (costing a few times the
// shortest) choose the records that need the fewest half-edges re-pointed.
struct Swap {
  HalfEdge* x;
  HalfEdge* q;
  HalfEdge* y;
  HalfEdge* p;
  HalfEdge* qt;
  HalfEdge* yt;
  HalfEdge* pt;

  void Relink() const {
    x->originNext = y;
    y->originNext = q;
    q->originNext = p;
    yt->leftNext = x;
    qt->leftNext = y;
    pt->leftNext = q;
    x->origin->anyEdge = x;  // as the first splice leaves it
  }
};

// The half-edges a lockstep walk passed along one segment, up to cap of
// them: those from its start forward (at[0], at[1], ...) and those from its
// end backward (at[cap - 1], at[cap - 2], ...). Re-pointing a segment just
// walked stores through this list, whose stores are independent, instead of
// chasing its links again, where every step waits on the load before it.
struct WalkLog {
  HalfEdge** at;  // room for cap entries (even): on the stack or in the mesh's walkLog
  int32_t cap;
  int32_t front;  // entries from the start, at most cap / 2
  int32_t back;   // entries from the end, at most cap / 2

  // Notes the half-edges of step k (0 first) of the walks from the start
  // (f) and from the end (b), while there is room.
  void Note(int32_t k, HalfEdge* f, HalfEdge* b) {
    if (k < cap / 2) {
      at[k] = f;
      at[cap - 1 - k] = b;
    }
  }
  // The walks stopped at step k: the entries they noted. sameHalf: they met
  // at one half-edge, counted once (in front).
  void Close(int32_t k, bool sameHalf) {
    if (k < cap / 2) {
      front = k + 1;
      back = sameHalf ? k : k + 1;
    } else {
      front = back = cap / 2;
    }
  }
  bool Full() const { return front + back == cap; }
};

// Entries per log on the stack (4 KB each): most segments the sweep re-points
// at a crossing have a few hundred half-edges.
constexpr int32_t StackLog = 512;
// Entries per log in the mesh's walkLog at most (1.5 MB for the three a swap
// uses): bounds the room that inputs with very long face rings take.
constexpr int32_t MaxLog = 1 << 16;
// Logs a swap walks at most, one per segment.
constexpr int32_t SwapLogs = 3;

// Gives the n logs of a swap their room: a part each of the mesh's walkLog
// once it holds more than the stack room, else a part each of stack (n *
// StackLog entries).
void OpenLogs(Mesh* mesh, WalkLog* logs, int n, HalfEdge** stack) {
  const bool grown = mesh->walkLogCapacity > StackLog;
  const int32_t cap = grown ? mesh->walkLogCapacity : StackLog;
  HalfEdge** room = grown ? mesh->walkLog : stack;
  for (int i = 0; i < n; ++i) {
    logs[i] = WalkLog{room + i * cap, cap, 0, 0};
  }
}

// A log that filled up on a walk: the mesh's walkLog doubles its room (up to
// MaxLog entries per log), for the walks to come. Out of memory, it stays as
// it is: longer walks then chase their links past the room they have.
[[gnu::noinline, gnu::cold]] void GrowWalkLog(Mesh* mesh, int32_t filled) {
  if (filled >= MaxLog) return;
  const int32_t cap = filled * 2;
  uint32_t bytes = 0;
  if (!CheckedSize(static_cast<uint64_t>(cap) * SwapLogs, sizeof(HalfEdge*), 0, bytes)) return;
  MemoryHooks* hooks = mesh->edgePool->hooks;
  void* block = hooks->allocate(hooks->userData, bytes);
  if (block == nullptr) return;
  if (mesh->walkLog != nullptr) hooks->release(hooks->userData, mesh->walkLog);
  mesh->walkLog = static_cast<HalfEdge**>(block);
  mesh->walkLogCapacity = cap;
}

// After a swap's walks: grows the room when one of its logs filled up.
void CloseLogs(Mesh* mesh, const WalkLog* logs, int n) {
  for (int i = 0; i < n; ++i) {
    if (logs[i].Full()) {
      GrowWalkLog(mesh, logs[i].cap);
      return;
    }
  }
}

// One segment's walk from both ends at once: a forward from its start and b
// backward from its end, count half-edges passed in all so far (a and b
// included). Returns the segment's length once a and b have met (a is b, or
// b follows a), else 0.
inline int32_t SegmentMet(const HalfEdge* a, const HalfEdge* b, int32_t count) {
  if (a == b) return count - 1;
  if (a->leftNext == b) return count;
  return 0;
}

// SegmentMet for a segment with two possible ends, walked backward from
// each (threeEnd, oneEnd): *atThree tells which end it has. A walk met at
// the same half-edge comes first: a segment of one half-edge (start and end
// at once) is followed by the next segment's start, which may be the other
// walk's end.
inline int32_t SegmentMetAtEither(const HalfEdge* a, const HalfEdge* threeEnd, const HalfEdge* oneEnd, int32_t count,
                                  bool* atThree) {
  if (a == threeEnd || a == oneEnd) {
    *atThree = a == threeEnd;
    return count - 1;
  }
  const HalfEdge* const next = a->leftNext;
  if (next == threeEnd || next == oneEnd) {
    *atThree = next == threeEnd;
    return count;
  }
  return 0;
}

// Walks the segments from a (to its end aEnd) and from b (to bEnd) in
// lockstep, each from both ends at once, noting the half-edges passed in
// aLog and bLog; returns the length of the shorter (a's when they tie),
// *aFirst telling which.
int32_t ShorterSegment(HalfEdge* a, HalfEdge* aEnd, HalfEdge* b, HalfEdge* bEnd, bool* aFirst, WalkLog* aLog,
                       WalkLog* bLog) {
  HalfEdge* aBack = aEnd;
  HalfEdge* bBack = bEnd;
  for (int32_t k = 0;; ++k) {
    aLog->Note(k, a, aBack);
    bLog->Note(k, b, bBack);
    const int32_t count = 2 * k + 2;
    const int32_t aLength = SegmentMet(a, aBack, count);
    const int32_t bLength = SegmentMet(b, bBack, count);
    if ((aLength | bLength) != 0) {
      aLog->Close(k, a == aBack);
      bLog->Close(k, b == bBack);
      *aFirst = aLength != 0 && (bLength == 0 || aLength <= bLength);
      return *aFirst ? aLength : bLength;
    }
    a = a->leftNext;
    b = b->leftNext;
    aBack = LeftPrev(aBack);
    bBack = LeftPrev(bBack);
  }
}

// Makes f the left face of the segment from `from` to `to` (inclusive) and
// returns its length; log (may be null) holds half-edges of the segment
// from either end, as a walk noted them. A segment's inner links hold while
// a swap relinks its ends, so the log may be read after the relink.
int32_t SetSegmentFace(HalfEdge* from, HalfEdge* to, MeshFace* f, const WalkLog* log) {
  if (log == nullptr || log->front == 0) {
    return SetStretchFace(from, to, f);
  }
  // (Read once: the stores below may alias them, as far as the compiler knows.)
  HalfEdge* const* const at = log->at;
  const int32_t front = log->front;
  const int32_t back = log->back;
  const int32_t cap = log->cap;
  for (int32_t i = 0; i < front; ++i) {
    at[i]->leftFace = f;
  }
  for (int32_t i = cap - back; i < cap; ++i) {
    at[i]->leftFace = f;
  }
  // The stretch between the two ends' entries, when they have not met.
  HalfEdge* const last = at[front - 1];
  const int32_t logged = front + back;
  if (back == 0) {
    return last == to ? logged : logged + SetStretchFace(last->leftNext, to, f);
  }
  HalfEdge* const first = at[cap - back];
  return last->leftNext == first ? logged : logged + SetStretchFace(last->leftNext, LeftPrev(first), f);
}

// SetSegmentFace for the sweep's swaps: a long segment draws on the sweep's
// relabelBudget. Returns the segment's length.
int32_t RelabelSegment(Mesh* mesh, HalfEdge* from, HalfEdge* to, MeshFace* f, const WalkLog* log = nullptr) {
  const int32_t length = SetSegmentFace(from, to, f, log);
  if (length >= LongWalk) {
    DrawOnRelabelBudget(mesh, length);
  }
  return length;
}

void UnlinkFace(MeshFace* f) {
  f->prev->next = f->next;
  f->next->prev = f->prev;
}

void LinkFaceBefore(MeshFace* f, MeshFace* g) {
  LinkBefore(f, g);
}

// f and g trade places in the face list.
void SwapFacePlaces(MeshFace* f, MeshFace* g) {
  if (f->next == g) {
    UnlinkFace(g);
    LinkFaceBefore(g, f);
    return;
  }
  if (g->next == f) {
    UnlinkFace(f);
    LinkFaceBefore(f, g);
    return;
  }
  MeshFace* fNext = f->next;
  MeshFace* gNext = g->next;
  UnlinkFace(f);
  LinkFaceBefore(f, gNext);
  UnlinkFace(g);
  LinkFaceBefore(g, fNext);
}

// All three corners on one ring F. One segment's end tells the outcome:
//   - one ring (x's segment ends at p.t, q's at q.t, y's at y.t): F stays,
//     its anyEdge x;
//   - three rings (x's at y.t, q's at p.t, y's at q.t), one per segment, in
//     the list as q's, y's, x's at F's place, anyEdge their first half-edge,
//     inside F's flag.
// The three segments are walked in lockstep, each from its start forward
// and from both the ends it may have backward (each end is a walk of its
// own), until one segment's walks meet: its length is then known, and the
// end it has tells the outcome.
int SwapInOneFace(Mesh* mesh, const Swap& w, MeshFace* f) {
  HalfEdge* const x = w.x;
  HalfEdge* const q = w.q;
  HalfEdge* const y = w.y;
  HalfEdge* const qt = w.qt;
  HalfEdge* const yt = w.yt;
  HalfEdge* const pt = w.pt;
  HalfEdge* ax = x;  // forward from the starts
  HalfEdge* aq = q;
  HalfEdge* ay = y;
  HalfEdge* byt = yt;  // backward from the ends
  HalfEdge* bpt = pt;
  HalfEdge* bqt = qt;
  int32_t steps = 0;  // the length of the segment that ended first
  int first = 0;      // that segment: 0 x's, 1 q's, 2 y's
  bool threeRings = false;
  int32_t k = 0;  // the step the walks are at (0 first)
  HalfEdge* stack[SwapLogs * StackLog];
  // Segment k's log: its start's walk in front, and in the back the walk
  // from the end three rings would give it (y.t, p.t, q.t).
  WalkLog log[3];
  OpenLogs(mesh, log, 3, stack);
  for (;; ++k) {
    log[0].Note(k, ax, byt);
    log[1].Note(k, aq, bpt);
    log[2].Note(k, ay, bqt);
    const int32_t count = 2 * k + 2;  // half-edges each segment's two walks have passed
    // Lengths of the segments whose walks have met (0 for the others), and
    // whether at the end of three rings.
    bool three[3] = {false, false, false};
    const int32_t lengths[3] = {SegmentMetAtEither(ax, byt, bpt, count, &three[0]),
                                SegmentMetAtEither(aq, bpt, bqt, count, &three[1]),
                                SegmentMetAtEither(ay, bqt, byt, count, &three[2])};
    if ((lengths[0] | lengths[1] | lengths[2]) != 0) {
      // The shortest; on a tie the first of x's, q's, y's.
      first = -1;
      for (int segment = 0; segment < 3; ++segment) {
        if (lengths[segment] != 0 && (first < 0 || lengths[segment] < steps)) {
          first = segment;
          steps = lengths[segment];
        }
      }
      threeRings = three[first];
      log[0].Close(k, ax == byt);
      log[1].Close(k, aq == bpt);
      log[2].Close(k, ay == bqt);
      break;
    }
    ax = ax->leftNext;
    aq = aq->leftNext;
    ay = ay->leftNext;
    byt = LeftPrev(byt);
    bpt = LeftPrev(bpt);
    bqt = LeftPrev(bqt);
  }
  if (!threeRings) {
    w.Relink();
    f->anyEdge = x;
    CloseLogs(mesh, log, 3);
    return 1;
  }
  // The two segments left end where three rings put them; the shorter gets
  // the second new record and F's record keeps the longest, which is not
  // re-pointed.
  HalfEdge* const start[3] = {x, q, y};
  HalfEdge* const end[3] = {yt, pt, qt};
  HalfEdge* const at[3] = {ax, aq, ay};
  HalfEdge* const back[3] = {byt, bpt, bqt};
  const int a = (first + 1) % 3;
  const int b = (first + 2) % 3;
  // Their walks go on from where they are.
  HalfEdge* ea = at[a];
  HalfEdge* eb = at[b];
  HalfEdge* aBack = back[a];
  HalfEdge* bBack = back[b];
  int32_t more = 0;
  int second = -1;
  for (;;) {
    const int32_t count = 2 * k + 2;
    const int32_t aLength = SegmentMet(ea, aBack, count);
    const int32_t bLength = SegmentMet(eb, bBack, count);
    if ((aLength | bLength) != 0) {
      second = aLength != 0 && (bLength == 0 || aLength <= bLength) ? a : b;
      more = second == a ? aLength : bLength;
      log[a].Close(k, ea == aBack);
      log[b].Close(k, eb == bBack);
      break;
    }
    ea = ea->leftNext;
    eb = eb->leftNext;
    aBack = LeftPrev(aBack);
    bBack = LeftPrev(bBack);
    ++k;
    log[a].Note(k, ea, aBack);
    log[b].Note(k, eb, bBack);
  }
  const int keep = second == a ? b : a;
  auto* g1 = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  auto* g2 = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  if (g1 == nullptr || g2 == nullptr) {
    if (g1 != nullptr) PoolFree(mesh->facePool, g1);
    if (g2 != nullptr) PoolFree(mesh->facePool, g2);
    return 0;
  }
  f->anyEdge = start[keep];
  f->ringLength = f->ringLength - steps - more;
  // List order at F's place: q's ring (1), y's ring (2), x's ring (0). F's
  // record stays where it is; the new records go before or after it so that
  // the three read in that order.
  constexpr int listOrder[3] = {1, 2, 0};
  int keepAt = 0;
  while (listOrder[keepAt] != keep) ++keepAt;
  MeshFace* fresh[2] = {g1, g2};
  int used = 0;
  // AttachFace for the ring of one segment, re-pointed through the walk's log
  // (before the relink: the walks read the rings as they are).
  auto attach = [&](MeshFace* g, int segment, MeshFace* before) {
    LinkBefore(g, before);
    g->anyEdge = start[segment];
    g->ringLength = SetSegmentFace(start[segment], end[segment], g, &log[segment]);
    g->inside = f->inside;
  };
  for (int i = 0; i < keepAt; ++i) {
    attach(fresh[used++], listOrder[i], f);
  }
  MeshFace* after = f;
  for (int i = keepAt + 1; i < 3; ++i) {
    MeshFace* g = fresh[used++];
    attach(g, listOrder[i], after->next);
    after = g;
  }
  w.Relink();
  CloseLogs(mesh, log, 3);
  return 1;
}

// Corners x and y on two rings that become q's ring and the rest. Two of the
// swap's cases have this shape (the splices join F1 and F2, then cut the
// joined ring):
//   - x's corner alone (F1 = x's segment, F2 = q's and y's): q's segment
//     becomes a ring of its own, x's and y's are joined;
//   - q's corner alone (F2 = q's segment, F1 = x's and y's): y's segment
//     becomes a ring of its own, x's and q's are joined.
// Either way the list reads, at F1's place and with F1's inside flag, q's
// ring (anyEdge q) and then y's (anyEdge y); F2's place is gone. lone is the
// segment that leaves its ring to join the other face: y's segment in the
// first case (from y to y.t), x's in the second (from x to p.t); stay is the
// one that stays in that ring (q's, to p.t; y's, to q.t).
int SwapJoiningThenCutting(Mesh* mesh, const Swap& w, MeshFace* f1, MeshFace* f2, bool xAlone) {
  const uint8_t inside = f1->inside;
  // Segments of the ring with two corners (F2 when x is alone, F1 when q is).
  MeshFace* const two = xAlone ? f2 : f1;
  MeshFace* const one = xAlone ? f1 : f2;
  HalfEdge* const moving = xAlone ? w.y : w.x;
  HalfEdge* const movingEnd = xAlone ? w.yt : w.pt;
  HalfEdge* const staying = xAlone ? w.q : w.y;
  HalfEdge* const stayingEnd = xAlone ? w.pt : w.qt;
  // Re-point the moving segment to the other face, or else the other face's
  // segment and the staying one (so that the records trade rings); before
  // the relink, as the walks read the rings as they are.
  MeshFace* joined = one;
  MeshFace* left = two;  // the ring the moving segment leaves
  int32_t movingLength = 0;
  if (one->ringLength >= two->ringLength) {
    // The moving segment, no longer than two's ring and so than one's, goes
    // to one whichever segment is the shorter: one walk re-points and counts
    // it, and the staying segment is not walked at all.
    movingLength = RelabelSegment(mesh, moving, movingEnd, one);
    w.Relink();
  } else {
    bool movingFirst = false;
    HalfEdge* stack[2 * StackLog];
    WalkLog logs[2];  // moving's, staying's
    OpenLogs(mesh, logs, 2, stack);
    const int32_t shorter = ShorterSegment(moving, movingEnd, staying, stayingEnd, &movingFirst, &logs[0], &logs[1]);
    movingLength = movingFirst ? shorter : two->ringLength - shorter;
    if (movingLength <= one->ringLength + (two->ringLength - movingLength)) {
      RelabelSegment(mesh, moving, movingEnd, one, &logs[0]);
    } else {
      RelabelSegment(mesh, xAlone ? w.x : w.q, xAlone ? w.qt : w.yt, two);
      RelabelSegment(mesh, staying, stayingEnd, one, &logs[1]);
      joined = two;
      left = one;
    }
    w.Relink();
    CloseLogs(mesh, logs, 2);
  }
  const int32_t stayingLength = two->ringLength - movingLength;
  const int32_t joinedLength = one->ringLength + movingLength;
  joined->ringLength = joinedLength;
  left->ringLength = stayingLength;
  // q's ring first: x alone makes left q's ring, q alone makes joined q's.
  MeshFace* const qRing = xAlone ? left : joined;
  MeshFace* const yRing = xAlone ? joined : left;
  // f1 keeps its place; f2 moves next to it.
  MeshFace* const other = f1 == qRing ? yRing : qRing;
  UnlinkFace(other);
  if (other == qRing) {
    LinkFaceBefore(other, f1);
  } else {
    LinkFaceBefore(other, f1->next);
  }
  qRing->anyEdge = w.q;
  yRing->anyEdge = w.y;
  qRing->inside = yRing->inside = inside;
  return 1;
}

// Corners x and q on F1, y's on F3: the splices cut q's segment from F1 and
// join it to F3. x's segment keeps F1's place (anyEdge x, F1's flag); q's
// and y's segments make one ring at F3's place (F3's anyEdge and flag).
int SwapCuttingThenJoining(Mesh* mesh, const Swap& w, MeshFace* f1, MeshFace* f3) {
  if (f3->ringLength >= f1->ringLength) {
    // q's segment, no longer than F1's ring and so than F3's, joins F3
    // whichever segment is the shorter: one walk re-points and counts it,
    // and x's segment is not walked at all.
    const int32_t qLength = RelabelSegment(mesh, w.q, w.qt, f3);
    w.Relink();
    f3->ringLength += qLength;
    f1->ringLength -= qLength;
    f1->anyEdge = w.x;
    return 1;
  }
  bool xFirst = false;
  HalfEdge* stack[2 * StackLog];
  WalkLog logs[2];  // x's, q's
  OpenLogs(mesh, logs, 2, stack);
  const int32_t shorter = ShorterSegment(w.x, w.yt, w.q, w.qt, &xFirst, &logs[0], &logs[1]);
  const int32_t xLength = xFirst ? shorter : f1->ringLength - shorter;
  const int32_t qLength = f1->ringLength - xLength;
  const int32_t joinedLength = qLength + f3->ringLength;
  // (The segments are re-pointed before the relink: their walks read the
  // rings as they are.)
  if (qLength <= xLength + f3->ringLength) {
    RelabelSegment(mesh, w.q, w.qt, f3, &logs[1]);
    w.Relink();
    f1->ringLength = xLength;
    f3->ringLength = joinedLength;
    f1->anyEdge = w.x;
    CloseLogs(mesh, logs, 2);
    return 1;
  }
  // The records trade rings and places: f3 serves x's segment at F1's place,
  // f1 the joined ring at F3's place.
  RelabelSegment(mesh, w.x, w.yt, f3, &logs[0]);
  RelabelSegment(mesh, w.y, w.pt, f1);
  w.Relink();
  CloseLogs(mesh, logs, 2);
  SwapFacePlaces(f1, f3);
  const uint8_t xInside = f1->inside;
  f1->inside = f3->inside;
  f3->inside = xInside;
  f1->anyEdge = f3->anyEdge;
  f3->anyEdge = w.x;
  f1->ringLength = joinedLength;
  f3->ringLength = xLength;
  return 1;
}

// ---- a face cut put off (see Mesh and SettleFaces) ----

// Rings shorter than this are cut at once: their walks cost about what
// putting the cut off and settling it costs.
constexpr int32_t PutOffRing = 4 * LongWalk;

// True when x lies next to c in c's face ring (or is c): proof, without a
// walk, that x is on c's side of a pending cut.
inline bool NextInFaceRing(const HalfEdge* x, const HalfEdge* c) {
  return x == c || x->leftNext == c || c->leftNext == x;
}

// ConnectTemporaryEdge has cut f's ring with n: the ring through n is to get
// g and the ring through n.twin keeps f. The face list and every face's
// anyEdge and inside flag read as after the cut (g, with n, just before f,
// which has n.twin; both with f's flag); the half-edges of n's ring keep f
// until SettlePendingCut, and f's ringLength keeps counting both rings.
void PutOffCut(Mesh* mesh, MeshFace* g, HalfEdge* n, MeshFace* f) {
  LinkFaceBefore(g, f);
  g->anyEdge = n;
  g->inside = f->inside;
  g->ringLength = 0;  // not known until settled
  f->anyEdge = n->twin;
  mesh->pendingCutFace = g;
  mesh->pendingCutEdge = n;
}

// The deletion of the pending cut's edge e: the two rings join into the
// right face's record, its place, anyEdge and flag, as a join of them does;
// every half-edge already holds f, and f's ringLength counts both.
void RejoinPendingCut(Mesh* mesh, HalfEdge* e) {
  MeshFace* const g = mesh->pendingCutFace;
  HalfEdge* const cut = mesh->pendingCutEdge;
  MeshFace* const f = cut->leftFace;
  mesh->pendingCutFace = nullptr;
  mesh->pendingCutEdge = nullptr;
  if (e != cut) {
    // e is on f's side: the joined face is g's, at g's place.
    UnlinkFace(f);
    LinkFaceBefore(f, g);
    f->anyEdge = g->anyEdge;
    f->inside = g->inside;
  }
  UnlinkFace(g);
  PoolFree(mesh->facePool, g);
}

// Connect(a, b) is about to join two faces while a cut is pending. When one
// of them is a short face h (shorter than LongWalk: the walk a plain join
// would take, which draws nothing on relabelBudget) and the other is a side
// of the cut that a or b provably lies on, joins h
// into that side: h's ring takes f's record (as the side's half-edges hold),
// and the side's record takes h's place, anyEdge and flag where h's face is
// the survivor (a's). Returns the side's record; otherwise settles the cut
// and returns null, for the plain join.
MeshFace* JoinIntoPendingCut(Mesh* mesh, HalfEdge* a, HalfEdge* b) {
  HalfEdge* const cut = mesh->pendingCutEdge;
  MeshFace* const f = cut->leftFace;
  MeshFace* const fa = a->leftFace;
  MeshFace* const fb = b->leftFace;
  if ((fa == f) == (fb == f)) {
    SettlePendingCut(mesh);
    return nullptr;
  }
  const HalfEdge* const x = fa == f ? a : b;
  MeshFace* const h = fa == f ? fb : fa;
  const bool cutSide = NextInFaceRing(x, cut);
  if (h->ringLength >= LongWalk || cutSide == NextInFaceRing(x, cut->twin)) {
    SettlePendingCut(mesh);
    return nullptr;
  }
  MeshFace* const side = cutSide ? mesh->pendingCutFace : f;
  RelabelRing<false>(mesh, h->anyEdge, f);
  if (h == fa) {
    UnlinkFace(side);
    LinkFaceBefore(side, h);
    side->anyEdge = h->anyEdge;
    side->inside = h->inside;
  }
  UnlinkFace(h);
  f->ringLength += h->ringLength;
  PoolFree(mesh->facePool, h);
  return side;
}

}  // namespace

void SettlePendingCut(Mesh* mesh) {
  MeshFace* const g = mesh->pendingCutFace;
  MeshFace* const f = mesh->pendingCutEdge->leftFace;
  mesh->pendingCutFace = nullptr;
  mesh->pendingCutEdge = nullptr;
  // The shorter ring is re-pointed, as a cut does at once.
  HalfEdge* const gStart = g->anyEdge;
  HalfEdge* const fStart = f->anyEdge;
  int32_t length;
  if (FaceRingNoLonger(gStart, fStart)) {
    length = RelabelRing<false>(mesh, gStart, g);
  } else {
    // The records trade rings, places, anyEdges and flags.
    length = RelabelRing<false>(mesh, fStart, g);
    SwapFacePlaces(f, g);
    f->anyEdge = gStart;
    g->anyEdge = fStart;
    const uint8_t inside = f->inside;
    f->inside = g->inside;
    g->inside = inside;
  }
  g->ringLength = length;
  f->ringLength -= length;
  if (length >= LongWalk) {
    DrawOnRelabelBudget(mesh, length);
  }
}

int MoveInOriginRing(Mesh* mesh, HalfEdge* q, HalfEdge* p) {
  SettleFaces(mesh);
  HalfEdge* const x = OriginPrev(q);
  HalfEdge* const y = q->originNext;
  if (y != OriginPrev(p) || mesh->lazyFaces) {
    // (The segment walks below know nothing of dormant runs.)
    return Splice(mesh, x, q) && Splice(mesh, OriginPrev(p), q);
  }
  if (mesh->touching) {
    TouchVertex(mesh, q->origin);
  }
  const Swap w{x, q, y, p, q->twin, y->twin, p->twin};
  MeshFace* const f1 = x->leftFace;  // of the corner q.t -> x
  MeshFace* const f2 = q->leftFace;  // of y.t -> q
  MeshFace* const f3 = y->leftFace;  // of p.t -> y
  if (f1 == f2 && f2 == f3) return SwapInOneFace(mesh, w, f1);
  if (f1 != f2 && f2 == f3) return SwapJoiningThenCutting(mesh, w, f1, f2, true);
  if (f1 == f3 && f1 != f2) return SwapJoiningThenCutting(mesh, w, f1, f2, false);
  if (f1 == f2 && f2 != f3) return SwapCuttingThenJoining(mesh, w, f1, f3);
  // Three faces: the splices only join, re-pointing no more than needed.
  return Splice(mesh, x, q) && Splice(mesh, OriginPrev(p), q);
}

//        s = e.twin
//   o <---------- o          the pair (e, s) leaves both rings; when e and s
//   o ----------> o          bound two faces, e's face joins s's (the right one)
//        e
int DeleteEdge(Mesh* mesh, HalfEdge* e) {
  HalfEdge* s = e->twin;
  if (mesh->touching) {
    TouchVertex(mesh, e->origin);
    TouchVertex(mesh, s->origin);
  }
  bool joiningFaces = false;
  if (mesh->pendingCutFace != nullptr && FirstHalf(e) == FirstHalf(mesh->pendingCutEdge)) {
    RejoinPendingCut(mesh, e);
    joiningFaces = true;
  } else {
    SettleFaces(mesh);
    MeshFace* const fe = LeftFaceOf(mesh, e);
    MeshFace* const fs = LeftFaceOf(mesh, s);
    if (fe != fs) {
      joiningFaces = true;
      JoinFaces(mesh, fe, fs);
    }
  }
  if (e->originNext == e) {
    DetachVertex(mesh, e->origin, nullptr);
  } else {
    HalfEdge* before = OriginPrev(e);
    MeshFace* const f = LeftFaceOf(mesh, s);
    f->anyEdge = before;
    e->origin->anyEdge = e->originNext;
    ExchangeRings(e, before);
    if (!joiningFaces) {
      auto* g = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
      if (g == nullptr || !AttachSplitFace(mesh, g, e, before, f)) {
        return 0;
      }
    }
  }
  if (s->originNext == s) {
    DetachVertex(mesh, s->origin, nullptr);
    DetachFace(mesh, LeftFaceOf(mesh, s), nullptr);
  } else {
    // e's ring (e, s and the rest of the face) loses the pair.
    MeshFace* const f = LeftFaceOf(mesh, e);
    f->anyEdge = OriginPrev(s);
    f->ringLength -= 2;
    s->origin->anyEdge = s->originNext;
    ExchangeRings(s, OriginPrev(s));
  }
  HalfEdge* f = FirstHalf(e);
  f->next->twin->next = f->twin->next;
  f->twin->next->twin->next = f->next;
  PoolFree(mesh->edgePool, f);
  return 1;
}

//              e              n
//   o -----------------> o ------> w (new)
//                        dest(e)
HalfEdge* AppendEdge(Mesh* mesh, HalfEdge* e) {
  SettleFaces(mesh);
  if (mesh->touching) {
    TouchVertex(mesh, Destination(e));
    mesh->relabelBudget += RelabelCreditPerNewVertex;
  }
  HalfEdge* n = NewHalfEdgePair(mesh, e);
  if (n == nullptr) {
    return nullptr;
  }
  ExchangeRings(n, e->leftNext);
  n->origin = Destination(e);
  auto* w = static_cast<MeshVertex*>(PoolAlloc(mesh->vertexPool));
  if (w == nullptr) {
    return nullptr;
  }
  AttachVertex(mesh, w, n->twin, n->origin);
  MeshFace* const f = LeftFaceOf(mesh, e);
  n->leftFace = n->twin->leftFace = f;
  f->ringLength += 2;  // both halves of the new pair
  return n;
}

//   before:  o ------------- e ------------> d
//   after:   o ---- e ----> w ---- m -----> d      (n = m.twin runs d -> w)
HalfEdge* SplitEdge(Mesh* mesh, HalfEdge* e) {
  SettleFaces(mesh);
  if (mesh->touching) {
    TouchVertex(mesh, e->origin);
  }
  HalfEdge* n = AppendEdge(mesh, e);
  if (n == nullptr) {
    return nullptr;
  }
  HalfEdge* m = n->twin;
  ExchangeRings(e->twin, OriginPrev(e->twin));
  ExchangeRings(e->twin, m);
  e->twin->origin = m->origin;
  n->origin->anyEdge = n;
  n->leftFace = LeftFaceOf(mesh, e->twin);
  // AppendEdge counted both new halves on e's left; n went to the right.
  LeftFaceOf(mesh, e)->ringLength -= 1;
  n->leftFace->ringLength += 1;
  m->winding = e->winding;
  n->winding = e->twin->winding;
  return m;
}

//        dest(a) o ---- n ----> o b.origin
//               ^               |
//             a |    face       | b
//               |               v
// n leaves Destination(a) for b's origin; s = n.twin comes back. A cut may
// be put off (PutOff) while the sweep runs with every face exact.
template <bool PutOff>
HalfEdge* Connect(Mesh* mesh, HalfEdge* a, HalfEdge* b) {
  if (mesh->touching) {
    TouchVertex(mesh, Destination(a));
    TouchVertex(mesh, b->origin);
  }
  HalfEdge* n = NewHalfEdgePair(mesh, a);
  if (n == nullptr) {
    return nullptr;
  }
  HalfEdge* s = n->twin;
  // The record that serves the joined ring when a short face joins one side
  // of a pending cut; null otherwise (the cut, if any, is settled then).
  MeshFace* joinedSide = nullptr;
  if (mesh->pendingCutFace != nullptr) {
    joinedSide = JoinIntoPendingCut(mesh, a, b);
  }
  bool joiningFaces = joinedSide != nullptr;
  if (!joiningFaces) {
    MeshFace* const fa = LeftFaceOf(mesh, a);
    MeshFace* const fb = LeftFaceOf(mesh, b);
    if (fb != fa) {
      joiningFaces = true;
      JoinFaces(mesh, fb, fa);
    }
  }
  ExchangeRings(n, a->leftNext);
  ExchangeRings(s, b);
  n->origin = Destination(a);
  s->origin = b->origin;
  MeshFace* const f = LeftFaceOf(mesh, a);  // the joined face, or the one to cut
  n->leftFace = s->leftFace = f;
  (joinedSide != nullptr ? joinedSide : f)->anyEdge = s;
  f->ringLength += 2;  // n and s, in one ring or split between two (or in both rings of a pending cut)
  if (!joiningFaces) {
    auto* g = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
    if (g == nullptr) {
      return nullptr;
    }
    if (PutOff && f->ringLength >= PutOffRing && mesh->touching && !mesh->lazyFaces && !mesh->hasDormant) {
      PutOffCut(mesh, g, n, f);
    } else if (!AttachSplitFace(mesh, g, n, s, f)) {
      return nullptr;
    }
  }
  return n;
}

HalfEdge* ConnectEdges(Mesh* mesh, HalfEdge* a, HalfEdge* b) { return Connect<false>(mesh, a, b); }

HalfEdge* ConnectTemporaryEdge(Mesh* mesh, HalfEdge* a, HalfEdge* b) { return Connect<true>(mesh, a, b); }

//        dest(a) o ---- n ----> o b.origin      n, b and a form the new face g
//                 ^  g        /                 (before f in the face list);
//                a \      / b                   f keeps s and the rest
//                    \   v
//                     o
// ConnectEdges for a cut that leaves a triangle on n's left, outside the
// sweep (no vertices to touch, every face exact). The triangle is no longer
// than the rest of a face of four or more half-edges, so the cut gives it
// the new record, as ConnectEdges does, without the walks that find that
// out; any other case is ConnectEdges itself.
HalfEdge* CutOffTriangle(Mesh* mesh, HalfEdge* a, HalfEdge* b) {
  // (A cut is put off only while touching is set, when this is ConnectEdges.)
  MeshFace* f = a->leftFace;
  if (mesh->touching || mesh->lazyFaces || b->leftNext != a || b->leftFace != f || f->ringLength < 4) {
    return ConnectEdges(mesh, a, b);
  }
  HalfEdge* n = NewHalfEdgePair(mesh, a);
  if (n == nullptr) {
    return nullptr;
  }
  HalfEdge* s = n->twin;
  ExchangeRings(n, a->leftNext);
  ExchangeRings(s, b);
  n->origin = Destination(a);
  s->origin = b->origin;
  s->leftFace = f;
  f->anyEdge = s;
  auto* g = static_cast<MeshFace*>(PoolAlloc(mesh->facePool));
  if (g == nullptr) {
    return nullptr;
  }
  LinkBefore(g, f);
  g->anyEdge = n;
  g->inside = f->inside;
  n->leftFace = b->leftFace = a->leftFace = g;
  g->ringLength = 3;
  f->ringLength -= 1;  // two new halves, three gone to g
  return n;
}

}  // namespace orvanel
