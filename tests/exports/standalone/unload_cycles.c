/* Unloading gives everything back: 300 cycles of dlopen, use (4 handles,
 * each tessellating a polygon of 500 points; two released, two still handed
 * out), dlclose. The library must really be unloaded each time, and the
 * heap in use at the end must be within 64 KB of what it was before the
 * first load.
 * Process exit is not an unload: 40 children each exit while 4 threads are
 * still tessellating; every child must exit with its own status, none may
 * die under threads whose tessellators were freed.
 *   unload_cycles <path to liborvanel.so> [cycles]
 * Prints the heap figures; exits non-zero when a check fails. */
#define _GNU_SOURCE
#include <malloc.h>
#include <math.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "loaded_library.h"

/* Bytes handed out by malloc and not yet freed, all arenas and mmap'ed
 * blocks included. */
static long long HeapInUse(void) {
  const struct mallinfo2 m = mallinfo2();
  return (long long)m.uordblks + (long long)m.hblkhd;
}

enum { Points = 500 };
/* Children that exit with threads at work: freeing at exit crashes a few
 * percent of them. */
enum { Children = 40 };
/* Allowance for the loader's own bookkeeping that outlives an unload (its
 * tables of TLS modules), far below what one cycle's tessellators hold. */
static const long long Allowance = 64 * 1024;

static Library busy;
static float star[2 * Points];

static void* Tessellating(void* unused) {
  (void)unused;
  const Handle h = busy.GetTesselator();
  for (;;) {
    busy.AddContour(h, star, Points);
    busy.Tesselate(h);
  }
  return NULL;
}

/* In a child: exit while threads are in the middle of passes. */
static int ExitWhileBusy(const char* path) {
  const char* why = NULL;
  if (!LoadLibraryAt(path, &busy, &why)) return 3;
  for (int i = 0; i < 4; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, Tessellating, NULL) != 0) return 4;
  }
  const struct timespec pause = {0, 20 * 1000 * 1000};
  nanosleep(&pause, NULL);
  exit(7);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <liborvanel.so> [cycles]\n", argv[0]);
    return 2;
  }
  const int cycles = argc > 2 ? atoi(argv[2]) : 300;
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

  int died = 0;
  for (int i = 0; i < Children; ++i) {
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(ExitWhileBusy(argv[1]));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 7) {
      ++died;
      printf("FAILED: a child exiting with threads at work: %s %d\n", WIFEXITED(status) ? "exit" : "signal",
             WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    }
  }
  printf("%d children exited while 4 threads tessellated: %d did not exit cleanly\n", Children, died);
  return died == 0 ? 0 : 1;
}
