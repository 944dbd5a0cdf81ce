// The registry's mutex: a platform lock in static storage, ready before the
// library's first instruction runs and never allocating (a POSIX mutex with
// its static initialiser; a slim reader/writer lock on Windows).
#pragma once

namespace orvanel {

// Takes the lock. Returns null on success, else the platform's text for the
// failure (static storage); the lock is then not held.
const char* LockRegistry();

void UnlockRegistry();

// Installs fork handlers that hold the lock across fork(), so that a child
// never inherits it locked by a thread that does not exist in the child.
// Safe to call often: once installed it does nothing, and a failed attempt
// (the platform out of memory) is tried again by the next call. No-op where
// there is no fork.
void InstallForkHandlers();

}  // namespace orvanel
