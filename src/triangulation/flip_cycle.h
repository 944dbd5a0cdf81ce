// Exact cycle skipping for the flip pass.
//
// Under the single-precision in-circle rule the flip pass is a deterministic
// machine: the next pop depends only on the mesh fields the pass reads and
// writes and on the stack. On near-cocircular input (points on one circle,
// exact ties) it falls into a cycle: after k pops the state is exactly what it
// was, so it repeats forever, until the pop cap. Running those pops changes
// nothing that the cycle does not undo, so the pass may jump over whole
// cycles and end in the same state as if it had run them, bit for bit.
//
// A cheap hash of the state finds a candidate period; the state is never
// taken to repeat on the hash alone. The candidate is proven by a log of
// every record the next k pops write: at the end the log's before-images
// are put back (the state k pops ago), compared field by field with the
// after-images, and, when anything differs, the after-images are written
// again so the run goes on from where it was.
#pragma once

#include <cstdint>

#include "memory/memory_hooks.h"
#include "mesh/mesh.h"

namespace orvanel {

// A 64-bit finaliser with full avalanche (every input bit moves about half
// of the output bits), so that exclusive-or sums of record hashes rarely meet.
inline uint64_t MixHashBits(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

inline uint64_t AddressBits(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

inline uint64_t RotateBits(uint64_t x, int by) { return (x << by) | (x >> (64 - by)); }

// Hashes of the two fields of a half-edge h that flips change, its origin
// and its left face, keyed by h's record. The state hash is the exclusive or
// of both over every half-edge of the inside faces and of the hashes of every
// stack slot in use, so a flip or a push updates it in constant time. The
// record and the value enter through distinct odd multipliers (the value's
// one per field), so that pairs of nearby pool addresses spread before the
// finaliser.
inline uint64_t OriginHash(const HalfEdge* h, const MeshVertex* origin) {
  return MixHashBits(AddressBits(h) * 0x9e3779b97f4a7c15ULL + AddressBits(origin) * 0xc2b2ae3d27d4eb4fULL);
}
inline uint64_t LeftFaceHash(const HalfEdge* h, const MeshFace* face) {
  return MixHashBits(AddressBits(h) * 0x9e3779b97f4a7c15ULL + AddressBits(face) * 0x165667b19e3779f9ULL);
}

// Hash of the stack slot `index` holding `e`.
inline uint64_t StackSlotHash(const HalfEdge* e, int64_t index) {
  return MixHashBits(AddressBits(e) ^ RotateBits(static_cast<uint64_t>(index) * 0x9e3779b97f4a7c15ULL, 29));
}

// What a record looked like, for the log: a half-edge's fields that flips
// and marks write, or a face's or vertex's anyEdge, or a stack slot.
struct FlipLogImage {
  MeshVertex* origin;    // half-edge only
  HalfEdge* originNext;  // half-edge: originNext; face, vertex: anyEdge; slot: the edge in it
  HalfEdge* leftNext;    // half-edge only
  MeshFace* leftFace;    // half-edge only
  int32_t flipMark;      // half-edge only
};

enum FlipLogKind : int32_t { LoggedEdge, LoggedFace, LoggedVertex, LoggedSlot };

struct FlipLogEntry {
  void* record;        // the half-edge, face or vertex; null for a stack slot
  int32_t slot;        // stack slot index (the stack holds fewer than 2^31 edges); LoggedSlot only
  int32_t kind;        // a FlipLogKind
  FlipLogImage before; // the record when it was logged, just before a write
  FlipLogImage after;  // filled by the proof: the record at its end
};

// Before-images of the records written since the log was started, in order.
struct FlipCycleLog {
  FlipLogEntry* entries;  // null until the first entry; from hooks
  int64_t size;           // entries in use
  int64_t capacity;       // room in entries
  bool failed;            // an entry had no room: the log proves nothing
  MemoryHooks* hooks;     // where entries come from and go back to
};

void StartFlipLog(FlipCycleLog& log);

// Makes room for one more entry (doubling the log through its hooks); false
// when there is none. Out of line: it runs a handful of times per proof.
bool GrowFlipLog(FlipCycleLog& log);

// The entry for the before-image of the next write, at the log's end; null
// when it has no room, and from then on, so that the log proves nothing.
inline FlipLogEntry* NextFlipLogEntry(FlipCycleLog& log) {
  if (log.failed) return nullptr;
  if (log.size == log.capacity && !GrowFlipLog(log)) {
    log.failed = true;
    return nullptr;
  }
  return &log.entries[log.size++];
}

inline FlipLogImage EdgeImage(const HalfEdge* h) {
  return FlipLogImage{h->origin, h->originNext, h->leftNext, h->leftFace, h->flipMark};
}

// Each logs the record as it is now, before the write that follows.
inline void LogRecord(FlipCycleLog& log, void* record, FlipLogKind kind, const FlipLogImage& before) {
  FlipLogEntry* entry = NextFlipLogEntry(log);
  if (entry == nullptr) return;
  entry->record = record;
  entry->slot = 0;
  entry->kind = kind;
  entry->before = before;
}

inline void LogEdge(FlipCycleLog& log, HalfEdge* h) { LogRecord(log, h, LoggedEdge, EdgeImage(h)); }

inline void LogFace(FlipCycleLog& log, MeshFace* f) {
  LogRecord(log, f, LoggedFace, FlipLogImage{nullptr, f->anyEdge, nullptr, nullptr, 0});
}

inline void LogVertex(FlipCycleLog& log, MeshVertex* v) {
  LogRecord(log, v, LoggedVertex, FlipLogImage{nullptr, v->anyEdge, nullptr, nullptr, 0});
}

// Logs stack slot `index` of items (by index: the array may move as the
// stack grows).
void LogSlot(FlipCycleLog& log, HalfEdge** items, int64_t index);

// True when every logged record and every logged stack slot below
// `stackSize` holds now what it held when the log was started, so that the
// state equals the state then (the caller checks the stack's size); the
// records are left as they are either way.
bool StateRepeatsLogStart(FlipCycleLog& log, HalfEdge** items, int64_t stackSize);

// Gives the log's memory back to its hooks.
void ReleaseFlipLog(FlipCycleLog& log);

}  // namespace orvanel
