/* The public header in plain C99: compiled with -std=c99 -pedantic and all
 * warnings as errors. Every declaration is used, so that a prototype C cannot
 * take (C++-only syntax, a missing type) fails the build. */
#include "orvanel.h"

#include <stddef.h>

#if !defined(ORVANEL_VERSION) || ORVANEL_VERSION != \
    (ORVANEL_VERSION_MAJOR * 10000 + ORVANEL_VERSION_MINOR * 100 + ORVANEL_VERSION_PATCH)
#error "ORVANEL_VERSION does not match major, minor and patch"
#endif

typedef TesselatorHandle (*GetTesselatorFn)(void);
typedef void (*ReleaseTesselatorFn)(TesselatorHandle);
typedef void (*AddContourFn)(TesselatorHandle, const float*, int32_t);
typedef uint8_t (*TesselateFn)(TesselatorHandle);
typedef const float* (*GetVerticesFn)(TesselatorHandle);
typedef int32_t (*GetVertexCountFn)(TesselatorHandle);
typedef const int32_t* (*GetElementsFn)(TesselatorHandle);
typedef int32_t (*GetElementCountFn)(TesselatorHandle);
typedef void (*SetFillRuleFn)(TesselatorHandle, int32_t);
typedef const char* (*GetLastTesselatorErrorFn)(void);

/* The signatures, checked by initialisation: a mismatch is an incompatible
 * pointer type, which -Werror turns into an error. */
struct Exports {
  GetTesselatorFn getTesselator;
  ReleaseTesselatorFn releaseTesselator;
  AddContourFn addContour;
  TesselateFn tesselate;
  GetVerticesFn getVertices;
  GetVertexCountFn getVertexCount;
  GetElementsFn getElements;
  GetElementCountFn getElementCount;
  SetFillRuleFn setFillRule;
  GetLastTesselatorErrorFn getLastTesselatorError;
};

const struct Exports orvanelExports = {
    GetTesselator, ReleaseTesselator, AddContour,     Tesselate,
    GetVertices,   GetVertexCount,    GetElements,    GetElementCount,
    SetFillRule,   GetLastTesselatorError,
};

/* The fill rules are distinct integer constants, odd being 0. */
typedef char FillRulesDistinct[ORVANEL_FILL_ODD == 0 && ORVANEL_FILL_NONZERO == 1 && ORVANEL_FILL_POSITIVE == 2 &&
                                       ORVANEL_FILL_NEGATIVE == 3
                                   ? 1
                                   : -1];

/* The handle type is a signed 32-bit integer. */
typedef char HandleIsFourBytes[sizeof(TesselatorHandle) == 4 ? 1 : -1];
typedef char HandleIsSigned[(TesselatorHandle)-1 < 0 ? 1 : -1];

int UseEveryExport(void);
int UseEveryExport(void) {
  static const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
  TesselatorHandle h = GetTesselator();
  int ok;
  AddContour(h, square, 4);
  SetFillRule(h, ORVANEL_FILL_NONZERO);
  ok = Tesselate(h) == 1 && GetVertices(h) != NULL && GetVertexCount(h) == 4 && GetElements(h) != NULL &&
       GetElementCount(h) == 2 && GetLastTesselatorError() == NULL;
  ReleaseTesselator(h);
  return ok;
}
