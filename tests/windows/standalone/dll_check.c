/*
 * dll_check: loads the Orvanel library at run time (LoadLibrary on Windows,
 * dlopen elsewhere), the way a host program does, and writes one line per
 * check and per case, with the exact bit patterns of every output float and
 * every index, so that the outputs of two platforms can be compared byte for
 * byte.
 *
 *   dll_check LIBRARY CASES.txt OUT.txt
 *
 * CASES.txt is written by cases.py; every case runs under the default (odd)
 * fill rule, then under each of the others. The process must be fresh: the
 * registry checks at the start expect no handle to have been handed out yet.
 * Exit status: 0 when every check holds, 1 when one fails, 2 on bad input.
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#endif

typedef int32_t (*GetTesselatorFn)(void);
typedef void (*ReleaseTesselatorFn)(int32_t);
typedef void (*AddContourFn)(int32_t, const float*, int32_t);
typedef uint8_t (*TesselateFn)(int32_t);
typedef const float* (*GetVerticesFn)(int32_t);
typedef int32_t (*GetCountFn)(int32_t);
typedef const int32_t* (*GetElementsFn)(int32_t);
typedef const char* (*GetLastErrorFn)(void);
typedef void (*SetFillRuleFn)(int32_t, int32_t);

static struct {
  GetTesselatorFn GetTesselator;
  ReleaseTesselatorFn ReleaseTesselator;
  AddContourFn AddContour;
  TesselateFn Tesselate;
  GetVerticesFn GetVertices;
  GetCountFn GetVertexCount;
  GetElementsFn GetElements;
  GetCountFn GetElementCount;
  GetLastErrorFn GetLastTesselatorError;
  SetFillRuleFn SetFillRule;
} api;

static const char* const InvalidKey = "invalid map<K, T> key";
static const char* const UnknownFillRule = "unknown fill rule";

/* The header's ORVANEL_FILL_* values (the checker does not include it). */
enum { FillOdd = 0, FillNonzero = 1, FillPositive = 2, FillNegative = 3 };
static const char* const FillRuleNames[] = {"odd", "nonzero", "positive", "negative"};

/* ---- loading ---------------------------------------------------------- */

#if defined(_WIN32)
static HMODULE library;
static void* FindExport(const char* name) { return (void*)GetProcAddress(library, name); }
static int OpenLibrary(const char* path) {
  library = LoadLibraryA(path);
  if (library == NULL) {
    fprintf(stderr, "LoadLibrary(%s) failed: error %lu\n", path, (unsigned long)GetLastError());
    return 0;
  }
  return 1;
}
#else
static void* library;
static void* FindExport(const char* name) { return dlsym(library, name); }
static int OpenLibrary(const char* path) {
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen(%s) failed: %s\n", path, dlerror());
    return 0;
  }
  return 1;
}
#endif

#define RESOLVE(field, type, name)                         \
  do {                                                     \
    api.field = (type)FindExport(name);                    \
    if (api.field == NULL) {                               \
      fprintf(stderr, "export %s not found\n", name);      \
      return 0;                                            \
    }                                                      \
  } while (0)

static int ResolveExports(void) {
  RESOLVE(GetTesselator, GetTesselatorFn, "GetTesselator");
  RESOLVE(ReleaseTesselator, ReleaseTesselatorFn, "ReleaseTesselator");
  RESOLVE(AddContour, AddContourFn, "AddContour");
  RESOLVE(Tesselate, TesselateFn, "Tesselate");
  RESOLVE(GetVertices, GetVerticesFn, "GetVertices");
  RESOLVE(GetVertexCount, GetCountFn, "GetVertexCount");
  RESOLVE(GetElements, GetElementsFn, "GetElements");
  RESOLVE(GetElementCount, GetCountFn, "GetElementCount");
  RESOLVE(GetLastTesselatorError, GetLastErrorFn, "GetLastTesselatorError");
  RESOLVE(SetFillRule, SetFillRuleFn, "SetFillRule");
  return 1;
}

/* ---- threads ---------------------------------------------------------- */

typedef void (*ThreadBody)(void*);
typedef struct {
  ThreadBody body;
  void* arg;
#if defined(_WIN32)
  HANDLE handle;
#else
  pthread_t handle;
#endif
} Thread;

