// What the library does when it is loaded and unloaded.
//
// Load: nothing that can fail. The registry and its lock are static storage
// that exists before this code runs; the only work is installing the fork
// handlers (tried again on the next GetTesselator if the platform had no
// memory) and, on Windows, taking the TLS slot of the error message.
//
// Unload (dlclose of the last reference, FreeLibrary): every tessellator,
// handed out or idle, is destroyed with its mesh and output arrays, so that
// load/unload cycles leave nothing behind. Process exit is not an unload:
// there the memory goes back with the process, and threads that may still
// be running inside the library keep what they use.
#include "exports/loader.h"

#include "exports/last_error.h"
#include "exports/registry.h"
#include "exports/registry_lock.h"

#if defined(_WIN32)
#include <windows.h>

namespace orvanel {
// Windows tells process exit from FreeLibrary itself (DllMain's `reserved`).
void WatchForProcessExit() {}
}  // namespace orvanel

// Thread notifications are not turned off: DisableThreadLibraryCalls fails
// for an image with a TLS directory (the MinGW runtime has one), and there is
// nothing to do on them anyway.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    orvanel::AttachLastErrorSlot();
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // FreeLibrary; a non-null `reserved` means the process is ending.
    orvanel::DestroyRegistry();
    orvanel::DetachLastErrorSlot();
  }
  return TRUE;
}

#else

#include <atomic>

// The Itanium C++ ABI's registration of exit handlers (the C library's), and
// this image's handle for it (from the compiler's start files).
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* image);
extern "C" void* __dso_handle;

namespace orvanel {
namespace {

// Set when exit() runs the handlers registered with __cxa_atexit: they run
// before the ELF destructors (OnUnload below), while dlclose runs OnUnload
// first.
bool processIsExiting = false;
void MarkProcessExiting(void*) { processIsExiting = true; }
std::atomic<bool> exitWatchRegistered{false};

[[gnu::constructor]] void OnLoad() { InstallForkHandlers(); }

[[gnu::destructor]] void OnUnload() {
  if (!processIsExiting) DestroyRegistry();
}

}  // namespace

void WatchForProcessExit() {
  // Registered on first use, not at load: a library linked to the program is
  // initialised before the C library registers its own run of the ELF
  // destructors, and would be told too late. Should the registration fail
  // for want of memory, the next call tries again; until then an exit is
  // taken for an unload, which only frees memory the process is about to
  // give back.
  if (exitWatchRegistered.exchange(true)) return;
  // Against this image: dlclose runs the handler too, after OnUnload, and
  // drops it with the library (the flag it sets goes with the image).
  if (__cxa_atexit(MarkProcessExiting, nullptr, &__dso_handle) != 0) exitWatchRegistered.store(false);
}

}  // namespace orvanel

#endif
