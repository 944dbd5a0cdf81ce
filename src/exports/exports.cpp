// The exported C functions. No C++ exception may cross this boundary: each
// export catches every failure, returns its neutral value and records the
// message for GetLastTesselatorError on the calling thread.
#include <exception>
#include <new>

#include "engine/tesselator.h"
#include "exports/last_error.h"
#include "exports/registry.h"
#include "mesh/contour_input.h"
#include "orvanel.h"

using namespace orvanel;

namespace {

template <typename Result, typename Body>
Result Guarded(Result neutral, Body body) noexcept {
  ClearLastError();
  try {
    return body();
  } catch (const RegistryError& error) {
    SetLastError(error.message);
  } catch (const std::bad_alloc&) {
    SetLastError(BadAllocationMessage);
  } catch (const std::exception& error) {
    SetLastError(error.what());
  } catch (...) {
    SetLastError("unknown failure");
  }
  return neutral;
}

// For the exports without a result.
struct Nothing {};

static_assert(ORVANEL_FILL_ODD == FillOdd && ORVANEL_FILL_NONZERO == FillNonzero &&
                  ORVANEL_FILL_POSITIVE == FillPositive && ORVANEL_FILL_NEGATIVE == FillNegative,
              "the header's fill rule constants are the engine's");

// SetFillRule given a value that is none of the ORVANEL_FILL_* constants.
constexpr const char* UnknownFillRuleMessage = "unknown fill rule";

}  // namespace

extern "C" {

ORVANEL_API TesselatorHandle GetTesselator(void) {
  return Guarded<TesselatorHandle>(-1, [] { return AcquireTesselator(); });
}

ORVANEL_API void ReleaseTesselator(TesselatorHandle handle) {
  Guarded(Nothing{}, [&] {
    ReleaseTesselatorHandle(handle);
    return Nothing{};
  });
}

ORVANEL_API void AddContour(TesselatorHandle handle, const float* points, int32_t count) {
  Guarded(Nothing{}, [&] {
    InsertContour(LookupTesselator(handle), points, count);
    return Nothing{};
  });
}

ORVANEL_API uint8_t Tesselate(TesselatorHandle handle) {
  return Guarded<uint8_t>(0, [&] { return static_cast<uint8_t>(TesselateContours(LookupTesselator(handle)) > 0); });
}

ORVANEL_API const float* GetVertices(TesselatorHandle handle) {
  return Guarded<const float*>(nullptr, [&] { return LookupTesselator(handle)->outputVertices; });
}

ORVANEL_API int32_t GetVertexCount(TesselatorHandle handle) {
  return Guarded<int32_t>(0, [&] { return LookupTesselator(handle)->outputVertexCount; });
}

ORVANEL_API const int32_t* GetElements(TesselatorHandle handle) {
  return Guarded<const int32_t*>(nullptr, [&] { return LookupTesselator(handle)->outputElements; });
}

ORVANEL_API int32_t GetElementCount(TesselatorHandle handle) {
  return Guarded<int32_t>(0, [&] { return LookupTesselator(handle)->outputElementCount; });
}

ORVANEL_API void SetFillRule(TesselatorHandle handle, int32_t rule) {
  Guarded(Nothing{}, [&] {
    Tesselator* tess = LookupTesselator(handle);
    if (rule == FillOdd || rule == FillNonzero || rule == FillPositive || rule == FillNegative) {
      tess->fillRule = rule;
    } else {
      SetLastError(UnknownFillRuleMessage);
    }
    return Nothing{};
  });
}

ORVANEL_API const char* GetLastTesselatorError(void) { return LastError(); }

}  // extern "C"