#if defined(_WIN32)
static DWORD WINAPI ThreadEntry(LPVOID p) {
  Thread* t = (Thread*)p;
  t->body(t->arg);
  return 0;
}
static int StartThread(Thread* t) {
  t->handle = CreateThread(NULL, 0, ThreadEntry, t, 0, NULL);
  return t->handle != NULL;
}
static void JoinThread(Thread* t) {
  WaitForSingleObject(t->handle, INFINITE);
  CloseHandle(t->handle);
}
#else
static void* ThreadEntry(void* p) {
  Thread* t = (Thread*)p;
  t->body(t->arg);
  return NULL;
}
static int StartThread(Thread* t) { return pthread_create(&t->handle, NULL, ThreadEntry, t) == 0; }
static void JoinThread(Thread* t) { pthread_join(t->handle, NULL); }
#endif

/* ---- output ----------------------------------------------------------- */

static FILE* out;
static int failures;

/* Growable text buffer: case lines can hold tens of thousands of numbers. */
typedef struct {
  char* text;
  size_t length;
  size_t capacity;
} Text;

static void Append(Text* t, const char* format, ...) {
  for (;;) {
    size_t room = t->capacity - t->length;
    va_list args;
    va_start(args, format);
    int n = room > 0 ? vsnprintf(t->text + t->length, room, format, args) : -1;
    va_end(args);
    if (n >= 0 && (size_t)n < room) {
      t->length += (size_t)n;
      return;
    }
    size_t grown = t->capacity < 256 ? 256 : t->capacity * 2;
    char* p = (char*)realloc(t->text, grown);
    if (p == NULL) {
      fprintf(stderr, "out of memory\n");
      exit(2);
    }
    t->text = p;
    t->capacity = grown;
  }
}

static void Check(int holds, const char* name, const char* format, ...) {
  char detail[256];
  va_list args;
  va_start(args, format);
  vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  fprintf(out, "check %s: %s %s\n", name, detail, holds ? "ok" : "FAILED");
  if (!holds) {
    failures++;
  }
}

static int IsError(const char* got, const char* want) {
  if (got == NULL || want == NULL) {
    return got == want;
  }
  return strcmp(got, want) == 0;
}

static const char* Shown(const char* message) { return message == NULL ? "(null)" : message; }

/* ---- cases ------------------------------------------------------------ */

typedef struct {
  int32_t count;  /* passed to AddContour as it is; may be 0 or negative */
  float* points;  /* max(count, 0) pairs */
} Ring;

typedef struct {
  char name[128];
  int ringCount;
  Ring* rings;
} Case;

static Case* cases;
static int caseCount;

static int ReadCases(const char* path) {
  FILE* in = fopen(path, "r");
  if (in == NULL) {
    fprintf(stderr, "cannot open %s\n", path);
    return 0;
  }
  int capacity = 0;
  char word[16];
  while (fscanf(in, "%15s", word) == 1) {
    if (strcmp(word, "case") != 0) {
      fprintf(stderr, "%s: expected 'case', found '%s'\n", path, word);
      return 0;
    }
    if (caseCount == capacity) {
      capacity = capacity == 0 ? 64 : capacity * 2;
      cases = (Case*)realloc(cases, (size_t)capacity * sizeof(Case));
      if (cases == NULL) {
        return 0;
      }
    }
    Case* c = &cases[caseCount++];
    if (fscanf(in, "%127s %d", c->name, &c->ringCount) != 2 || c->ringCount < 0) {
      fprintf(stderr, "%s: bad case header\n", path);
      return 0;
    }
    c->rings = (Ring*)calloc((size_t)c->ringCount + 1, sizeof(Ring));
    for (int r = 0; r < c->ringCount; r++) {
      Ring* ring = &c->rings[r];
      if (fscanf(in, "%d", &ring->count) != 1) {
        fprintf(stderr, "%s: %s: bad ring\n", path, c->name);
        return 0;
      }
      int pairs = ring->count > 0 ? ring->count : 0;
      /* Never a null pointer, even for a count of 0 or less. */
      ring->points = (float*)calloc((size_t)pairs * 2 + 2, sizeof(float));
      for (int i = 0; i < pairs * 2; i++) {
        unsigned int bits;
        if (fscanf(in, "%x", &bits) != 1) {
          fprintf(stderr, "%s: %s: bad coordinate\n", path, c->name);
          return 0;
        }
        uint32_t b = (uint32_t)bits;
        memcpy(&ring->points[i], &b, sizeof b);
      }
    }
  }
  fclose(in);
  return 1;
}

