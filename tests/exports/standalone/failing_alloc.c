/* An LD_PRELOAD shim that makes allocations fail on demand: it stands in for
 * malloc, calloc, realloc and the aligned allocators (operator new reaches
 * them too) and, once armed, fails the k-th allocation counted from the
 * arming, or the k-th and every one after it. Freeing is left to the C
 * library. The test programs reach the controls through dlsym, so they run
 * (and say what is missing) without the shim as well.
 *
 *   void failing_alloc_arm(long long k, int onward);  k >= 1 arms, 0 disarms
 *   long long failing_alloc_count(void);               allocations since arming
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static long long failAt;   /* 0: disarmed */
static int failOnward;
static long long counted;

void failing_alloc_arm(long long k, int onward) {
  __atomic_store_n(&failAt, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&counted, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&failOnward, onward, __ATOMIC_SEQ_CST);
  __atomic_store_n(&failAt, k, __ATOMIC_SEQ_CST);
}

long long failing_alloc_count(void) { return __atomic_load_n(&counted, __ATOMIC_SEQ_CST); }

/* True when this allocation is to fail. */
static int Refuse(void) {
  const long long k = __atomic_load_n(&failAt, __ATOMIC_RELAXED);
  if (k == 0) return 0;
  const long long n = __atomic_add_fetch(&counted, 1, __ATOMIC_RELAXED);
  if (n == k || (n > k && __atomic_load_n(&failOnward, __ATOMIC_RELAXED))) {
    errno = ENOMEM;
    return 1;
  }
  return 0;
}

void* malloc(size_t size) { return Refuse() ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return Refuse() ? NULL : __libc_calloc(count, size); }
void* realloc(void* block, size_t size) { return Refuse() ? NULL : __libc_realloc(block, size); }
void* memalign(size_t alignment, size_t size) { return Refuse() ? NULL : __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return Refuse() ? NULL : __libc_memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (Refuse()) return ENOMEM;
  void* block = __libc_memalign(alignment, size);
  if (block == NULL) return ENOMEM;
  *out = block;
  return 0;
}
