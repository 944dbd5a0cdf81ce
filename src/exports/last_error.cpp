#include "exports/last_error.h"

#include <cstring>

namespace orvanel {
namespace {

// Plain thread-local storage (no destructor), so it works in every loader.
// 256 bytes hold every message the library produces and typical platform texts.
constexpr unsigned MessageCapacity = 256;
thread_local char messageText[MessageCapacity];
thread_local bool hasMessage = false;

}  // namespace

void ClearLastError() { hasMessage = false; }

void SetLastError(const char* message) {
  if (message == nullptr) {
    message = "unknown failure";
  }
  std::strncpy(messageText, message, MessageCapacity - 1);
  messageText[MessageCapacity - 1] = '\0';
  hasMessage = true;
}

const char* LastError() { return hasMessage ? messageText : nullptr; }

}  // namespace orvanel