/* One line: the ok flag, whether the arrays are present, the counts, every
 * vertex float as its bit pattern and every index. A rule other than odd is
 * set before the contours are added and named in front of the case's name
 * ("nonzero/NAME"); odd is left as the default. */
static void RunCaseWithRule(const Case* c, int rule, Text* line) {
  int32_t h = api.GetTesselator();
  if (rule != FillOdd) {
    api.SetFillRule(h, rule);
  }
  for (int r = 0; r < c->ringCount; r++) {
    api.AddContour(h, c->rings[r].points, c->rings[r].count);
  }
  int ok = api.Tesselate(h);
  const float* vertices = api.GetVertices(h);
  int32_t vertexCount = api.GetVertexCount(h);
  const int32_t* elements = api.GetElements(h);
  int32_t elementCount = api.GetElementCount(h);
  /* After a failed pass the counts are those of the tessellator's previous
   * pass, and which tessellator a handle gets depends on what other threads
   * released last: they are not part of a case's result then. */
  if (!ok) {
    vertexCount = -1;
    elementCount = -1;
  }
  Append(line, "case %s%s%s ok=%d vp=%d ep=%d nv=%d nt=%d V", rule == FillOdd ? "" : FillRuleNames[rule],
         rule == FillOdd ? "" : "/", c->name, ok, vertices != NULL, elements != NULL, (int)vertexCount,
         (int)elementCount);
  if (ok && vertices != NULL) {
    for (int32_t i = 0; i < vertexCount * 2; i++) {
      uint32_t bits;
      memcpy(&bits, &vertices[i], sizeof bits);
      Append(line, " %08x", (unsigned int)bits);
    }
  }
  Append(line, " T");
  if (ok && elements != NULL) {
    for (int32_t i = 0; i < elementCount * 3; i++) {
      Append(line, " %d", (int)elements[i]);
    }
  }
  api.ReleaseTesselator(h);
}

static void RunCase(const Case* c, Text* line) { RunCaseWithRule(c, FillOdd, line); }

/* ---- registry and error checks ---------------------------------------- */

/* Tessellates a convex polygon of n corners on handle h; the output then has
 * n vertices, which later identifies the tessellator behind a handle. */
static void TesselatePolygon(int32_t h, int n) {
  static const float corners[] = {0, 0, 4, 0, 6, 2, 5, 5, 2, 6, 0, 4};
  api.AddContour(h, corners, n);
  api.Tesselate(h);
}

