// The exported C functions. Nothing below throws, and no failure leaves by a
// crash: each export returns its neutral value on failure and records the
// message for GetLastTesselatorError on the calling thread. The registry
// reports its failures as messages; the engine leaves a pass by longjmp.
#include <cstdio>

#include "engine/tesselator.h"
#include "exports/last_error.h"
#include "exports/registry.h"
#include "mesh/contour_input.h"
#include "orvanel.h"

using namespace orvanel;

namespace {

// Why a Tesselate returned 0 (the registry's own messages aside).
const char* const NoContourMessage = "no contour was added";
const char* const BadCoordinateMessage = "coordinate not finite or beyond 2^60 in magnitude";
const char* const OutOfMemoryMessage = "out of memory";
const char* const EarlierFailureMessage = "an earlier allocation failed; release the tessellator";

// The export's handle resolved, or null with the message recorded.
Tesselator* Resolve(TesselatorHandle handle) {
  const char* failure = nullptr;
  Tesselator* tess = LookupTesselator(handle, &failure);
  if (tess == nullptr) SetLastError(failure);
  return tess;
}

// The message for a pass that returned 0, from the state before it
// (`pending`: a mesh existed, `failedBefore`: the sticky flag was set) and
// after it.
const char* PassFailure(Tesselator* tess, bool pending, bool failedBefore) {
  if (failedBefore) return EarlierFailureMessage;
  if (!pending) return NoContourMessage;
  if (tess->badContour >= 0) {
    std::snprintf(tess->failureText, sizeof tess->failureText, "%s: contour %d, point %d", BadCoordinateMessage,
                  static_cast<int>(tess->badContour), static_cast<int>(tess->badPoint));
    return tess->failureText;
  }
  return OutOfMemoryMessage;  // in the sweep or the triangulation, or for the output arrays
}

static_assert(ORVANEL_FILL_ODD == FillOdd && ORVANEL_FILL_NONZERO == FillNonzero &&
                  ORVANEL_FILL_POSITIVE == FillPositive && ORVANEL_FILL_NEGATIVE == FillNegative,
              "the header's fill rule constants are the engine's");

// SetFillRule given a value that is none of the ORVANEL_FILL_* constants.
constexpr const char* UnknownFillRuleMessage = "unknown fill rule";

}  // namespace

extern "C" {

ORVANEL_API TesselatorHandle GetTesselator(void) {
  ClearLastError();
  const char* failure = nullptr;
  const TesselatorHandle handle = AcquireTesselator(&failure);
  if (handle < 0) SetLastError(failure);
  return handle;
}

ORVANEL_API void ReleaseTesselator(TesselatorHandle handle) {
  ClearLastError();
  if (const char* failure = ReleaseTesselatorHandle(handle)) SetLastError(failure);
}

ORVANEL_API void AddContour(TesselatorHandle handle, const float* points, int32_t count) {
  ClearLastError();
  Tesselator* tess = Resolve(handle);
  if (tess == nullptr) return;
  const bool failedBefore = tess->allocationFailed != 0;
  InsertContour(tess, points, count);
  if (!failedBefore && tess->allocationFailed != 0) SetLastError(OutOfMemoryMessage);
}

ORVANEL_API uint8_t Tesselate(TesselatorHandle handle) {
  ClearLastError();
  Tesselator* tess = Resolve(handle);
  if (tess == nullptr) return 0;
  const bool pending = tess->mesh != nullptr;
  const bool failedBefore = tess->allocationFailed != 0;
  if (TesselateContours(tess) > 0) return 1;
  SetLastError(PassFailure(tess, pending, failedBefore));
  return 0;
}

ORVANEL_API const float* GetVertices(TesselatorHandle handle) {
  ClearLastError();
  Tesselator* tess = Resolve(handle);
  return tess != nullptr ? tess->outputVertices : nullptr;
}

ORVANEL_API int32_t GetVertexCount(TesselatorHandle handle) {
  ClearLastError();
  Tesselator* tess = Resolve(handle);
  return tess != nullptr ? tess->outputVertexCount : 0;
}

ORVANEL_API const int32_t* GetElements(TesselatorHandle handle) {
  ClearLastError();
  Tesselator* tess = Resolve(handle);
  return tess != nullptr ? tess->outputElements : nullptr;
}

ORVANEL_API int32_t GetElementCount(TesselatorHandle handle) {
  ClearLastError();
  Tesselator* tess = Resolve(handle);
  return tess != nullptr ? tess->outputElementCount : 0;
}

ORVANEL_API void SetFillRule(TesselatorHandle handle, int32_t rule) {
  ClearLastError();
  Tesselator* tess = Resolve(handle);
  if (tess == nullptr) return;
  if (rule == FillOdd || rule == FillNonzero || rule == FillPositive || rule == FillNegative) {
    tess->fillRule = rule;
  } else {
    SetLastError(UnknownFillRuleMessage);
  }
}

ORVANEL_API const char* GetLastTesselatorError(void) { return LastError(); }

}  // extern "C"
