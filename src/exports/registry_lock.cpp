#include "exports/registry_lock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <string.h>

#include <atomic>
#endif

namespace orvanel {

#if defined(_WIN32)

namespace {
// SRWLOCK_INIT is all zeros: the lock exists as soon as the image is mapped.
SRWLOCK registryLock = SRWLOCK_INIT;
}  // namespace

const char* LockRegistry() {
  AcquireSRWLockExclusive(&registryLock);  // cannot fail
  return nullptr;
}

void UnlockRegistry() { ReleaseSRWLockExclusive(&registryLock); }

void InstallForkHandlers() {}

#else

namespace {

pthread_mutex_t registryMutex = PTHREAD_MUTEX_INITIALIZER;

// Before fork: hold the lock, so that no other thread is inside the
// registry when the address space is copied. After it, in the parent and in
// the child (where only the forking thread exists, the one that locked):
// release it.
void LockBeforeFork() { pthread_mutex_lock(&registryMutex); }
void UnlockAfterFork() { pthread_mutex_unlock(&registryMutex); }

// 0: not installed, 1: being installed by some thread, 2: installed. A second
// registration would lock the mutex twice before a fork and hang it.
std::atomic<int> forkHandlerState{0};

}  // namespace

const char* LockRegistry() {
  const int error = pthread_mutex_lock(&registryMutex);
  if (error == 0) return nullptr;
  // The C library's own description, in static storage (no allocation, no
  // locale lookup); never null for a code the lock can return.
  const char* text = strerrordesc_np(error);
  return text != nullptr ? text : "mutex failure";
}

void UnlockRegistry() { pthread_mutex_unlock(&registryMutex); }

void InstallForkHandlers() {
  if (forkHandlerState.load(std::memory_order_acquire) == 2) return;
  int expected = 0;
  if (!forkHandlerState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;
  // Registered against this library's image: unloading it unregisters them.
  const bool installed = pthread_atfork(LockBeforeFork, UnlockAfterFork, UnlockAfterFork) == 0;
  forkHandlerState.store(installed ? 2 : 0, std::memory_order_release);
}

#endif

}  // namespace orvanel