static void RegistryChecks(void) {
  Check(api.GetLastTesselatorError() == NULL, "no-error-at-load", "message %s", Shown(api.GetLastTesselatorError()));

  int32_t a = api.GetTesselator();
  int32_t b = api.GetTesselator();
  int32_t c = api.GetTesselator();
  Check(a == 0 && b == 1 && c == 2, "first-handles", "%d %d %d", (int)a, (int)b, (int)c);
  Check(api.GetLastTesselatorError() == NULL, "acquire-clears", "message %s", Shown(api.GetLastTesselatorError()));

  TesselatePolygon(a, 3);
  TesselatePolygon(b, 4);
  TesselatePolygon(c, 5);
  Check(api.GetVertexCount(a) == 3 && api.GetVertexCount(b) == 4 && api.GetVertexCount(c) == 5, "polygon-counts",
        "%d %d %d", (int)api.GetVertexCount(a), (int)api.GetVertexCount(b), (int)api.GetVertexCount(c));
  const float* arraysOfB = api.GetVertices(b);

  /* {0, 2} in use: the count is 2, which is taken, so 3. The tessellator is
   * b's, with b's last arrays still readable. */
  api.ReleaseTesselator(b);
  int32_t d = api.GetTesselator();
  Check(d == 3, "handle-after-releasing-1", "%d", (int)d);
  Check(api.GetVertexCount(d) == 4 && api.GetVertices(d) == arraysOfB, "recycled-keeps-arrays", "count %d",
        (int)api.GetVertexCount(d));

  /* {3} in use: 1. Then {1, 3}: 2. Idle tessellators come back last in,
   * first out: c's (5 vertices), then a's (3). */
  api.ReleaseTesselator(a);
  api.ReleaseTesselator(c);
  int32_t e = api.GetTesselator();
  int32_t f = api.GetTesselator();
  Check(e == 1 && f == 2, "handles-after-releasing-0-2", "%d %d", (int)e, (int)f);
  Check(api.GetVertexCount(e) == 5 && api.GetVertexCount(f) == 3, "idle-stack-order", "counts %d %d",
        (int)api.GetVertexCount(e), (int)api.GetVertexCount(f));

  TesselatePolygon(e, 4);
  Check(api.GetVertexCount(e) == 4 && api.GetElementCount(e) == 2, "recycled-tesselates", "%d vertices %d triangles",
        (int)api.GetVertexCount(e), (int)api.GetElementCount(e));

  /* Contours left pending at release are dropped: the next user of the
   * tessellator gets only its own. */
  static const float farAway[] = {100, 100, 101, 100, 100, 101};
  api.AddContour(e, farAway, 3);
  api.ReleaseTesselator(e); /* {2, 3} in use: 2 and 3 are taken, so 4 */
  int32_t g = api.GetTesselator();
  TesselatePolygon(g, 3);
  Check(g == 4 && api.GetVertexCount(g) == 3, "pending-contours-dropped", "handle %d, %d vertices", (int)g,
        (int)api.GetVertexCount(g));

  /* A second pass with no new contours fails, saying so, and leaves no
   * arrays. */
  uint8_t again = api.Tesselate(g);
  Check(again == 0 && IsError(api.GetLastTesselatorError(), "no contour was added"), "empty-pass-fails", "result %d, message %s", again,
        Shown(api.GetLastTesselatorError()));
  Check(api.GetVertices(g) == NULL && api.GetElements(g) == NULL, "empty-pass-no-arrays", "%s",
        "arrays null after failure");

  /* A refused coordinate is named by contour and point, with the same text
   * on every platform. */
  {
    const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
    float bad[] = {0, 0, 1, 0, 0, 1};
    bad[3] = 1e30f * 1e30f; /* infinity */
    api.AddContour(g, square, 4);
    api.AddContour(g, bad, 3);
    const uint8_t refused = api.Tesselate(g);
    Check(refused == 0 && IsError(api.GetLastTesselatorError(),
                                  "coordinate not finite or beyond 2^60 in magnitude: contour 1, point 1"),
          "refused-coordinate-named", "result %d, message %s", refused, Shown(api.GetLastTesselatorError()));
  }

  /* Unknown handles: every export fails with the registry's message and
   * its neutral result. */
  static const float triangle[] = {0, 0, 1, 0, 0, 1};
  const int32_t unknown[] = {99, -1, 0x7fffffff, (int32_t)0x80000000, 0};
  for (int i = 0; i < 5; i++) {
    int32_t h = unknown[i];
    char name[64];
    snprintf(name, sizeof name, "unknown-handle-%d", (int)h);
    int good = 1;
    api.ReleaseTesselator(h);
    good &= IsError(api.GetLastTesselatorError(), InvalidKey);
    api.AddContour(h, triangle, 3);
    good &= IsError(api.GetLastTesselatorError(), InvalidKey);
    good &= api.Tesselate(h) == 0 && IsError(api.GetLastTesselatorError(), InvalidKey);
    good &= api.GetVertices(h) == NULL && IsError(api.GetLastTesselatorError(), InvalidKey);
    good &= api.GetVertexCount(h) == 0 && IsError(api.GetLastTesselatorError(), InvalidKey);
    good &= api.GetElements(h) == NULL && IsError(api.GetLastTesselatorError(), InvalidKey);
    good &= api.GetElementCount(h) == 0 && IsError(api.GetLastTesselatorError(), InvalidKey);
    api.SetFillRule(h, FillNonzero);
    good &= IsError(api.GetLastTesselatorError(), InvalidKey);
    Check(good, name, "message %s", Shown(api.GetLastTesselatorError()));
    if (i == 3) {
      /* Handle 0 is the last one checked: release every handle first. */
      api.ReleaseTesselator(d);
      api.ReleaseTesselator(f);
      api.ReleaseTesselator(g);
    }
  }
  api.ReleaseTesselator(g);
  Check(IsError(api.GetLastTesselatorError(), InvalidKey), "double-release", "message %s",
        Shown(api.GetLastTesselatorError()));
  api.GetVertexCount(12345);
  int32_t h = api.GetTesselator();
  Check(h == 0 && api.GetLastTesselatorError() == NULL, "success-clears-message", "handle %d, message %s", (int)h,
        Shown(api.GetLastTesselatorError()));
  api.ReleaseTesselator(h);
}

