#!/usr/bin/env bash
# Installs what the build needs (when missing), builds the library and the
# orvanel tool in build/, and tessellates the bundled example:
# build/example.json (the triangles), build/example.svg and
# build/example.png (the picture).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. tools/packages.sh

# librsvg2-bin: rsvg-convert, for the PNG.
ensure_packages "${ORVANEL_BUILD_PACKAGES[@]}" librsvg2-bin

cmake -S . -B build -DORVANEL_TESTS=OFF -DORVANEL_TOOLS=ON >/dev/null
cmake --build build -j"$(build_jobs)" --target orvanel_cli >/dev/null

picture=build/example.svg
png=()
if command -v rsvg-convert >/dev/null 2>&1; then
    picture=build/example.png
    png=(--png "$picture")
fi
build/tools/orvanel examples/shape-with-hole.json -o build/example.json --svg build/example.svg "${png[@]}"
echo "picture: $root/$picture"
