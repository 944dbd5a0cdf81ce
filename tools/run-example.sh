#!/usr/bin/env bash
# Installs what the build needs (when missing), builds the library and the
# orvanel tool in build/, and tessellates the bundled example:
# build/example.json (the triangles) and build/example.svg (the picture).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. tools/packages.sh

ensure_packages cmake make g++ nlohmann-json3-dev

cmake -S . -B build -DORVANEL_TESTS=OFF -DORVANEL_TOOLS=ON >/dev/null
cmake --build build -j"$(build_jobs)" --target orvanel_cli >/dev/null

build/tools/orvanel examples/shape-with-hole.json -o build/example.json --svg build/example.svg
if command -v rsvg-convert >/dev/null 2>&1; then
    rsvg-convert build/example.svg -o build/example.png
    echo "png:    build/example.png"
fi
echo "picture: $root/build/example.svg"
