/*
 * orvanel.h - public interface of the Orvanel polygon tessellator.
 *
 * Orvanel turns planar polygons, given as closed contours of 2-D points,
 * into triangles. Contours may have holes, cross themselves and each other,
 * share vertices and edges, or be degenerate; the inside is decided by the
 * odd winding rule (a point is inside when a ray from it crosses the contours
 * an odd number of times). Triangles are refined towards a Delaunay
 * triangulation of the inside region. All arithmetic is 32-bit float and the
 * results are deterministic: the same input gives the same output, bit for
 * bit, on every supported platform.
 *
 * Typical use:
 *
 *     TesselatorHandle h = GetTesselator();
 *     AddContour(h, outer, outerCount);
 *     AddContour(h, hole, holeCount);
 *     if (Tesselate(h)) {
 *         const float*   xy  = GetVertices(h);     // 2 floats per vertex
 *         int32_t        nv  = GetVertexCount(h);
 *         const int32_t* tri = GetElements(h);     // 3 indices per triangle
 *         int32_t        nt  = GetElementCount(h);
 *         ...
 *     }
 *     ReleaseTesselator(h);
 *
 * Threads: any thread may call any function. Calls on different handles run
 * in parallel. One handle must be used by one thread at a time, and must not
 * be released while another thread still works on it; the library does not
 * guard against either.
 *
 * Memory: between passes a tessellator keeps some of its working memory
 * (pool blocks, queue arrays, the memory of released output arrays) so that
 * a pass that fits in it allocates nothing: at most 1 MiB, plus at most
 * 64 KiB for the records of its sweep, besides the output arrays of its
 * last pass. Tessellators are never freed but reused
 * (see ReleaseTesselator), so the library holds this much for each
 * tessellator it has created: as many as the most handles held at once.
 *
 * Failures: no function reports failure through an exception or a crash.
 * Each returns a neutral value instead (noted per function) and records a
 * message that GetLastTesselatorError() returns on the same thread.
 *
 * This header is plain C99 and C++ compatible.
 */
#ifndef ORVANEL_H
#define ORVANEL_H

#include <stdint.h>

#define ORVANEL_VERSION_MAJOR 1
#define ORVANEL_VERSION_MINOR 0
#define ORVANEL_VERSION_PATCH 0
/* Single number for compile-time checks: major * 10000 + minor * 100 + patch. */
#define ORVANEL_VERSION 10000

#if defined(_WIN32)
#  if defined(ORVANEL_BUILDING)
#    define ORVANEL_API __declspec(dllexport)
#  else
#    define ORVANEL_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define ORVANEL_API __attribute__((visibility("default")))
#else
#  define ORVANEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Names one tessellator. Handles handed out are never negative. */
typedef int32_t TesselatorHandle;

/*
 * GetTesselator: acquire a tessellator ready for contours.
 *
 * Returns the smallest handle number that is not less than the number of
 * handles currently in use and is not itself in use (so the first call in a
 * process returns 0, the next 1, ...). The tessellator is the one released
 * most recently, or a new one. It starts with no pending contours.
 * Fails with -1 ("bad allocation") when memory is exhausted.
 */
ORVANEL_API TesselatorHandle GetTesselator(void);

/*
 * ReleaseTesselator: give a handle back. The tessellator is kept for reuse:
 * its pending contours are discarded, but the arrays of its last
 * Tesselate stay readable by whoever is handed it next, until that user's
 * first Tesselate. The handle must not be used afterwards.
 * An unknown handle fails with "invalid map<K, T> key" and changes nothing.
 */
ORVANEL_API void ReleaseTesselator(TesselatorHandle handle);

/*
 * AddContour: add one closed contour of `count` points to the tessellator.
 *
 * `points` holds count pairs of floats (x0, y0, x1, y1, ...); the last point
 * joins back to the first. The points are copied; the caller keeps ownership
 * of the array. A count of 0 or less, or a NULL `points`, adds no points, but
 * the call still counts as input: the next Tesselate then succeeds (with no
 * triangles if nothing else was added). Contours accumulate until the next
 * Tesselate.
 * If memory runs out, the tessellator's pending contours are discarded and
 * every later Tesselate on it returns 0 until the handle is released.
 * An unknown handle fails with "invalid map<K, T> key".
 */
ORVANEL_API void AddContour(TesselatorHandle handle, const float* points, int32_t count);

/*
 * Tesselate: triangulate the contours added since the previous Tesselate.
 *
 * Returns 1 on success, 0 on failure. It first releases the arrays of the
 * previous call (pointers from the getters become invalid), then consumes
 * the pending contours. Fails (0) when no contour was added since the last
 * call, when a coordinate is not finite or exceeds 2^60 in magnitude, when
 * memory is exhausted, when an earlier AddContour ran out of memory, or for
 * an unknown handle ("invalid map<K, T> key").
 * After a failure (0), do not use the getters' results: depending on where
 * the pass stopped they are NULL arrays, or arrays whose contents were not
 * (all) written, and the counts may be those of an earlier call. Success
 * with no inside area gives counts of 0.
 */
ORVANEL_API uint8_t Tesselate(TesselatorHandle handle);

/*
 * GetVertices: the output vertices of the last Tesselate, 2 floats (x, y)
 * per vertex, GetVertexCount() vertices. Owned by the tessellator; valid
 * until its next Tesselate. NULL before the first success, after a failure,
 * or for an unknown handle.
 */
ORVANEL_API const float* GetVertices(TesselatorHandle handle);

/* GetVertexCount: number of output vertices; 0 for an unknown handle. */
ORVANEL_API int32_t GetVertexCount(TesselatorHandle handle);

/*
 * GetElements: the output triangles, 3 vertex indices per triangle,
 * GetElementCount() triangles. Every triangle turns the same way as the
 * input contours taken together (counter-clockwise triangles for
 * counter-clockwise outer contours). Each index is between 0 and
 * GetVertexCount() - 1. Owned by the tessellator; valid until
 * its next Tesselate. NULL as for GetVertices.
 */
ORVANEL_API const int32_t* GetElements(TesselatorHandle handle);

/* GetElementCount: number of output triangles; 0 for an unknown handle. */
ORVANEL_API int32_t GetElementCount(TesselatorHandle handle);

/*
 * GetLastTesselatorError: the failure message of the most recent call of
 * any other function above on the calling thread, or NULL when that call
 * did not fail. The text is owned by the library and stays valid until the
 * thread's next call. Messages: "invalid map<K, T> key" (unknown handle),
 * "bad allocation" (memory exhausted in the registry), or the platform's
 * text for a mutex failure.
 * Engine failures (Tesselate returning 0) are not registry failures and
 * leave this NULL.
 */
ORVANEL_API const char* GetLastTesselatorError(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVANEL_H */
