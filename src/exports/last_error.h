// The failure message of the calling thread's most recent export call.
#pragma once

namespace orvanel {

// Clears the message; every export calls this on entry.
void ClearLastError();

// Records a message (copied into thread-local storage, truncated if long).
void SetLastError(const char* message);

// The recorded message, or null when the last call did not fail.
const char* LastError();

}  // namespace orvanel
