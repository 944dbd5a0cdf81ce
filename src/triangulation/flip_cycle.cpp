#include "triangulation/flip_cycle.h"

#include <cstring>

namespace orvanel {
namespace {

// Entries the log starts with: the records of a few dozen pops.
constexpr int64_t FlipLogStartCapacity = 256;
// Largest log, whose size must fit the hooks' 32-bit sizes.
constexpr int64_t FlipLogMaxCapacity = (int64_t{1} << 31) / static_cast<int64_t>(sizeof(FlipLogEntry));

bool GrowLog(FlipCycleLog& log) {
  const int64_t capacity = log.capacity == 0 ? FlipLogStartCapacity : log.capacity * 2;
  if (capacity > FlipLogMaxCapacity) return false;
  const auto bytes = static_cast<uint32_t>(capacity * static_cast<int64_t>(sizeof(FlipLogEntry)));
  MemoryHooks& hooks = *log.hooks;
  FlipLogEntry* grown = nullptr;
  if (log.entries != nullptr && hooks.reallocate != nullptr) {
    // In place where the hooks can: the old and the new block are not held
    // at once.
    grown = static_cast<FlipLogEntry*>(hooks.reallocate(hooks.userData, log.entries, bytes));
  } else {
    grown = static_cast<FlipLogEntry*>(hooks.allocate(hooks.userData, bytes));
    if (grown != nullptr && log.entries != nullptr) {
      std::memcpy(grown, log.entries, static_cast<size_t>(log.size) * sizeof(FlipLogEntry));
      hooks.release(hooks.userData, log.entries);
    }
  }
  if (grown == nullptr) return false;
  log.entries = grown;
  log.capacity = capacity;
  return true;
}

FlipLogImage ReadImage(const FlipLogEntry& entry, HalfEdge** items) {
  FlipLogImage image{};
  switch (entry.kind) {
    case LoggedEdge: {
      const auto* h = static_cast<const HalfEdge*>(entry.record);
      image.origin = h->origin;
      image.originNext = h->originNext;
      image.leftNext = h->leftNext;
      image.leftFace = h->leftFace;
      image.flipMark = h->flipMark;
      break;
    }
    case LoggedFace:
      image.originNext = static_cast<const MeshFace*>(entry.record)->anyEdge;
      break;
    case LoggedVertex:
      image.originNext = static_cast<const MeshVertex*>(entry.record)->anyEdge;
      break;
    default:
      image.originNext = items[entry.slot];
      break;
  }
  return image;
}

// Appends the record's (or the stack slot's) image as it is now, before the
// write that follows; nothing once an entry has found no room.
void Append(FlipCycleLog& log, FlipLogKind kind, void* record, HalfEdge** items, int64_t slot) {
  if (log.failed) return;
  if (log.size == log.capacity && !GrowLog(log)) {
    log.failed = true;
    return;
  }
  FlipLogEntry& entry = log.entries[log.size++];
  entry.record = record;
  entry.slot = static_cast<int32_t>(slot);
  entry.kind = kind;
  entry.before = ReadImage(entry, items);
}

void WriteImage(const FlipLogEntry& entry, const FlipLogImage& image, HalfEdge** items) {
  switch (entry.kind) {
    case LoggedEdge: {
      auto* h = static_cast<HalfEdge*>(entry.record);
      h->origin = image.origin;
      h->originNext = image.originNext;
      h->leftNext = image.leftNext;
      h->leftFace = image.leftFace;
      h->flipMark = image.flipMark;
      break;
    }
    case LoggedFace:
      static_cast<MeshFace*>(entry.record)->anyEdge = image.originNext;
      break;
    case LoggedVertex:
      static_cast<MeshVertex*>(entry.record)->anyEdge = image.originNext;
      break;
    default:
      items[entry.slot] = image.originNext;
      break;
  }
}

bool SameImage(const FlipLogImage& a, const FlipLogImage& b) {
  return a.origin == b.origin && a.originNext == b.originNext && a.leftNext == b.leftNext &&
         a.leftFace == b.leftFace && a.flipMark == b.flipMark;
}

}  // namespace

void StartFlipLog(FlipCycleLog& log) {
  log.size = 0;
  log.failed = false;
}

void LogEdge(FlipCycleLog& log, HalfEdge* h) { Append(log, LoggedEdge, h, nullptr, 0); }

void LogFace(FlipCycleLog& log, MeshFace* f) { Append(log, LoggedFace, f, nullptr, 0); }

void LogVertex(FlipCycleLog& log, MeshVertex* v) { Append(log, LoggedVertex, v, nullptr, 0); }

void LogSlot(FlipCycleLog& log, HalfEdge** items, int64_t index) { Append(log, LoggedSlot, nullptr, items, index); }

bool StateRepeatsLogStart(FlipCycleLog& log, HalfEdge** items, int64_t stackSize) {
  if (log.failed) return false;
  for (int64_t i = 0; i < log.size; ++i) log.entries[i].after = ReadImage(log.entries[i], items);
  // Back to the state at the log's start: a record logged more than once
  // ends with its earliest before-image.
  for (int64_t i = log.size; i-- > 0;) WriteImage(log.entries[i], log.entries[i].before, items);
  bool same = true;
  for (int64_t i = 0; i < log.size && same; ++i) {
    const FlipLogEntry& entry = log.entries[i];
    // Slots at or above the stack's size hold no edge of the state.
    if (entry.kind == LoggedSlot && entry.slot >= stackSize) continue;
    same = SameImage(ReadImage(entry, items), entry.after);
  }
  // Forward again; every entry of one record carries the same after-image.
  for (int64_t i = 0; i < log.size; ++i) WriteImage(log.entries[i], log.entries[i].after, items);
  return same;
}

void ReleaseFlipLog(FlipCycleLog& log) {
  if (log.entries != nullptr) log.hooks->release(log.hooks->userData, log.entries);
  log.entries = nullptr;
  log.size = 0;
  log.capacity = 0;
}

}  // namespace orvanel