/* Two overlapping counter-clockwise squares of side 2 on handle h, and the
 * summed area of the triangles (0 when the pass fails). The overlap, of
 * area 1, winds twice: 6 under odd, 7 under nonzero and positive, 0 under
 * negative; drawn clockwise, positive and negative trade places. */
static double OverlapArea(int32_t h, int clockwise) {
  static const float a[] = {0, 0, 2, 0, 2, 2, 0, 2};
  static const float b[] = {1, 1, 3, 1, 3, 3, 1, 3};
  float ra[8], rb[8];
  for (int i = 0; i < 4; i++) {
    int k = clockwise ? 3 - i : i;
    ra[2 * i] = a[2 * k];
    ra[2 * i + 1] = a[2 * k + 1];
    rb[2 * i] = b[2 * k];
    rb[2 * i + 1] = b[2 * k + 1];
  }
  api.AddContour(h, ra, 4);
  api.AddContour(h, rb, 4);
  if (!api.Tesselate(h)) {
    return 0;
  }
  const float* v = api.GetVertices(h);
  const int32_t* e = api.GetElements(h);
  double area = 0;
  for (int32_t t = 0; t < api.GetElementCount(h); t++) {
    const float* p = v + 2 * e[3 * t];
    const float* q = v + 2 * e[3 * t + 1];
    const float* r = v + 2 * e[3 * t + 2];
    double twice = ((double)q[0] - p[0]) * ((double)r[1] - p[1]) - ((double)q[1] - p[1]) * ((double)r[0] - p[0]);
    area += (twice < 0 ? -twice : twice) / 2;
  }
  return area;
}

static void FillRuleChecks(void) {
  static const double expected[2][4] = {{6, 7, 7, 0}, {6, 7, 0, 7}};
  int32_t h = api.GetTesselator();
  for (int clockwise = 0; clockwise < 2; clockwise++) {
    for (int rule = FillOdd; rule <= FillNegative; rule++) {
      char name[64];
      snprintf(name, sizeof name, "fill-rule-%s%s", FillRuleNames[rule], clockwise ? "-clockwise" : "");
      api.SetFillRule(h, rule);
      int cleared = api.GetLastTesselatorError() == NULL;
      double area = OverlapArea(h, clockwise);
      Check(cleared && area == expected[clockwise][rule], name, "area %g", area);
    }
  }
  api.SetFillRule(h, FillNonzero);
  api.SetFillRule(h, 4);
  const char* message = api.GetLastTesselatorError();
  int refused = IsError(message, UnknownFillRule);
  char shown[64];
  snprintf(shown, sizeof shown, "%s", Shown(message)); /* valid only until the next call */
  double area = OverlapArea(h, 0);
  Check(refused && area == 7, "unknown-fill-rule-changes-nothing", "message %s, area %g", shown, area);
  /* Released with nonzero set: the recycled tessellator starts odd again. */
  api.ReleaseTesselator(h);
  h = api.GetTesselator();
  area = OverlapArea(h, 0);
  Check(area == 6, "release-resets-fill-rule", "area %g", area);
  api.ReleaseTesselator(h);
}

/* ---- threads ------------------------------------------------------------ */

typedef struct {
  int first;      /* the case this thread starts with; it runs all of them */
  int sawForeign; /* the main thread's message was visible here */
  int ownMessage; /* this thread's own failure was recorded here */
  uint32_t hash;
} Worker;

