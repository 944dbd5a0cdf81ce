#!/usr/bin/env bash
# pip installs the Python package into a new virtual environment that sees
# the system's site packages (numpy, setuptools, wheel), offline, and runs
# the binding's tests against the installed copy.
#   pip_install.sh PYTHON SOURCE_DIR WORK_DIR     (ORVANEL_LIBRARY set)
set -euo pipefail
python="$1" source="$2" work="$3"
: "${ORVANEL_LIBRARY:?set ORVANEL_LIBRARY to the library under test}"

rm -rf "$work"
mkdir -p "$work"
# Built from a copy: setuptools writes build/ and *.egg-info beside the
# sources, and the source tree stays clean.
cp -r "$source/python" "$work/package"
rm -rf "$work/package/build" "$work/package"/*.egg-info

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index "$work/package"

# From a folder where only the installed copy can be imported.
cd "$work"
"$work/venv/bin/python" -c '
import os, sys, orvanel
where = os.path.realpath(orvanel.__file__)
venv = os.path.realpath(sys.argv[1])
assert where.startswith(venv + os.sep), f"imported {where}, not the installed copy"
print("installed:", where)
' "$work/venv"
"$work/venv/bin/python" -m unittest discover -s "$source/python/tests"
