// The process-wide registry: maps handles to tessellators and recycles them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "engine/tesselator.h"

namespace orvanel {

// A registry failure on its way to the export boundary; `message` is static text.
struct RegistryError {
  const char* message;
};

// Thrown for a handle that is not in use.
inline constexpr const char* InvalidKeyMessage = "invalid map<K, T> key";
// Thrown when the registry or a new tessellator cannot get memory.
inline constexpr const char* BadAllocationMessage = "bad allocation";

// The smallest integer >= the number of handles in use that is not in use.
int32_t ChooseHandle(const std::map<int32_t, Tesselator*>& inUse);

// Resolves a handle under the registry mutex; throws RegistryError.
Tesselator* LookupTesselator(int32_t handle);

// Files the most recently released tessellator (or a new one) under a new
// handle. Throws RegistryError, or std::system_error when the mutex fails.
int32_t AcquireTesselator();

// Moves a tessellator from its handle to the idle stack, dropping its pending
// contours and its sticky failure. Throws RegistryError.
void ReleaseTesselatorHandle(int32_t handle);

}  // namespace orvanel
