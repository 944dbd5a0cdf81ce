"""Orvanel: tessellate planar polygons into triangles.

    >>> import orvanel
    >>> vertices, triangles = orvanel.tessellate([
    ...     [(0, 0), (10, 0), (10, 10), (0, 10)],
    ...     [(3, 3), (7, 3), (7, 7), (3, 7)],
    ... ])
    >>> vertices.shape, triangles.shape
    ((8, 2), (8, 3))

A thin ctypes layer over the library's C interface (include/orvanel.h):
every call acquires a tessellator, adds the rings, runs one pass, copies the
two output arrays and releases the tessellator again, whatever happens.
Calls from several threads run in parallel, each on its own tessellator.
"""

import ctypes

import numpy as np

from ._library import ENVIRONMENT_VARIABLE, LibraryNotFound, library, library_path

__all__ = ["tessellate", "FILL_RULES", "OrvanelError", "LibraryNotFound", "library_path", "ENVIRONMENT_VARIABLE"]
__version__ = "0.1.0"

# AddContour takes an int32_t count of points.
_MAX_POINTS = 2**31 - 1

# The fill rules by name, with their ORVANEL_FILL_* values (include/orvanel.h).
FILL_RULES = {"odd": 0, "nonzero": 1, "positive": 2, "negative": 3}


class OrvanelError(RuntimeError):
    """A call into the library failed.

    `function` names the C function that failed and `reason` holds the
    library's message for it (GetLastTesselatorError), or None when the
    library gave none.
    """

    def __init__(self, function, reason):
        self.function = function
        self.reason = reason
        super().__init__(f"{function} failed: {reason}" if reason else f"{function} failed")


def _ring_points(ring, index):
    """One ring as a C-contiguous float32 array of shape (n, 2). Float64
    input is rounded to the nearest float32, as a C cast would."""
    try:
        # A float64 beyond float32's range becomes infinity, which the
        # library then refuses with its own reason; numpy's warning would
        # only repeat it.
        with np.errstate(over="ignore"):
            points = np.asarray(ring, dtype=np.float32)
    except (TypeError, ValueError) as error:
        raise ValueError(f"ring {index}: not a sequence of (x, y) points ({error})") from None
    if points.size == 0:
        return np.empty((0, 2), dtype=np.float32)
    if points.ndim != 2 or points.shape[1] != 2:
        raise ValueError(f"ring {index}: expected points of shape (n, 2), got shape {points.shape}")
    if points.shape[0] > _MAX_POINTS:
        raise ValueError(f"ring {index}: {points.shape[0]} points, more than one contour can hold")
    return np.ascontiguousarray(points)


def _rings_points(rings):
    if isinstance(rings, np.ndarray) and rings.ndim == 2:
        raise ValueError(
            "rings must be a list of rings; for a single ring of shape (n, 2) pass [ring]"
        )
    try:
        return [_ring_points(ring, index) for index, ring in enumerate(rings)]
    except TypeError:
        raise TypeError("rings must be an iterable of rings") from None


def _check(lib, function):
    """Raises when the call just made reported a failure."""
    message = lib.GetLastTesselatorError()
    if message is not None:
        raise OrvanelError(function, message.decode("utf-8", "replace"))


def _copy_out(pointer, count, width, dtype, getter):
    if count == 0:
        return np.empty((0, width), dtype=dtype)
    if count < 0 or not pointer:
        raise OrvanelError(getter, f"no array for a count of {count}")
    # Copied: the library's array lives only until the tessellator's next pass.
    return np.ctypeslib.as_array(pointer, shape=(count, width)).copy()


def tessellate(rings, fill_rule="odd"):
    """Tessellates closed rings by a fill rule.

    rings: an iterable of rings; each ring is a sequence of (x, y) points or
    an (n, 2) array (float32 or float64; rounded to float32). The last point
    joins back to the first. Under the default odd rule holes need no
    marking: a ring inside another cuts a hole, whatever its direction.

    fill_rule: which points are inside, by their winding number (how many
    times the rings turn counter-clockwise around them, y up): "odd" (odd
    winding numbers), "nonzero" (all but 0: SVG paths and font outlines),
    "positive" (above 0) or "negative" (below 0).

    Returns (vertices, triangles): a float32 array of shape (V, 2) and an
    int32 array of shape (T, 3) of indices into vertices. Triangles turn the
    same way as the rings taken together. Input with no inside area gives
    two empty arrays.

    Raises ValueError or TypeError for input that is not a list of point
    rings or a fill rule that is none of the four, OrvanelError when the
    library refuses the input or fails (for example a coordinate that is not
    finite, or no ring at all), and LibraryNotFound when the library cannot
    be loaded.
    """
    if not isinstance(fill_rule, str) or fill_rule not in FILL_RULES:
        raise ValueError(f"fill_rule must be one of {', '.join(map(repr, FILL_RULES))}, not {fill_rule!r}")
    rule = FILL_RULES[fill_rule]
    contours = _rings_points(rings)
    lib = library()
    if rule != FILL_RULES["odd"] and not hasattr(lib, "SetFillRule"):
        raise OrvanelError("SetFillRule", f"the library at {library_path()} has no fill rules other than odd")

    handle = lib.GetTesselator()
    if handle < 0:
        _check(lib, "GetTesselator")
        raise OrvanelError("GetTesselator", None)
    try:
        if rule != FILL_RULES["odd"]:  # odd is every tessellator's default
            lib.SetFillRule(handle, rule)
            _check(lib, "SetFillRule")

        float_pointer = ctypes.POINTER(ctypes.c_float)
        for points in contours:
            lib.AddContour(handle, points.ctypes.data_as(float_pointer), points.shape[0])
            _check(lib, "AddContour")

        if not lib.Tesselate(handle):
            message = lib.GetLastTesselatorError()
            raise OrvanelError("Tesselate", message.decode("utf-8", "replace") if message else None)

        vertices = _copy_out(lib.GetVertices(handle), lib.GetVertexCount(handle), 2, np.float32, "GetVertices")
        triangles = _copy_out(lib.GetElements(handle), lib.GetElementCount(handle), 3, np.int32, "GetElements")
        return vertices, triangles
    finally:
        lib.ReleaseTesselator(handle)
