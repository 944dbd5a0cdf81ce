/* Unloading gives everything back: 300 cycles of dlopen, use (4 handles,
 * each tessellating a polygon of 500 points; two released, two still handed
 * out), dlclose. The library must really be unloaded each time, and the
 * heap in use at the end must be within 64 KB of what it was before the
 * first load.
 *   unload_cycles <path to liborvanel.so> [cycles]
 * Prints the heap figures; exits non-zero when a check fails. */
#define _GNU_SOURCE
#include <malloc.h>
#include <math.h>
#include <stdlib.h>

#include "loaded_library.h"

/* Bytes handed out by malloc and not yet freed, all arenas and mmap'ed
 * blocks included. */
static long long HeapInUse(void) {
  const struct mallinfo2 m = mallinfo2();
  return (long long)m.uordblks + (long long)m.hblkhd;
}

enum { Points = 500 };
/* Allowance for the loader's own bookkeeping that outlives an unload (its
 * tables of TLS modules), far below what one cycle's tessellators hold. */
static const long long Allowance = 64 * 1024;

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <liborvanel.so> [cycles]\n", argv[0]);
    return 2;
  }
  const int cycles = argc > 2 ? atoi(argv[2]) : 300;
  static float star[2 * Points];
  for (int i = 0; i < Points; ++i) {
    const double r = i % 2 ? 40.0 : 100.0, a = 6.283185307179586 * i / Points;
    star[2 * i] = (float)(r * cos(a));
    star[2 * i + 1] = (float)(r * sin(a));
  }
  const long long start = HeapInUse();
  long long afterFirst = 0, most = start;
  for (int c = 0; c < cycles; ++c) {
    Library lib;
    const char* why = NULL;
    if (!LoadLibraryAt(argv[1], &lib, &why)) {
      printf("FAILED: cycle %d: cannot load: %s\n", c, why);
      return 1;
    }
    Handle h[4];
    for (int i = 0; i < 4; ++i) {
      h[i] = lib.GetTesselator();
      lib.AddContour(h[i], star, Points);
      if (lib.Tesselate(h[i]) != 1) {
        printf("FAILED: cycle %d: Tesselate\n", c);
        return 1;
      }
    }
    lib.AddContour(h[3], star, Points); /* left pending */
    lib.ReleaseTesselator(h[0]);
    lib.ReleaseTesselator(h[1]);
    const long long loaded = HeapInUse();
    if (loaded > most) most = loaded;
    dlclose(lib.library);
    if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != NULL) {
      printf("FAILED: cycle %d: the library is still loaded after dlclose\n", c);
      return 1;
    }
    if (c == 0) afterFirst = HeapInUse();
  }
  const long long end = HeapInUse();
  printf("heap in use: %lld bytes before the first load, %lld after the first cycle, %lld after %d cycles "
         "(growth %lld); at most %lld while loaded\n",
         start, afterFirst, end, cycles, end - start, most);
  if (end - start > Allowance) {
    printf("FAILED: the heap grew by %lld bytes, more than %lld\n", end - start, Allowance);
    return 1;
  }
  return 0;
}
