/* Loads the shared library with dlopen in a fresh process (no link to the
 * engine) and checks the handle registry from its empty start: handle
 * numbers, recycling of the tessellator released last, the failure message,
 * and one tessellation through the loaded functions.
 *   dlopen_registry <path to liborvanel.so>
 * Prints one line per failed check and a closing count; exits non-zero when
 * any check failed. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t Handle;

static Handle (*GetTesselator)(void);
static void (*ReleaseTesselator)(Handle);
static void (*AddContour)(Handle, const float*, int32_t);
static uint8_t (*Tesselate)(Handle);
static const float* (*GetVertices)(Handle);
static int32_t (*GetVertexCount)(Handle);
static const int32_t* (*GetElements)(Handle);
static int32_t (*GetElementCount)(Handle);
static const char* (*GetLastTesselatorError)(void);

static int passed = 0;
static int failed = 0;

static void Check(int ok, const char* what, long got, long expected) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s: got %ld, expected %ld\n", what, got, expected);
  }
}

#define CHECK_EQ(got, expected, what)                     \
  do {                                                    \
    long got_ = (long)(got);                              \
    long expected_ = (long)(expected);                    \
    Check(got_ == expected_, what, got_, expected_);      \
  } while (0)

static void CheckMessage(const char* expected, const char* what) {
  const char* message = GetLastTesselatorError();
  if (expected == NULL ? message == NULL : (message != NULL && strcmp(message, expected) == 0)) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s: message \"%s\", expected \"%s\"\n", what, message ? message : "(none)",
           expected ? expected : "(none)");
  }
}

static void* Symbol(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == NULL) {
    ++failed;
    printf("FAILED: no symbol %s: %s\n", name, dlerror());
  }
  return symbol;
}

/* Tessellates a contour of `count` points on h; returns the pass result. */
static int TesselateContour(Handle h, const float* xy, int32_t count) {
  AddContour(h, xy, count);
  return Tesselate(h);
}

static const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};                 /* 4 vertices, 2 triangles */
static const float triangle[] = {0, 0, 1, 0, 0, 1};                     /* 3 vertices, 1 triangle */
static const float pentagon[] = {0, 0, 2, 0, 3, 1, 1, 3, -1, 1};        /* 5 vertices, 3 triangles */
static const float hexagon[] = {0, 0, 2, 0, 3, 1, 2, 2, 0, 2, -1, 1};   /* 6 vertices, 4 triangles */

