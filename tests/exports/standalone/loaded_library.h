/* The library's functions reached through dlopen, for the test programs of
 * this folder that load it the way a plugin host does (no link to it), and
 * the controls of the failing-allocation shim (failing_alloc.c) when it is
 * preloaded. Header-only: each program includes it once. */
#ifndef ORVANEL_LOADED_LIBRARY_H
#define ORVANEL_LOADED_LIBRARY_H

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef int32_t Handle;

typedef struct {
  void* library;
  Handle (*GetTesselator)(void);
  void (*ReleaseTesselator)(Handle);
  void (*AddContour)(Handle, const float*, int32_t);
  uint8_t (*Tesselate)(Handle);
  const float* (*GetVertices)(Handle);
  int32_t (*GetVertexCount)(Handle);
  const int32_t* (*GetElements)(Handle);
  int32_t (*GetElementCount)(Handle);
  const char* (*GetLastTesselatorError)(void);
} Library;

/* Loads the library at `path`; 1 on success, else 0 with the loader's
 * message in `why` (when given). */
static inline int LoadLibraryAt(const char* path, Library* lib, const char** why) {
  lib->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib->library == NULL) {
    if (why) *why = dlerror();
    return 0;
  }
#define ORVANEL_FIND(name)                                   \
  *(void**)(&lib->name) = dlsym(lib->library, #name);        \
  if (lib->name == NULL) {                                   \
    if (why) *why = "a function is missing";                 \
    return 0;                                                \
  }
  ORVANEL_FIND(GetTesselator)
  ORVANEL_FIND(ReleaseTesselator)
  ORVANEL_FIND(AddContour)
  ORVANEL_FIND(Tesselate)
  ORVANEL_FIND(GetVertices)
  ORVANEL_FIND(GetVertexCount)
  ORVANEL_FIND(GetElements)
  ORVANEL_FIND(GetElementCount)
  ORVANEL_FIND(GetLastTesselatorError)
#undef ORVANEL_FIND
  return 1;
}

/* The shim's controls; null when it is not preloaded. */
typedef struct {
  void (*arm)(long long k, int onward);
  long long (*count)(void);
} Shim;

static inline int FindShim(Shim* shim) {
  *(void**)(&shim->arm) = dlsym(RTLD_DEFAULT, "failing_alloc_arm");
  *(void**)(&shim->count) = dlsym(RTLD_DEFAULT, "failing_alloc_count");
  if (shim->arm == NULL || shim->count == NULL) {
    fprintf(stderr, "the failing-allocation shim is not preloaded (LD_PRELOAD)\n");
    return 0;
  }
  return 1;
}

#endif
