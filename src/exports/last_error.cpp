#include "exports/last_error.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace orvanel {

namespace {
const char* const UnknownFailure = "unknown failure";
}  // namespace

#if defined(_WIN32)

// MinGW's thread_local is emulated and allocates at a thread's first touch;
// a slot of the loader's own table does not. Slots below 64 live in the
// thread's own block; a higher one may make TlsSetValue fail, which loses
// the message and nothing else.
namespace {
DWORD messageSlot = TLS_OUT_OF_INDEXES;
}  // namespace

void AttachLastErrorSlot() { messageSlot = TlsAlloc(); }

void DetachLastErrorSlot() {
  if (messageSlot != TLS_OUT_OF_INDEXES) TlsFree(messageSlot);
  messageSlot = TLS_OUT_OF_INDEXES;
}

void ClearLastError() {
  if (messageSlot != TLS_OUT_OF_INDEXES) TlsSetValue(messageSlot, nullptr);
}

void SetLastError(const char* message) {
  if (messageSlot != TLS_OUT_OF_INDEXES) {
    TlsSetValue(messageSlot, const_cast<char*>(message != nullptr ? message : UnknownFailure));
  }
}

const char* LastError() {
  if (messageSlot == TLS_OUT_OF_INDEXES) return nullptr;
  const DWORD saved = GetLastError();  // TlsGetValue sets it; leave the host's value alone
  const char* message = static_cast<const char*>(TlsGetValue(messageSlot));
  ::SetLastError(saved);
  return message;
}

#else

namespace {
// Initial-exec: the slot is part of every thread's static TLS block, which
// the C library sets up when it makes the thread. The default model for a
// shared library (global-dynamic) would allocate the block with malloc at
// the thread's first touch, and abort the process when that fails.
[[gnu::tls_model("initial-exec")]] constinit thread_local const char* message = nullptr;
}  // namespace

void AttachLastErrorSlot() {}
void DetachLastErrorSlot() {}

void ClearLastError() { message = nullptr; }

void SetLastError(const char* text) { message = text != nullptr ? text : UnknownFailure; }

const char* LastError() { return message; }

#endif

}  // namespace orvanel
