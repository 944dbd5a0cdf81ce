#include "exports/registry.h"

#include <new>

namespace orvanel {
namespace {

// Built at load in this order and never destroyed: tessellators outlive any
// static destructor that might still call in.
struct Registry {
  std::vector<Tesselator*> idleTesselators;  // stack: push and pop at the back
  std::map<int32_t, Tesselator*> handleMap;  // handles in use, ascending
  std::mutex registryMutex;                  // guards both, never held during engine work
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

// Constructed during static initialisation, so the registry exists before any
// export can be called from another thread.
[[maybe_unused]] const Registry& registryAtLoad = TheRegistry();

}  // namespace

int32_t ChooseHandle(const std::map<int32_t, Tesselator*>& inUse) {
  // Equivalent to restarting the walk each time k is met: keys are ascending,
  // so once k passes a key it cannot meet a smaller one.
  int32_t k = static_cast<int32_t>(inUse.size());
  for (auto it = inUse.lower_bound(k); it != inUse.end() && it->first == k; ++it) {
    ++k;
  }
  return k;
}

Tesselator* LookupTesselator(int32_t handle) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.registryMutex);
  auto it = r.handleMap.find(handle);
  if (it == r.handleMap.end()) {
    throw RegistryError{InvalidKeyMessage};
  }
  return it->second;
}

int32_t AcquireTesselator() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.registryMutex);
  Tesselator* tess = nullptr;
  if (r.idleTesselators.empty()) {
    tess = CreateTesselator();
    if (tess == nullptr) {
      throw RegistryError{BadAllocationMessage};
    }
    tess->flipToDelaunay = 1;
  } else {
    tess = r.idleTesselators.back();
    r.idleTesselators.pop_back();
  }
  const int32_t handle = ChooseHandle(r.handleMap);
  try {
    r.handleMap.emplace(handle, tess);
  } catch (const std::bad_alloc&) {
    // Keep every tessellator filed or idle. A recycled one fits back into the
    // slot it was popped from; a new one is lost only if the stack cannot grow.
    try {
      r.idleTesselators.push_back(tess);
    } catch (const std::bad_alloc&) {
    }
    throw RegistryError{BadAllocationMessage};
  }
  return handle;
}

void ReleaseTesselatorHandle(int32_t handle) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.registryMutex);
  auto it = r.handleMap.find(handle);
  if (it == r.handleMap.end()) {
    throw RegistryError{InvalidKeyMessage};
  }
  Tesselator* tess = it->second;
  try {
    r.idleTesselators.push_back(tess);
  } catch (const std::bad_alloc&) {
    throw RegistryError{BadAllocationMessage};  // still filed: the handle stays valid
  }
  r.handleMap.erase(it);
  // A recycled tessellator must not hand its contours or its sticky failure
  // to the next user; the last pass's arrays and counts stay readable.
  ResetForNewUser(tess);
}

}  // namespace orvanel
