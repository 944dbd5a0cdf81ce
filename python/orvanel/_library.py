"""Finding and loading the Orvanel shared library, and declaring its C
functions for ctypes.

The library is looked for, in this order: the path in ORVANEL_LIBRARY (when
set, nothing else is tried, so a wrong path is an error, never a silent
fallback); a copy next to this file; the system's library path.
"""

import ctypes
import ctypes.util
import os
import sys
import threading

ENVIRONMENT_VARIABLE = "ORVANEL_LIBRARY"

if sys.platform == "win32":
    _FILE_NAMES = ("Orvanel.dll",)
elif sys.platform == "darwin":
    _FILE_NAMES = ("liborvanel.0.dylib", "liborvanel.dylib")
else:
    # The soname first: it is what an installed runtime always has; the
    # unversioned link comes with development installs only.
    _FILE_NAMES = ("liborvanel.so.0", "liborvanel.so")

_lock = threading.Lock()
_library = None  # the loaded ctypes.CDLL, once the first call found it
_library_path = None  # where it was found: a path, or the name the loader resolved


class LibraryNotFound(OSError):
    """The Orvanel shared library could not be found or loaded."""


def _declare(lib):
    """Declares the argument and result types of the C interface (see
    include/orvanel.h). Handles and counts are int32_t, Tesselate returns a
    one-byte bool, the arrays and the message are pointers owned by the
    library."""
    handle = ctypes.c_int32
    lib.GetTesselator.argtypes = []
    lib.GetTesselator.restype = handle
    lib.ReleaseTesselator.argtypes = [handle]
    lib.ReleaseTesselator.restype = None
    lib.AddContour.argtypes = [handle, ctypes.POINTER(ctypes.c_float), ctypes.c_int32]
    lib.AddContour.restype = None
    lib.Tesselate.argtypes = [handle]
    lib.Tesselate.restype = ctypes.c_uint8
    lib.GetVertices.argtypes = [handle]
    lib.GetVertices.restype = ctypes.POINTER(ctypes.c_float)
    lib.GetVertexCount.argtypes = [handle]
    lib.GetVertexCount.restype = ctypes.c_int32
    lib.GetElements.argtypes = [handle]
    lib.GetElements.restype = ctypes.POINTER(ctypes.c_int32)
    lib.GetElementCount.argtypes = [handle]
    lib.GetElementCount.restype = ctypes.c_int32
    lib.GetLastTesselatorError.argtypes = []
    lib.GetLastTesselatorError.restype = ctypes.c_char_p
    # Only in libraries that have fill rules; an older one still serves the
    # default odd rule.
    if hasattr(lib, "SetFillRule"):
        lib.SetFillRule.argtypes = [handle, ctypes.c_int32]
        lib.SetFillRule.restype = None
    return lib


def _open(path):
    if sys.platform == "win32":
        # Let the DLL's own folder resolve anything it needs (it needs only
        # system DLLs today, but a copy beside other DLLs should still load).
        folder = os.path.dirname(os.path.abspath(path))
        if os.path.isdir(folder) and hasattr(os, "add_dll_directory"):
            os.add_dll_directory(folder)
    return ctypes.CDLL(path)


def _find():
    explicit = os.environ.get(ENVIRONMENT_VARIABLE)
    if explicit:
        try:
            return _open(explicit), explicit
        except OSError as error:
            raise LibraryNotFound(
                f"{ENVIRONMENT_VARIABLE}={explicit}: cannot load the Orvanel library ({error})"
            ) from None

    tried = []
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _FILE_NAMES:
        path = os.path.join(here, name)
        if os.path.exists(path):
            return _open(path), path
        tried.append(path)

    # The system's search: the loader's own path (LD_LIBRARY_PATH, the
    # ldconfig cache, the default folders), then what ctypes.util finds.
    for name in _FILE_NAMES:
        try:
            return _open(name), name
        except OSError:
            tried.append(name)
    found = ctypes.util.find_library("orvanel") or ctypes.util.find_library("Orvanel")
    if found:
        try:
            return _open(found), found
        except OSError:
            tried.append(found)

    raise LibraryNotFound(
        "cannot find the Orvanel library (tried "
        + ", ".join(tried)
        + f"); set {ENVIRONMENT_VARIABLE} to its full path, or install it "
        "(cmake --install) where the system's loader looks"
    )


def library():
    """The loaded library, found on the first call (thread-safe)."""
    global _library, _library_path
    with _lock:
        if _library is None:
            lib, path = _find()
            _library = _declare(lib)
            _library_path = path
        return _library


def library_path():
    """Where the library was found: a path, or the file name the system's
    loader resolved. Loads the library when it is not loaded yet."""
    library()
    return _library_path
