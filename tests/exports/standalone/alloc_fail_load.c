/* Loading the library when memory runs out: for every k, a child process
 * loads it with the k-th allocation of the load failing (and, in a second
 * round, the k-th and every later one), until a load runs through without
 * reaching the k-th allocation. Each child must either get a clean refusal
 * from dlopen or a library that works once memory is back; none may die.
 *   alloc_fail_load <path to liborvanel.so>    (with LD_PRELOAD=failing_alloc.so)
 * Prints a line per child that died or misbehaved and a summary; exits
 * non-zero when any did. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "loaded_library.h"

/* Exit codes of a child. */
enum { Worked = 0, Refused = 3, Broken = 4 };

static int Child(const char* path, long long k, int onward, int report) {
  Shim shim;
  Library lib;
  const char* why = NULL;
  if (!FindShim(&shim)) return Broken;
  alarm(30); /* a hang counts as a death */
  shim.arm(k, onward);
  const int loaded = LoadLibraryAt(path, &lib, &why);
  const long long seen = shim.count();
  shim.arm(0, 0);
  if (write(report, &seen, sizeof seen) != sizeof seen) return Broken;
  if (!loaded) return Refused;
  /* Memory is back: the library must work as if nothing had happened. */
  const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const Handle h = lib.GetTesselator();
  if (h < 0) return Broken;
  lib.AddContour(h, square, 4);
  if (lib.Tesselate(h) != 1 || lib.GetElementCount(h) != 2 || lib.GetLastTesselatorError() != NULL) return Broken;
  lib.ReleaseTesselator(h);
  return Worked;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <liborvanel.so>\n", argv[0]);
    return 2;
  }
  Shim shim;
  if (!FindShim(&shim)) return 2;
  int problems = 0;
  for (int onward = 0; onward <= 1; ++onward) {
    long long k = 1;
    int refused = 0;
    for (;; ++k) {
      int pipeEnds[2];
      if (pipe(pipeEnds) != 0) return 2;
      fflush(stdout);
      const pid_t pid = fork();
      if (pid < 0) return 2;
      if (pid == 0) {
        close(pipeEnds[0]);
        _exit(Child(argv[1], k, onward, pipeEnds[1]));
      }
      close(pipeEnds[1]);
      long long seen = -1;
      const ssize_t got = read(pipeEnds[0], &seen, sizeof seen);
      close(pipeEnds[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      if (WIFSIGNALED(status)) {
        printf("FAILED: allocation %lld%s failing: the child died of signal %d (%s)\n", k, onward ? " and later" : "",
               WTERMSIG(status), strsignal(WTERMSIG(status)));
        ++problems;
      } else if (WEXITSTATUS(status) == Refused) {
        ++refused;
      } else if (WEXITSTATUS(status) != Worked) {
        printf("FAILED: allocation %lld%s failing: the child exited with %d\n", k, onward ? " and later" : "",
               WEXITSTATUS(status));
        ++problems;
      }
      if (got == sizeof seen && seen < k) break; /* the load never reached allocation k */
      if (got != sizeof seen && k > 100000) break;
      if (problems > 20) break;
    }
    printf("%s: %lld loads, %d refused cleanly by dlopen, the last one met no failure\n",
           onward ? "k-th and later allocations failing" : "k-th allocation failing", k, refused);
  }
  printf("%s\n", problems == 0 ? "no child died" : "some children died");
  return problems == 0 ? 0 : 1;
}
