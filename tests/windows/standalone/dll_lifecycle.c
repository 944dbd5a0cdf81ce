/*
 * dll_lifecycle: what Orvanel.dll's loader entry achieves, checked under
 * Wine (Windows only).
 *
 *   dll_lifecycle ORVANEL.DLL TRIVIAL.DLL [CYCLES [unload-only]]
 *
 * 1. A thread whose allocations all fail: the DLL's imports of malloc,
 *    calloc and realloc are redirected to versions that can be told to
 *    refuse; a thread made beforehand then calls every function while they
 *    refuse. Each call must return its neutral result with its message, and
 *    the process must survive (the error state must not allocate).
 * 2. Unloading gives everything back: CYCLES (default 100) rounds of
 *    LoadLibrary, use (4 handles tessellating a 500-point polygon, two left
 *    handed out), FreeLibrary. The heap in use must grow by no more than for
 *    the same number of cycles of TRIVIAL.DLL (a C++ DLL linked the same way)
 *    plus 64 KB, and the TLS slot taken at load must be given back.
 * Prints the figures and one line per failed check; exit status 1 when a
 * check fails, 2 on bad usage.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int32_t Handle;
static struct {
  Handle (*GetTesselator)(void);
  void (*ReleaseTesselator)(Handle);
  void (*AddContour)(Handle, const float*, int32_t);
  uint8_t (*Tesselate)(Handle);
  int32_t (*GetVertexCount)(Handle);
  int32_t (*GetElementCount)(Handle);
  const char* (*GetLastTesselatorError)(void);
} api;

static int failures = 0;
static void Fail(const char* what, const char* detail) {
  ++failures;
  printf("FAILED: %s: %s\n", what, detail);
}

/* Copies an export's address into a function pointer of the right type. */
#define FIND(module, field, name)                   \
  do {                                              \
    FARPROC address_ = GetProcAddress(module, name); \
    memcpy(&(field), &address_, sizeof address_);   \
  } while (0)

static HMODULE Load(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (module == NULL) return NULL;
  FIND(module, api.GetTesselator, "GetTesselator");
  FIND(module, api.ReleaseTesselator, "ReleaseTesselator");
  FIND(module, api.AddContour, "AddContour");
  FIND(module, api.Tesselate, "Tesselate");
  FIND(module, api.GetVertexCount, "GetVertexCount");
  FIND(module, api.GetElementCount, "GetElementCount");
  FIND(module, api.GetLastTesselatorError, "GetLastTesselatorError");
  if (!api.GetTesselator || !api.ReleaseTesselator || !api.AddContour || !api.Tesselate || !api.GetVertexCount ||
      !api.GetElementCount || !api.GetLastTesselatorError) {
    FreeLibrary(module);
    return NULL;
  }
  return module;
}

/* ---- allocations that refuse --------------------------------------------- */

static volatile LONG refuse = 0;
static LONG refused = 0;
static void* (*realMalloc)(size_t);
static void* (*realCalloc)(size_t, size_t);
static void* (*realRealloc)(void*, size_t);
static void* RefusingMalloc(size_t n) {
  if (refuse) { InterlockedIncrement(&refused); return NULL; }
  return realMalloc(n);
}
static void* RefusingCalloc(size_t n, size_t size) {
  if (refuse) { InterlockedIncrement(&refused); return NULL; }
  return realCalloc(n, size);
}
static void* RefusingRealloc(void* block, size_t n) {
  if (refuse) { InterlockedIncrement(&refused); return NULL; }
  return realRealloc(block, n);
}

/* Points the module's import of `function` from the C runtime at
 * `replacement`; returns the original, or NULL when it imports none. */
static void* Redirect(HMODULE module, const char* function, void* replacement) {
  BYTE* base = (BYTE*)module;
  IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
  IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name != 0; ++d) {
    const char* dll = (const char*)(base + d->Name);
    if (_stricmp(dll, "msvcrt.dll") != 0 && _strnicmp(dll, "api-ms-win-crt-", 15) != 0 &&
        _stricmp(dll, "ucrtbase.dll") != 0) {
      continue;
    }
    IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + d->OriginalFirstThunk);
    IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      IMAGE_IMPORT_BY_NAME* byName = (IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
      if (strcmp((const char*)byName->Name, function) != 0) continue;
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      void* original = (void*)slots->u1.Function;
      slots->u1.Function = (ULONG_PTR)replacement;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return original;
    }
  }
  return NULL;
}

/* ---- 1: a thread under exhausted memory -------------------------------- */

static const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
static Handle pending, empty;
static HANDLE go;
#define MaxNotes 8
static struct {
  const char* what;
  long got, expected;
  const char* message;
  const char* expectedMessage;
} notes[MaxNotes];
static int noteCount = 0;

static void Note(const char* what, long got, long expected, const char* expectedMessage) {
  notes[noteCount].what = what;
  notes[noteCount].got = got;
  notes[noteCount].expected = expected;
  notes[noteCount].message = api.GetLastTesselatorError();
  notes[noteCount].expectedMessage = expectedMessage;
  ++noteCount;
}

static DWORD WINAPI StarvedThread(LPVOID unused) {
  (void)unused;
  WaitForSingleObject(go, INFINITE);
  Note("GetTesselator with no idle tessellator", api.GetTesselator(), -1, "bad allocation");
  Note("GetVertexCount of an unknown handle", api.GetVertexCount(12345), 0, "invalid map<K, T> key");
  Note("Tesselate of a pending contour", api.Tesselate(pending), 0, "out of memory");
  api.AddContour(empty, square, 4);
  Note("AddContour", 0, 0, "out of memory");
  Note("Tesselate after it", api.Tesselate(empty), 0, "an earlier allocation failed; release the tessellator");
  api.ReleaseTesselator(empty);
  Note("ReleaseTesselator", 0, 0, NULL);
  return 0;
}