static uint32_t Fnv1a(uint32_t hash, const char* text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    hash = (hash ^ (uint8_t)text[i]) * 16777619u;
  }
  return hash;
}

/* Every case's line, hashed in case order, whatever order they ran in. */
static void RunAllCases(int first, uint32_t* hashes) {
  Text line = {0, 0, 0};
  for (int k = 0; k < caseCount; k++) {
    int i = (first + k) % caseCount;
    line.length = 0;
    RunCase(&cases[i], &line);
    hashes[i] = Fnv1a(2166136261u, line.text, line.length);
  }
  free(line.text);
}

static uint32_t Combine(const uint32_t* hashes) {
  return Fnv1a(2166136261u, (const char*)hashes, (size_t)caseCount * sizeof(uint32_t));
}

static void WorkerBody(void* p) {
  Worker* w = (Worker*)p;
  w->sawForeign = api.GetLastTesselatorError() != NULL;
  uint32_t* hashes = (uint32_t*)calloc((size_t)caseCount + 1, sizeof(uint32_t));
  RunAllCases(w->first, hashes);
  w->hash = Combine(hashes);
  free(hashes);
  api.GetElementCount(-7);
  w->ownMessage = IsError(api.GetLastTesselatorError(), InvalidKey);
}

static void ThreadChecks(uint32_t expected) {
  enum { Workers = 4 };
  Worker workers[Workers];
  Thread threads[Workers];
  api.ReleaseTesselator(-3); /* leaves a message on this thread only */
  int started = 1;
  for (int i = 0; i < Workers; i++) {
    workers[i].first = i * caseCount / Workers;
    workers[i].sawForeign = 0;
    workers[i].ownMessage = 0;
    workers[i].hash = 0;
    threads[i].body = WorkerBody;
    threads[i].arg = &workers[i];
    started &= StartThread(&threads[i]);
  }
  for (int i = 0; i < Workers && started; i++) {
    JoinThread(&threads[i]);
  }
  Check(started, "threads-started", "%d workers", Workers);
  int same = 1, isolated = 1;
  for (int i = 0; i < Workers; i++) {
    same &= workers[i].hash == expected;
    isolated &= !workers[i].sawForeign && workers[i].ownMessage;
  }
  Check(same, "threads-same-results", "%d workers on all %d cases", Workers, caseCount);
  Check(isolated, "thread-local-messages", "%s", "each thread sees only its own message");
  Check(IsError(api.GetLastTesselatorError(), InvalidKey), "main-message-kept", "message %s",
        Shown(api.GetLastTesselatorError()));
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: dll_check LIBRARY CASES.txt OUT.txt\n");
    return 2;
  }
  if (!OpenLibrary(argv[1]) || !ResolveExports() || !ReadCases(argv[2])) {
    return 2;
  }
  /* Binary mode: the same bytes on every platform. */
  out = fopen(argv[3], "wb");
  if (out == NULL) {
    fprintf(stderr, "cannot write %s\n", argv[3]);
    return 2;
  }
  RegistryChecks();
  FillRuleChecks();

  uint32_t* hashes = (uint32_t*)calloc((size_t)caseCount + 1, sizeof(uint32_t));
  Text line = {0, 0, 0};
  for (int i = 0; i < caseCount; i++) {
    line.length = 0;
    RunCase(&cases[i], &line);
    hashes[i] = Fnv1a(2166136261u, line.text, line.length);
    fwrite(line.text, 1, line.length, out);
    fputc('\n', out);
  }
  /* Every case again under each of the other rules, so that their bits are
   * compared between the platforms too. */
  for (int rule = FillNonzero; rule <= FillNegative; rule++) {
    for (int i = 0; i < caseCount; i++) {
      line.length = 0;
      RunCaseWithRule(&cases[i], rule, &line);
      fwrite(line.text, 1, line.length, out);
      fputc('\n', out);
    }
  }
  free(line.text);
  ThreadChecks(Combine(hashes));
  free(hashes);

  fprintf(out, "end %d cases, %d failed checks\n", caseCount, failures);
  fclose(out);
  printf("%d cases, %d failed checks\n", caseCount, failures);
  return failures == 0 ? 0 : 1;
}
