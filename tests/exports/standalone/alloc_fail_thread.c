/* A thread whose calls meet exhausted memory: with the library loaded by
 * dlopen, a thread made beforehand calls every function while every
 * allocation of the process fails. Each call must return its neutral result
 * with its message, and the process must survive; once memory is back the
 * library works as before.
 *   alloc_fail_thread <path to liborvanel.so>    (with LD_PRELOAD=failing_alloc.so)
 * Prints a line per failed check; exits non-zero when any failed. */
#define _GNU_SOURCE
#include <pthread.h>
#include <string.h>

#include "loaded_library.h"

static Library lib;
static Shim shim;
static int failed = 0;

/* Handles prepared by the main thread: one with a contour pending, one that
 * has output from a pass, one with nothing. */
static Handle pending, done, empty;
static int32_t doneCount;

static pthread_barrier_t start;

static const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};

/* What the thread saw, checked by the main thread once memory is back
 * (printing could need memory). */
#define MaxChecks 16
static struct {
  const char* what;
  long got, expected;
  const char* message;
  const char* expectedMessage;
} seen[MaxChecks];
static int checks = 0;

static void Note(const char* what, long got, long expected, const char* expectedMessage) {
  seen[checks].what = what;
  seen[checks].got = got;
  seen[checks].expected = expected;
  seen[checks].message = lib.GetLastTesselatorError();
  seen[checks].expectedMessage = expectedMessage;
  ++checks;
}

static void* Thread(void* unused) {
  (void)unused;
  pthread_barrier_wait(&start); /* every allocation fails from here on */
  Note("GetTesselator with no idle tessellator", lib.GetTesselator(), -1, "bad allocation");
  Note("GetVertexCount of an unknown handle", lib.GetVertexCount(12345), 0, "invalid map<K, T> key");
  Note("GetElementCount of a finished pass", lib.GetElementCount(done), doneCount, NULL);
  Note("Tesselate of a pending contour", lib.Tesselate(pending), 0, "out of memory");
  lib.AddContour(empty, square, 4);
  Note("AddContour", 0, 0, "out of memory");
  Note("Tesselate after it", lib.Tesselate(empty), 0, "an earlier allocation failed; release the tessellator");
  lib.ReleaseTesselator(empty);
  Note("ReleaseTesselator", 0, 0, NULL);
  Note("GetTesselator of the tessellator just released", lib.GetTesselator() == empty, 1, NULL);
  return NULL;
}

static void Expect(int ok, const char* what) {
  if (!ok) {
    ++failed;
    printf("FAILED: %s\n", what);
  }
}

int main(int argc, char** argv) {
  const char* why = NULL;
  if (argc != 2) {
    fprintf(stderr, "usage: %s <liborvanel.so>\n", argv[0]);
    return 2;
  }
  if (!FindShim(&shim)) return 2;
  if (!LoadLibraryAt(argv[1], &lib, &why)) {
    printf("FAILED: cannot load %s: %s\n", argv[1], why);
    return 1;
  }
  pending = lib.GetTesselator();
  done = lib.GetTesselator();
  empty = lib.GetTesselator();
  lib.AddContour(pending, square, 4);
  lib.AddContour(done, square, 4);
  Expect(lib.Tesselate(done) == 1, "a first pass");
  doneCount = lib.GetElementCount(done);

  pthread_t thread;
  pthread_barrier_init(&start, NULL, 2);
  if (pthread_create(&thread, NULL, Thread, NULL) != 0) return 2;
  shim.arm(1, 1);
  pthread_barrier_wait(&start);
  pthread_join(thread, NULL);
  const long long refused = shim.count();
  shim.arm(0, 0);

  for (int i = 0; i < checks; ++i) {
    const char* m = seen[i].message;
    const char* e = seen[i].expectedMessage;
    const int messageOk = e == NULL ? m == NULL : (m != NULL && strcmp(m, e) == 0);
    if (seen[i].got != seen[i].expected || !messageOk) {
      ++failed;
      printf("FAILED: %s: got %ld \"%s\", expected %ld \"%s\"\n", seen[i].what, seen[i].got, m ? m : "(none)",
             seen[i].expected, e ? e : "(none)");
    }
  }
  /* Memory is back: the thread's work did not break anything. */
  lib.AddContour(pending, square, 4);
  Expect(lib.Tesselate(pending) == 1 && lib.GetElementCount(pending) == 2, "a pass once memory is back");
  lib.ReleaseTesselator(pending);
  lib.ReleaseTesselator(done);
  lib.ReleaseTesselator(empty);
  Expect(lib.GetLastTesselatorError() == NULL, "releasing the handles");
  printf("%d checks on a thread whose %lld allocations all failed, %d failed\n", checks, refused, failed);
  return failed == 0 ? 0 : 1;
}
