/*
 * orvanel.h - public interface of the Orvanel polygon tessellator.
 *
 * Orvanel turns planar polygons, given as closed contours of 2-D points,
 * into triangles. Contours may have holes, cross themselves and each other,
 * share vertices and edges, or be degenerate; the inside is decided by a
 * fill rule on each point's winding number, odd winding by default (a point
 * is inside when a ray from it crosses the contours an odd number of times;
 * see SetFillRule for the others). Triangles are refined towards a Delaunay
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
 * (pool blocks, queue and work arrays, the memory of released output
 * arrays) so that a pass that fits in it allocates nothing: at most 1 MiB,
 * plus at most 64 KiB for the records of its sweep, besides the output
 * arrays of its last pass. Tessellators are not freed but reused (see
 * ReleaseTesselator) until the library is unloaded, so the library holds
 * this much for each tessellator it has created: as many as the most
 * handles held at once.
 *
 * Failures: no function reports failure through an exception or a crash.
 * Each returns a neutral value instead (noted per function) and records a
 * message that GetLastTesselatorError() returns on the same thread.
 *
 * Memory pressure: when memory runs out, calls fail with their neutral
 * results and messages, and nothing else happens to the process: loading
 * the library allocates nothing, the per-thread message state is reserved
 * when a thread is made (no allocation on a thread's first call), and no
 * function throws or aborts. In detail:
 *   - GetTesselator fails (-1, "bad allocation") only when it has to make a
 *     new tessellator; handing out a released one, and ReleaseTesselator,
 *     need no memory.
 *   - AddContour: the pending contours are discarded and the sticky failure
 *     is set ("out of memory"); every later Tesselate on that handle returns
 *     0 ("an earlier allocation failed; release the tessellator") until the
 *     handle is released.
 *   - Tesselate, out of memory in the sweep or the triangulation: 0 ("out
 *     of memory"); the pending contours are gone, nothing is sticky, the
 *     next pass on the handle runs normally.
 *   - Tesselate, out of memory for the output arrays: 0 ("out of memory"),
 *     and the sticky failure is set, as for AddContour: later passes on
 *     that handle return 0 until it is released.
 *   - The Delaunay refinement needs memory for its work list; an edge it
 *     cannot get room for is simply not refined (a pass that cannot make
 *     the list at all refines nothing), and Tesselate still returns 1 with
 *     a valid triangulation of the same region, only less close to
 *     Delaunay.
 *
 * fork (POSIX): the library installs fork handlers that hold its registry
 * lock across fork(), so a child process may use the library whatever the
 * parent's other threads were doing: GetTesselator, AddContour, Tesselate
 * and the rest work in the child. Handles the forking thread held are valid
 * in the child too (each process has its own copy). A handle another thread
 * of the parent was working on at the moment of the fork must not be used
 * in the child: its tessellator may be in the middle of a pass.
 *
 * Unloading: when the library is unloaded (dlclose of the last reference,
 * FreeLibrary), every tessellator is destroyed, whether released or still
 * handed out, with its pending contours and output arrays; the library
 * gives back all the memory it took. No thread may be inside the library or
 * read its arrays at that moment, and no handle stays valid across a reload
 * (the next load starts again from handle 0). Process exit does not count as
 * unloading: the library then frees nothing, so threads still running at
 * exit keep working on what they hold.
 *
 * C# and other foreign hosts: every function uses the platform's standard C
 * calling convention (on 64-bit Windows the one x64 convention; from C#,
 * CallingConvention.Cdecl, which is the same there). Handles and counts are
 * 32-bit ints. Tesselate returns a one-byte boolean: declare it as `byte`,
 * or as `bool` with [return: MarshalAs(UnmanagedType.U1)] (the default
 * 4-byte BOOL marshalling would read garbage). Declare GetVertices,
 * GetElements and GetLastTesselatorError as returning IntPtr and copy from
 * them (Marshal.Copy, Marshal.PtrToStringAnsi): a `string` or array return
 * type makes the marshaller free memory the library owns. AddContour's
 * points may be passed as float[] (copied by the library during the call).
 * Read GetLastTesselatorError on the thread that made the failed call.
 *
 *     [DllImport("Orvanel", CallingConvention = CallingConvention.Cdecl)]
 *     [return: MarshalAs(UnmanagedType.U1)]
 *     static extern bool Tesselate(int handle);
 *     [DllImport("Orvanel", CallingConvention = CallingConvention.Cdecl)]
 *     static extern IntPtr GetLastTesselatorError();
 *
 * This header is plain C99 and C++ compatible.
 */
