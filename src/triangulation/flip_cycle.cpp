#include "triangulation/flip_cycle.h"

#include <cstring>

namespace orvanel {
namespace {

// Entries the log starts with: the records of a few dozen pops.
constexpr int64_t FlipLogStartCapacity = 256;
// Largest log, whose size must fit the hooks' 32-bit sizes.
constexpr int64_t FlipLogMaxCapacity = (int64_t{1} << 31) / static_cast<int64_t>(sizeof(FlipLogEntry));

}  // namespace

bool GrowFlipLog(FlipCycleLog& log) {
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

namespace {

[[gnu::always_inline]] inline FlipLogImage ReadImage(const FlipLogEntry& entry, HalfEdge** items) {
  if (entry.kind == LoggedEdge) return EdgeImage(static_cast<const HalfEdge*>(entry.record));
  FlipLogImage image{};
  switch (entry.kind) {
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

[[gnu::always_inline]] inline void WriteImage(const FlipLogEntry& entry, const FlipLogImage& image, HalfEdge** items) {
  if (entry.kind == LoggedEdge) {
    auto* h = static_cast<HalfEdge*>(entry.record);
    h->origin = image.origin;
    h->originNext = image.originNext;
    h->leftNext = image.leftNext;
    h->leftFace = image.leftFace;
    h->flipMark = image.flipMark;
    return;
  }
  switch (entry.kind) {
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

inline bool SameImage(const FlipLogImage& a, const FlipLogImage& b) {
  return a.origin == b.origin && a.originNext == b.originNext && a.leftNext == b.leftNext &&
         a.leftFace == b.leftFace && a.flipMark == b.flipMark;
}

}  // namespace

void StartFlipLog(FlipCycleLog& log) {
  log.size = 0;
  log.failed = false;
}

void LogSlot(FlipCycleLog& log, HalfEdge** items, int64_t index) {
  FlipLogEntry* entry = NextFlipLogEntry(log);
  if (entry == nullptr) return;
  entry->record = nullptr;
  entry->slot = static_cast<int32_t>(index);
  entry->kind = LoggedSlot;
  entry->before = FlipLogImage{nullptr, items[index], nullptr, nullptr, 0};
}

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
