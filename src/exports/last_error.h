// The failure message of the calling thread's most recent export call.
//
// Per thread only a pointer is kept, to text that lives elsewhere (static
// text, or text held in a tessellator), in thread-local storage that exists
// from the moment the library is loaded: the initial-exec model on ELF
// platforms (a slot in the static TLS block, set up when the thread is made),
// a slot of the loader's TLS table on Windows (taken at process attach).
// Reading or writing it never allocates and never fails.
#pragma once

namespace orvanel {

// Clears the message; every export calls this on entry.
void ClearLastError();

// Records `message`, which must stay valid until this thread's next call
// (null records "unknown failure").
void SetLastError(const char* message);

// The recorded message, or null when the last call did not fail.
const char* LastError();

// Windows loader only: take the TLS slot at process attach, give it back at
// unload. Without a slot (the table full) messages are not recorded and
// LastError() returns null.
void AttachLastErrorSlot();
void DetachLastErrorSlot();

}  // namespace orvanel
