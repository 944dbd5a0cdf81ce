#!/usr/bin/env bash
# Fetches real map data for the tool's map test: the us-atlas TopoJSON files
# (US Census boundaries, ISC licence) from the npm registry, converted to
# GeoJSON with topojson-client. The data is never part of the repository: it
# is kept in CACHE (by default a folder of the build tree) and fetched once.
#
# usage: fetch-map-data.sh CACHE
# Writes CACHE/counties.geojson (longitude, latitude) and
# CACHE/counties-albers.geojson (projected, y down). Exits 1 with a message
# saying what is missing when npm or the registry cannot be reached, so that
# the map test fails visibly instead of passing without data.
set -euo pipefail
cache="${1:?usage: fetch-map-data.sh CACHE}"
# Pinned, so that every run tests the same data.
packages=(us-atlas@3.0.1 topojson-client@3.1.0)

if [ -s "$cache/counties.geojson" ] && [ -s "$cache/counties-albers.geojson" ]; then
    exit 0
fi
fail() {
    echo "FAIL: $*" >&2
    echo "FAIL: the map data test needs these files; it has not run." >&2
    exit 1
}
command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1 ||
    fail "npm and node are not installed (Debian: apt-get install nodejs npm)"

mkdir -p "$cache/npm"
if ! npm install --prefix "$cache/npm" --no-audit --no-fund --no-save --loglevel=error \
        "${packages[@]}" >"$cache/npm.log" 2>&1; then
    cat "$cache/npm.log" >&2
    fail "could not fetch ${packages[*]} from the npm registry (offline?)"
fi

modules="$cache/npm/node_modules"
convert() {  # TOPOJSON OUTPUT: the "counties" object as a GeoJSON FeatureCollection
    node "$modules/topojson-client/bin/topo2geo" "counties=$2.tmp" <"$1" ||
        fail "topojson-client could not convert $1"
    mv "$2.tmp" "$2"
}
convert "$modules/us-atlas/counties-10m.json" "$cache/counties.geojson"
convert "$modules/us-atlas/counties-albers-10m.json" "$cache/counties-albers.geojson"
