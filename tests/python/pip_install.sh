#!/usr/bin/env bash
# pip installs the Python package into a new virtual environment that sees
# the system's site packages (numpy), offline and with pip's own isolated
# build (the command the README gives), and runs the binding's tests
# against the installed copy.
#   pip_install.sh PYTHON SOURCE_DIR WORK_DIR     (ORVANEL_LIBRARY set)
set -euo pipefail
python="$1" source="$2" work="$3"
: "${ORVANEL_LIBRARY:?set ORVANEL_LIBRARY to the library under test}"

rm -rf "$work"
mkdir -p "$work"
# Built from a copy, so that pip's build leaves nothing in the source tree.
cp -r "$source/python" "$work/package"

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index "$work/package"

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
