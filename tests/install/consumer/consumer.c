/* A program of a library user, in plain C99: tessellates a square with a
 * square hole through the installed header and library, and checks what it
 * gets (exit 0 when right, 1 with a message when not). */
#include <stdio.h>

#include <orvanel.h>

#if ORVANEL_VERSION != ORVANEL_VERSION_MAJOR * 10000 + ORVANEL_VERSION_MINOR * 100 + ORVANEL_VERSION_PATCH
#error "ORVANEL_VERSION does not match its parts"
#endif

static int fail(const char* what) {
    const char* why = GetLastTesselatorError();
    fprintf(stderr, "consumer: %s (%s)\n", what, why ? why : "no message");
    return 1;
}

int main(void) {
    const float outer[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const float hole[] = {3, 3, 7, 3, 7, 7, 3, 7};
    double area = 0;
    int32_t t, vertexCount, triangleCount;
    const float* xy;
    const int32_t* tri;

    TesselatorHandle h = GetTesselator();
    if (h < 0) return fail("GetTesselator");
    AddContour(h, outer, 4);
    AddContour(h, hole, 4);
    if (!Tesselate(h)) return fail("Tesselate");

    xy = GetVertices(h);
    tri = GetElements(h);
    vertexCount = GetVertexCount(h);
    triangleCount = GetElementCount(h);
    if (vertexCount != 8 || triangleCount != 8) return fail("expected 8 vertices and 8 triangles");
    for (t = 0; t < triangleCount; ++t) {
        const float* a = xy + 2 * tri[3 * t];
        const float* b = xy + 2 * tri[3 * t + 1];
        const float* c = xy + 2 * tri[3 * t + 2];
        area += 0.5 * ((double)(b[0] - a[0]) * (c[1] - a[1]) - (double)(c[0] - a[0]) * (b[1] - a[1]));
    }
    if (area != 84.0) return fail("expected an inside area of 84");
    ReleaseTesselator(h);

    /* A handle that is not in use: the registry's message. */
    ReleaseTesselator(h);
    if (GetLastTesselatorError() == NULL) return fail("no message for a released handle");

    printf("consumer: Orvanel %d.%d.%d, 8 triangles, area 84\n", ORVANEL_VERSION_MAJOR,
           ORVANEL_VERSION_MINOR, ORVANEL_VERSION_PATCH);
    return 0;
}