#ifndef ORVANEL_H
#define ORVANEL_H

#include <stdint.h>

/* The library's version; the build reads it from here. The shared
 * library's soname (liborvanel.so.0) follows the major number. */
#define ORVANEL_VERSION_MAJOR 0
#define ORVANEL_VERSION_MINOR 1
#define ORVANEL_VERSION_PATCH 0
/* Single number for compile-time checks: major * 10000 + minor * 100 + patch. */
#define ORVANEL_VERSION 100

/* ORVANEL_STATIC: defined by the build (CMake package, pkg-config) when the
 * program links the static library; on Windows the functions are then not
 * imported from Orvanel.dll. */
#if defined(_WIN32)
#  if defined(ORVANEL_STATIC)
#    define ORVANEL_API
#  elif defined(ORVANEL_BUILDING)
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
 * Coordinates are not checked here: a contour with a point that is not
 * finite or beyond 2^60 in magnitude makes the next Tesselate fail, naming
 * the first such point.
 * If memory runs out, the tessellator's pending contours are discarded and
 * every later Tesselate on it returns 0 until the handle is released; the
 * call fails with "out of memory".
 * An unknown handle fails with "invalid map<K, T> key".
 */
ORVANEL_API void AddContour(TesselatorHandle handle, const float* points, int32_t count);

/*
 * Tesselate: triangulate the contours added since the previous Tesselate.
 *
 * Returns 1 on success, 0 on failure. It first releases the arrays of the
 * previous call (pointers from the getters become invalid), then consumes
 * the pending contours, also when it fails. A failure says why in
 * GetLastTesselatorError:
 *   "no contour was added"                  no AddContour since the last call
 *   "coordinate not finite or beyond 2^60 in magnitude: contour C, point P"
 *                                           the first such point; C counts
 *                                           the AddContour calls since the
 *                                           last Tesselate and P the points
 *                                           of that contour, both from 0
 *   "out of memory"                         in this pass (see Memory
 *                                           pressure above)
 *   "an earlier allocation failed; release the tessellator"
 *                                           sticky: an AddContour or an
 *                                           earlier pass ran out of memory
 *   "invalid map<K, T> key"                 an unknown handle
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
 * Fill rules for SetFillRule. A point's winding number counts how many times
 * the contours turn counter-clockwise around it (x to the right, y up): +1
 * inside a counter-clockwise contour, -1 inside a clockwise one, the sum
 * where contours overlap.
 */
#define ORVANEL_FILL_ODD 0      /* inside where the winding number is odd (default) */
#define ORVANEL_FILL_NONZERO 1  /* inside where it is not 0 (SVG's default, TrueType glyphs) */
#define ORVANEL_FILL_POSITIVE 2 /* inside where it is above 0 */
#define ORVANEL_FILL_NEGATIVE 3 /* inside where it is below 0 */

/*
 * SetFillRule: choose which points the following Tesselate calls on this
 * handle count as inside: one of the ORVANEL_FILL_* values above. The rule
 * stays until it is set again or the handle is released; a new or recycled
 * handle starts with ORVANEL_FILL_ODD. Pending contours are kept. With
 * ORVANEL_FILL_ODD the results are exactly those of a tessellator on which
 * this was never called. Triangles turn the same way under every rule (see
 * GetElements).
 * An unknown rule changes nothing and fails with "unknown fill rule"; an
 * unknown handle fails with "invalid map<K, T> key" and changes nothing.
 */
ORVANEL_API void SetFillRule(TesselatorHandle handle, int32_t rule);

/*
 * GetLastTesselatorError: the failure message of the most recent call of
 * any other function above on the calling thread, or NULL when that call
 * did not fail. The text is owned by the library: it stays valid until the
 * thread's next call into the library, provided no other thread uses the
 * same handle meanwhile (a message that names a contour is kept with the
 * tessellator). Messages: "invalid map<K, T> key" (unknown handle), "bad
 * allocation" (memory exhausted in the registry), "unknown fill rule"
 * (SetFillRule), the reasons of a failed Tesselate and "out of memory" of
 * AddContour (see there), or the platform's text for a mutex failure.
 * This function itself never fails, allocates nothing and leaves the
 * message in place.
 */
ORVANEL_API const char* GetLastTesselatorError(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVANEL_H */