static void StarvedThreadCheck(const char* path) {
  HMODULE module = Load(path);
  if (module == NULL) {
    char detail[200];
    snprintf(detail, sizeof detail, "%s: error %lu", path, (unsigned long)GetLastError());
    Fail("load", detail);
    return;
  }
  realMalloc = (void* (*)(size_t))Redirect(module, "malloc", (void*)RefusingMalloc);
  realCalloc = (void* (*)(size_t, size_t))Redirect(module, "calloc", (void*)RefusingCalloc);
  realRealloc = (void* (*)(void*, size_t))Redirect(module, "realloc", (void*)RefusingRealloc);
  if (realMalloc == NULL || realCalloc == NULL || realRealloc == NULL) {
    Fail("starved thread", "the DLL imports no malloc, calloc or realloc to redirect");
    return;
  }
  pending = api.GetTesselator();
  empty = api.GetTesselator();
  api.AddContour(pending, square, 4);
  go = CreateEventA(NULL, TRUE, FALSE, NULL);
  HANDLE thread = CreateThread(NULL, 0, StarvedThread, NULL, 0, NULL);
  refuse = 1;
  SetEvent(go);
  const DWORD waited = WaitForSingleObject(thread, 60000);
  refuse = 0;
  if (waited != WAIT_OBJECT_0) {
    Fail("starved thread", "did not finish");
    return;
  }
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  for (int i = 0; i < noteCount; ++i) {
    const char* m = notes[i].message;
    const char* e = notes[i].expectedMessage;
    const int messageOk = e == NULL ? m == NULL : (m != NULL && strcmp(m, e) == 0);
    if (notes[i].got != notes[i].expected || !messageOk) {
      char detail[300];
      snprintf(detail, sizeof detail, "got %ld \"%s\", expected %ld \"%s\"", notes[i].got, m ? m : "(none)",
               notes[i].expected, e ? e : "(none)");
      Fail(notes[i].what, detail);
    }
  }
  api.AddContour(pending, square, 4);
  if (api.Tesselate(pending) != 1 || api.GetElementCount(pending) != 2) Fail("starved thread", "a pass once memory is back");
  printf("starved thread: %d calls with %ld allocations refused, the process survived\n", noteCount, (long)refused);
  api.ReleaseTesselator(pending);
  api.ReleaseTesselator(empty);
  FreeLibrary(module);
}

/* ---- 2: load/unload cycles --------------------------------------------- */

/* Bytes in busy blocks of every heap of the process. */
static long long HeapInUse(void) {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  long long total = 0;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = NULL;
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}

enum { Points = 500 };
static float star[2 * Points];

static int OrvanelCycle(const char* path) {
  HMODULE module = Load(path);
  if (module == NULL) return 0;
  Handle h[4];
  for (int i = 0; i < 4; ++i) {
    h[i] = api.GetTesselator();
    api.AddContour(h[i], star, Points);
    if (api.Tesselate(h[i]) != 1) return 0;
  }
  api.AddContour(h[3], star, Points);
  api.ReleaseTesselator(h[0]);
  api.ReleaseTesselator(h[1]);
  FreeLibrary(module);
  return 1;
}

static int TrivialCycle(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (module == NULL) return 0;
  int (*work)(int) = NULL;
  FIND(module, work, "TrivialWork");
  const int ok = work != NULL && work(1000) == 2000;
  FreeLibrary(module);
  return ok;
}

/* Heap growth over `cycles` cycles, after one cycle to warm up. */
static long long Growth(int (*cycle)(const char*), const char* path, int cycles, const char* name) {
  if (!cycle(path)) {
    Fail(name, "a load/use/unload cycle failed");
    return 0;
  }
  const long long start = HeapInUse();
  for (int c = 0; c < cycles; ++c) {
    if (!cycle(path)) {
      Fail(name, "a load/use/unload cycle failed");
      return 0;
    }
  }
  return HeapInUse() - start;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s ORVANEL.DLL TRIVIAL.DLL [CYCLES]\n", argv[0]);
    return 2;
  }
  const int cycles = argc > 3 ? atoi(argv[3]) : 100;
  for (int i = 0; i < Points; ++i) {
    const double r = i % 2 ? 40.0 : 100.0, a = 6.283185307179586 * i / Points;
    star[2 * i] = (float)(r * cos(a));
    star[2 * i + 1] = (float)(r * sin(a));
  }
  if (argc <= 4 || strcmp(argv[4], "unload-only") != 0) StarvedThreadCheck(argv[1]);

  const DWORD slotBefore = TlsAlloc();
  TlsFree(slotBefore);
  const long long trivial = Growth(TrivialCycle, argv[2], cycles, "trivial DLL");
  const long long orvanel = Growth(OrvanelCycle, argv[1], cycles, "Orvanel.dll");
  const DWORD slotAfter = TlsAlloc();
  TlsFree(slotAfter);
  printf("heap growth over %d load/use/unload cycles: Orvanel.dll %lld bytes (%lld per cycle), "
         "trivial C++ DLL %lld bytes (%lld per cycle)\n",
         cycles, orvanel, orvanel / cycles, trivial, trivial / cycles);
  if (orvanel > trivial + 64 * 1024) Fail("unload", "Orvanel.dll leaves more behind than a trivial C++ DLL");
  if (slotAfter != slotBefore) Fail("unload", "TLS slots taken at load are not given back");
  printf("%s\n", failures == 0 ? "lifecycle checks passed" : "lifecycle checks failed");
  return failures == 0 ? 0 : 1;
}