int main(int argc, char** argv) {
  void* library;
  Handle h0, h1, h2, h3, h;
  if (argc != 2) {
    fprintf(stderr, "usage: %s <liborvanel.so>\n", argv[0]);
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    printf("FAILED: dlopen %s: %s\n", argv[1], dlerror());
    return 1;
  }
  /* Object pointers to function pointers through memcpy: ISO C has no cast
   * between them. */
#define LOAD(name)                                   \
  do {                                               \
    void* symbol_ = Symbol(library, #name);          \
    memcpy(&name, &symbol_, sizeof symbol_);         \
  } while (0)
  LOAD(GetTesselator);
  LOAD(ReleaseTesselator);
  LOAD(AddContour);
  LOAD(Tesselate);
  LOAD(GetVertices);
  LOAD(GetVertexCount);
  LOAD(GetElements);
  LOAD(GetElementCount);
  LOAD(GetLastTesselatorError);
  if (failed > 0) return 1;

  /* The first handles of a process: 0, 1, 2, 3. */
  h0 = GetTesselator();
  CHECK_EQ(h0, 0, "first GetTesselator");
  CheckMessage(NULL, "first GetTesselator");
  h1 = GetTesselator();
  CHECK_EQ(h1, 1, "second GetTesselator");
  h2 = GetTesselator();
  CHECK_EQ(h2, 2, "third GetTesselator");
  h3 = GetTesselator();
  CHECK_EQ(h3, 3, "fourth GetTesselator");

  /* A new tessellator: no arrays, counts 0, and a pass with no contour fails. */
  CHECK_EQ(GetVertices(h0) == NULL, 1, "new tessellator has no vertex array");
  CHECK_EQ(GetElements(h0) == NULL, 1, "new tessellator has no element array");
  CHECK_EQ(GetVertexCount(h0), 0, "new tessellator vertex count");
  CHECK_EQ(GetElementCount(h0), 0, "new tessellator element count");
  CHECK_EQ(Tesselate(h0), 0, "Tesselate with no contour");
  CheckMessage("no contour was added", "Tesselate with no contour");
  CHECK_EQ(GetVertices(h0) == NULL, 1, "no vertex array after a failed pass");
  CHECK_EQ(GetVertexCount(h0), 0, "vertex count after a failed pass");
  CHECK_EQ(GetElementCount(h0), 0, "element count after a failed pass");

  /* The unit square: 2 triangles over its 4 corners. */
  CHECK_EQ(TesselateContour(h0, square, 4), 1, "Tesselate unit square");
  CHECK_EQ(GetVertexCount(h0), 4, "unit square vertices");
  CHECK_EQ(GetElementCount(h0), 2, "unit square triangles");
  if (GetVertices(h0) != NULL && GetElements(h0) != NULL && GetElementCount(h0) == 2) {
    const float* xy = GetVertices(h0);
    const int32_t* tri = GetElements(h0);
    double area = 0;
    int t, c, inRange = 1;
    for (t = 0; t < 2; ++t) {
      const float *a, *b, *d;
      for (c = 0; c < 3; ++c) inRange &= tri[3 * t + c] >= 0 && tri[3 * t + c] < 4;
      if (!inRange) break;
      a = xy + 2 * tri[3 * t];
      b = xy + 2 * tri[3 * t + 1];
      d = xy + 2 * tri[3 * t + 2];
      area += 0.5 * ((double)(b[0] - a[0]) * (d[1] - a[1]) - (double)(d[0] - a[0]) * (b[1] - a[1]));
    }
    CHECK_EQ(inRange, 1, "unit square indices in range");
    CHECK_EQ(area == 1.0, 1, "unit square triangles cover area 1, counter-clockwise");
  } else {
    CHECK_EQ(0, 1, "unit square arrays present");
  }
  CHECK_EQ(TesselateContour(h1, triangle, 3), 1, "Tesselate triangle");
  CHECK_EQ(TesselateContour(h2, pentagon, 5), 1, "Tesselate pentagon");
  CHECK_EQ(TesselateContour(h3, hexagon, 6), 1, "Tesselate hexagon");
  CHECK_EQ(GetElementCount(h2), 3, "pentagon triangles");
  CHECK_EQ(GetElementCount(h3), 4, "hexagon triangles");

  /* {0, 1, 2} in use: releasing 1 and getting gives 3, not 1 ... */
  ReleaseTesselator(h3);
  CheckMessage(NULL, "release 3");
  ReleaseTesselator(h1);
  h = GetTesselator();
  CHECK_EQ(h, 3, "GetTesselator with {0, 2} in use");
  CHECK_EQ(GetVertexCount(h), 3, "it is the tessellator released last (the triangle's)");
  CHECK_EQ(GetElementCount(h), 1, "it is the tessellator released last (the triangle's)");
  /* ... back to {0, 1, 2}: with {0} and {0, 1} in use the next are 1 and 2 ... */
  ReleaseTesselator(h);
  ReleaseTesselator(h2);
  h1 = GetTesselator();
  CHECK_EQ(h1, 1, "GetTesselator with {0} in use");
  CHECK_EQ(GetElementCount(h1), 3, "it is the pentagon's tessellator, released last");
  h2 = GetTesselator();
  CHECK_EQ(h2, 2, "GetTesselator with {0, 1} in use");
  CHECK_EQ(GetElementCount(h2), 1, "then the triangle's");
  /* ... and releasing 2 instead gives 2. */
  ReleaseTesselator(h2);
  h2 = GetTesselator();
  CHECK_EQ(h2, 2, "GetTesselator after releasing 2 of {0, 1, 2}");
  CHECK_EQ(GetElementCount(h2), 1, "the same tessellator again");

  /* Every handle released: 0 again, and the tessellator released last. The
   * hexagon's tessellator is still idle below them. */
  ReleaseTesselator(h1); /* pentagon */
  ReleaseTesselator(h2); /* triangle */
  ReleaseTesselator(h0); /* square: released last */
  CheckMessage(NULL, "release all");
  h = GetTesselator();
  CHECK_EQ(h, 0, "GetTesselator with none in use");
  CHECK_EQ(GetVertexCount(h), 4, "the square's tessellator, released last, keeps its vertex count");
  CHECK_EQ(GetElementCount(h), 2, "the square's tessellator, released last, keeps its element count");
  CHECK_EQ(GetVertices(h) != NULL, 1, "and its vertex array until the next Tesselate");
  h1 = GetTesselator();
  CHECK_EQ(h1, 1, "next handle");
  CHECK_EQ(GetElementCount(h1), 1, "the triangle's tessellator next");
  h2 = GetTesselator();
  CHECK_EQ(GetElementCount(h2), 3, "then the pentagon's");
  h3 = GetTesselator();
  CHECK_EQ(GetElementCount(h3), 4, "then the hexagon's, released first");

  /* A recycled tessellator serves its new user from a clean start. */
  CHECK_EQ(TesselateContour(h, triangle, 3), 1, "Tesselate on a recycled tessellator");
  CHECK_EQ(GetElementCount(h), 1, "no contour of the previous user is left");

  /* Releasing twice: the second call fails with the message and changes
   * nothing. */
  ReleaseTesselator(h3);
  CheckMessage(NULL, "first release");
  ReleaseTesselator(h3);
  CheckMessage("invalid map<K, T> key", "second release of the same handle");
  CHECK_EQ(GetVertexCount(h), 3, "a valid handle works after the failure");
  CheckMessage(NULL, "the call after a failure");
  CHECK_EQ(GetVertexCount(77), 0, "a handle never handed out");
  CheckMessage("invalid map<K, T> key", "a handle never handed out");
  /* The idle stack now holds, from the bottom: hexagon, square, triangle,
   * pentagon. A second push of the hexagon's tessellator would show as a
   * fifth recycled one. */
  ReleaseTesselator(h);
  ReleaseTesselator(h1);
  ReleaseTesselator(h2);
  {
    static const int32_t expectedTriangles[5] = {3, 1, 1, 4, 0};
    Handle held[5];
    int i;
    for (i = 0; i < 5; ++i) {
      held[i] = GetTesselator();
      CHECK_EQ(held[i], i, "handles from an empty registry");
      CHECK_EQ(GetElementCount(held[i]), expectedTriangles[i], "recycled in reverse order of release, then a new one");
    }
    CHECK_EQ(GetVertices(held[4]) == NULL, 1, "the new tessellator has no arrays");
    for (i = 0; i < 5; ++i) ReleaseTesselator(held[i]);
    CheckMessage(NULL, "final releases");
  }

  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
