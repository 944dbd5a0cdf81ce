"""Tests of the Python binding against the real library.

Run from the repository (the library found through ORVANEL_LIBRARY or the
system's path):

    ORVANEL_LIBRARY=build/liborvanel.so PYTHONPATH=python python3 -m unittest discover -s python/tests

The expected fixtures (tests/data/expected) hold exact results computed
independently; the binding must hand the rings over and the arrays back
without changing a bit.
"""

import ctypes
import glob
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy as np

import orvanel
from orvanel import _library

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.environ.get("ORVANEL_DATA_DIR", os.path.join(HERE, "..", "..", "tests", "data"))

SQUARE_WITH_HOLE = [
    [(0, 0), (10, 0), (10, 10), (0, 10)],
    [(3, 3), (7, 3), (7, 7), (3, 7)],
]


def load_fixtures():
    fixtures = {}
    for path in sorted(glob.glob(os.path.join(DATA, "expected", "*.json"))):
        with open(path) as f:
            fixtures[os.path.basename(path)] = json.load(f)
    if not fixtures:
        raise RuntimeError(f"no fixtures in {DATA}/expected (set ORVANEL_DATA_DIR)")
    return fixtures


def signed_area(vertices, triangles):
    a, b, c = (vertices[triangles[:, k]].astype(np.float64) for k in range(3))
    return 0.5 * np.sum((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1]))


def raw_failure_reason(rings):
    """The library's message for a failed pass of `rings`, through the C
    interface directly (None when it gives none)."""
    lib = _library.library()
    handle = lib.GetTesselator()
    try:
        for ring in rings:
            points = np.ascontiguousarray(np.asarray(ring, dtype=np.float32).reshape(-1, 2))
            lib.AddContour(handle, points.ctypes.data_as(ctypes.POINTER(ctypes.c_float)), len(points))
        assert not lib.Tesselate(handle), "expected the pass to fail"
        message = lib.GetLastTesselatorError()
        return message.decode() if message is not None else None
    finally:
        lib.ReleaseTesselator(handle)


class ResultsTest(unittest.TestCase):
    def test_square_with_hole(self):
        vertices, triangles = orvanel.tessellate(SQUARE_WITH_HOLE)
        self.assertEqual((vertices.dtype, vertices.shape), (np.float32, (8, 2)))
        self.assertEqual((triangles.dtype, triangles.shape), (np.int32, (8, 3)))
        self.assertTrue(((triangles >= 0) & (triangles < 8)).all())
        self.assertEqual(signed_area(vertices, triangles), 100 - 16)
        # Copies, not views of the library's arrays (those die with the pass).
        self.assertTrue(vertices.flags.owndata and triangles.flags.owndata)

    def test_every_expected_fixture_bit_for_bit(self):
        for name, case in load_fixtures().items():
            with self.subTest(name):
                vertices, triangles = orvanel.tessellate(case["rings"])
                expected_vertices = np.array(case["vertices"], dtype=np.float32).reshape(-1, 2)
                expected_triangles = np.array(case["triangles"], dtype=np.int32).reshape(-1, 3)
                np.testing.assert_array_equal(vertices.view(np.uint32), expected_vertices.view(np.uint32))
                np.testing.assert_array_equal(triangles, expected_triangles)

    def test_no_inside_area_gives_empty_arrays(self):
        for rings in ([[]], [[(0, 0), (1, 1), (2, 2)]], [[(0, 0), (4, 0), (4, 4)], [(0, 0), (4, 0), (4, 4)]]):
            with self.subTest(rings=rings):
                vertices, triangles = orvanel.tessellate(rings)
                self.assertEqual((vertices.shape, vertices.dtype), ((0, 2), np.float32))
                self.assertEqual((triangles.shape, triangles.dtype), ((0, 3), np.int32))


class FillRuleTest(unittest.TestCase):
    # Two overlapping counter-clockwise squares of side 2: the overlap
    # (area 1) winds twice. Areas by rule, counter-clockwise and clockwise.
    SQUARES = [[(0, 0), (2, 0), (2, 2), (0, 2)], [(1, 1), (3, 1), (3, 3), (1, 3)]]
    AREAS = {"odd": (6, 6), "nonzero": (7, 7), "positive": (7, 0), "negative": (0, 7)}

    def test_each_rule_fills_its_area(self):
        clockwise = [list(reversed(r)) for r in self.SQUARES]
        for rule, (ccw_area, cw_area) in self.AREAS.items():
            for rings, area in ((self.SQUARES, ccw_area), (clockwise, cw_area)):
                with self.subTest(rule=rule, clockwise=rings is clockwise):
                    vertices, triangles = orvanel.tessellate(rings, fill_rule=rule)
                    # Triangles turn as the rings do, under every rule.
                    sign = 1 if rings is self.SQUARES else -1
                    self.assertEqual(sign * signed_area(vertices, triangles), area)

    def test_odd_is_the_default(self):
        case = load_fixtures()["earcut-building.json"]
        default = orvanel.tessellate(case["rings"])
        odd = orvanel.tessellate(case["rings"], fill_rule="odd")
        np.testing.assert_array_equal(default[0].view(np.uint32), odd[0].view(np.uint32))
        np.testing.assert_array_equal(default[1], odd[1])

    def test_unknown_rule_raises(self):
        for rule in ("even", "NONZERO", "", 1, None, ["odd"]):
            with self.subTest(rule=rule):
                with self.assertRaisesRegex(ValueError, "fill_rule must be one of"):
                    orvanel.tessellate(self.SQUARES, fill_rule=rule)


