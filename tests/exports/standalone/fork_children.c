/* fork() while other threads are inside the library: 4 threads acquire,
 * tessellate and release without pause while the main thread forks 100
 * times. Every child must tessellate through the library and exit; one
 * that has not exited after 20 seconds counts as hung (it inherited a lock
 * held by a thread that does not exist in it).
 *   fork_children <path to liborvanel.so> [forks]
 * Prints a line per child that failed or hung; exits non-zero when any did. */
#define _GNU_SOURCE
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "loaded_library.h"

static Library lib;
static volatile int stop = 0;
static const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};

static void* Worker(void* unused) {
  (void)unused;
  while (!__atomic_load_n(&stop, __ATOMIC_RELAXED)) {
    const Handle h = lib.GetTesselator();
    lib.AddContour(h, square, 4);
    lib.Tesselate(h);
    lib.ReleaseTesselator(h);
  }
  return NULL;
}

/* In the child: one full use of the library. */
static int ChildWork(void) {
  const Handle h = lib.GetTesselator();
  if (h < 0) return 3;
  lib.AddContour(h, square, 4);
  if (lib.Tesselate(h) != 1 || lib.GetElementCount(h) != 2) return 4;
  lib.ReleaseTesselator(h);
  return lib.GetLastTesselatorError() == NULL ? 0 : 5;
}

int main(int argc, char** argv) {
  const char* why = NULL;
  if (argc < 2) {
    fprintf(stderr, "usage: %s <liborvanel.so> [forks]\n", argv[0]);
    return 2;
  }
  const int forks = argc > 2 ? atoi(argv[2]) : 100;
  if (!LoadLibraryAt(argv[1], &lib, &why)) {
    printf("FAILED: cannot load %s: %s\n", argv[1], why);
    return 1;
  }
  enum { Threads = 4 };
  pthread_t threads[Threads];
  for (int i = 0; i < Threads; ++i) pthread_create(&threads[i], NULL, Worker, NULL);

  int hung = 0, failed = 0;
  for (int i = 0; i < forks; ++i) {
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(20);
      _exit(ChildWork());
    }
    if (pid < 0) {
      printf("FAILED: fork\n");
      ++failed;
      continue;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
      ++hung;
      printf("FAILED: child %d hung\n", i);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
      printf("FAILED: child %d: %s %d\n", i, WIFEXITED(status) ? "exit" : "signal",
             WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    }
  }
  __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
  for (int i = 0; i < Threads; ++i) pthread_join(threads[i], NULL);
  printf("%d forks with %d threads at work: %d children hung, %d failed\n", forks, Threads, hung, failed);
  return hung == 0 && failed == 0 ? 0 : 1;
}