class InputFormsTest(unittest.TestCase):
    """Every accepted spelling of the same rings gives the same result."""

    def setUp(self):
        self.case = load_fixtures()["earcut-building.json"]
        self.expected = orvanel.tessellate(self.case["rings"])

    def assertSameResult(self, result):
        np.testing.assert_array_equal(result[0].view(np.uint32), self.expected[0].view(np.uint32))
        np.testing.assert_array_equal(result[1], self.expected[1])

    def test_forms(self):
        rings = self.case["rings"]
        wide = [np.hstack([np.array(r, dtype=np.float64), np.zeros((len(r), 2))]) for r in rings]
        forms = {
            "tuples": tuple(tuple(tuple(p) for p in r) for r in rings),
            "float64 arrays": [np.array(r, dtype=np.float64) for r in rings],
            "float32 arrays": [np.array(r, dtype=np.float32) for r in rings],
            "Fortran order": [np.asfortranarray(np.array(r, dtype=np.float64)) for r in rings],
            "strided views": [w[:, :2] for w in wide],
            "generator": (r for r in rings),
        }
        for name, form in forms.items():
            with self.subTest(name):
                self.assertSameResult(orvanel.tessellate(form))

    def test_equal_length_rings_as_one_3d_array(self):
        rings = SQUARE_WITH_HOLE
        as_array = np.array(rings, dtype=np.float64)
        self.assertEqual(as_array.shape, (2, 4, 2))
        for got, want in zip(orvanel.tessellate(as_array), orvanel.tessellate(rings)):
            np.testing.assert_array_equal(got, want)

    def test_integers_and_float64_round_like_a_c_cast(self):
        ring = np.array([(0.1, 0.2), (10.3, 0.7), (9.9, 10.1), (1e-3, 9.7)], dtype=np.float64)
        self.assertFalse(np.array_equal(ring, ring.astype(np.float32)))  # not float32 values
        for got, want in zip(orvanel.tessellate([ring]), orvanel.tessellate([ring.astype(np.float32)])):
            np.testing.assert_array_equal(got, want)
        for got, want in zip(orvanel.tessellate([[(0, 0), (3, 0), (0, 3)]]),
                             orvanel.tessellate([[(0.0, 0.0), (3.0, 0.0), (0.0, 3.0)]])):
            np.testing.assert_array_equal(got, want)


class FailureTest(unittest.TestCase):
    def assertNoTessellatorInUse(self):
        # Handles are numbered from the count of handles in use: 0 again
        # means every earlier call gave its tessellator back.
        lib = _library.library()
        handle = lib.GetTesselator()
        lib.ReleaseTesselator(handle)
        self.assertEqual(handle, 0)

    def test_refused_input_raises_with_the_librarys_reason(self):
        cases = {
            "no ring": [],
            "NaN": [[(0, 0), (math.nan, 0), (1, 1)]],
            "infinity": [[(0, 0), (1, 0), (1, math.inf)]],
            "beyond 2^60": [[(0, 0), (1e19, 0), (1, 1)]],
            "beyond float32": [[(0, 0), (1e39, 0), (1, 1)]],
        }
        for name, rings in cases.items():
            with self.subTest(name):
                with self.assertRaises(orvanel.OrvanelError) as caught:
                    orvanel.tessellate(rings)
                error = caught.exception
                self.assertEqual(error.function, "Tesselate")
                self.assertEqual(error.reason, raw_failure_reason(rings))
                if error.reason is not None:
                    self.assertIn(error.reason, str(error))
                self.assertNoTessellatorInUse()

    def test_malformed_rings_raise_before_the_library_is_called(self):
        cases = {
            "points with z": ([[(0, 0, 0), (1, 0, 0), (1, 1, 0)]], ValueError),
            "flat coordinates": ([[0, 0, 1, 0, 1, 1]], ValueError),
            "ragged points": ([[(0, 0), (1,), (1, 1)]], ValueError),
            "not numbers": ([[("a", "b"), (1, 0), (1, 1)]], ValueError),
            "one ring without the list": (np.zeros((4, 2)), ValueError),
            "not iterable": (5, TypeError),
        }
        for name, (rings, error) in cases.items():
            with self.subTest(name):
                with self.assertRaises(error):
                    orvanel.tessellate(rings)
                self.assertNoTessellatorInUse()

    def test_success_gives_its_tessellator_back(self):
        orvanel.tessellate(SQUARE_WITH_HOLE)
        self.assertNoTessellatorInUse()


class ThreadsTest(unittest.TestCase):
    def test_parallel_calls_match_sequential_ones(self):
        cases = list(load_fixtures().values())[:24]
        expected = [orvanel.tessellate(case["rings"]) for case in cases]
        results = [None] * len(cases)

        def work(first):
            for index in range(first, len(cases), 4):
                results[index] = orvanel.tessellate(cases[index]["rings"])

        threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for got, want in zip(results, expected):
            np.testing.assert_array_equal(got[0], want[0])
            np.testing.assert_array_equal(got[1], want[1])


class ReadmeTest(unittest.TestCase):
    def test_python_snippets_run(self):
        readmes = [os.path.join(HERE, "..", "..", "README.md"), os.path.join(HERE, "..", "README.md")]
        for path in readmes:
            with open(path) as f:
                text = f.read()
            snippets = [block.split("```", 1)[0] for block in text.split("```python\n")[1:]]
            self.assertTrue(snippets, f"no Python example in {path}")
            for snippet in snippets:
                with self.subTest(os.path.relpath(path, os.path.join(HERE, "..", ".."))):
                    scope = {}
                    exec(compile(snippet, path, "exec"), scope)
                    self.assertEqual(scope["vertices"].shape, (8, 2))
                    self.assertEqual(scope["triangles"].shape, (8, 3))


class LibraryDiscoveryTest(unittest.TestCase):
    """Each way of finding the library, in a fresh interpreter that imports a
    copy of the package."""

    SCRIPT = (
        "import orvanel, sys\n"
        "v, t = orvanel.tessellate([[(0, 0), (4, 0), (4, 4), (0, 4)]])\n"
        "assert t.shape == (2, 3), t.shape\n"
        "print(orvanel.library_path())\n"
    )

    def setUp(self):
        self.library_file = _library.library()._name
        if not os.path.isabs(self.library_file):
            self.skipTest("the library under test was found by name; set ORVANEL_LIBRARY to its path")
        self.work = tempfile.mkdtemp(prefix="orvanel-python-")
        self.addCleanup(shutil.rmtree, self.work)
        self.package = os.path.join(self.work, "site", "orvanel")
        shutil.copytree(os.path.dirname(orvanel.__file__), self.package,
                        ignore=shutil.ignore_patterns("__pycache__", "*.so*", "*.dll"))

    def run_script(self, **environment):
        env = {k: v for k, v in os.environ.items()
               if k not in (_library.ENVIRONMENT_VARIABLE, "LD_LIBRARY_PATH", "PYTHONPATH")}
        env["PYTHONPATH"] = os.path.join(self.work, "site")
        env.update(environment)
        return subprocess.run([sys.executable, "-c", self.SCRIPT], cwd=self.work, env=env,
                              capture_output=True, text=True, timeout=120)

    def test_explicit_path(self):
        done = self.run_script(ORVANEL_LIBRARY=self.library_file)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), self.library_file)

    def test_wrong_explicit_path_is_an_error_not_a_fallback(self):
        missing = os.path.join(self.work, "no-such-folder", "liborvanel.so")
        shutil.copy(self.library_file, os.path.join(self.package, _library._FILE_NAMES[0]))
        done = self.run_script(ORVANEL_LIBRARY=missing)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("LibraryNotFound", done.stderr)
        self.assertIn(missing, done.stderr)

    def test_next_to_the_package(self):
        copy = os.path.join(self.package, _library._FILE_NAMES[0])
        shutil.copy(self.library_file, copy)
        done = self.run_script()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), copy)

    @unittest.skipUnless(sys.platform.startswith("linux"), "the loader's search path is LD_LIBRARY_PATH on Linux")
    def test_system_library_path(self):
        folder = os.path.join(self.work, "lib")
        os.mkdir(folder)
        shutil.copy(self.library_file, os.path.join(folder, "liborvanel.so.0"))
        done = self.run_script(LD_LIBRARY_PATH=folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "liborvanel.so.0")


if __name__ == "__main__":
    unittest.main()
