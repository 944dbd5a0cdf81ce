#!/usr/bin/env bash
# Builds the benchmarks and runs them: the comparison with other libraries
# (peers) and the cost table (cost), or the sections named:
#
#     bash bench/run.sh [peers] [cost] [--timeout S] [--cost-timeout S] [--min-time S]
#
# Installs the Debian packages it needs when missing; npm packages (earcut,
# topojson-client and the world-atlas map) go into the cache folder,
# bench/.cache/ (ORVANEL_BENCH_CACHE; not part of the repository). Builds in
# build-bench/ (ORVANEL_BENCH_BUILD_DIR). Writes the tables and the plot to
# bench/results/ (ORVANEL_BENCH_OUT).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. tools/packages.sh

ensure_packages cmake make g++ libbenchmark-dev nlohmann-json3-dev libcgal-dev \
    python3 python3-numpy python3-matplotlib python3-mapbox-earcut
# nodejs from another source may bring its own npm, which Debian's npm
# package would conflict with.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    ensure_packages nodejs npm
fi

build="${ORVANEL_BENCH_BUILD_DIR:-$root/build-bench}"
cache="${ORVANEL_BENCH_CACHE:-$root/bench/.cache}"
out="${ORVANEL_BENCH_OUT:-$root/bench/results}"
# Debian's interpreter: the numpy, matplotlib and earcut packages belong to it.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

mkdir -p "$cache"
# Exact versions, so that runs compare the same code.
npm_packages=(earcut@3.2.5 topojson-client@3.1.0 world-atlas@2.0.2)
if [ ! -f "$cache/installed" ] || [ "$(cat "$cache/installed")" != "${npm_packages[*]}" ]; then
    echo "== npm packages into $cache"
    npm install --prefix "$cache" --no-audit --no-fund --no-save "${npm_packages[@]}"
    echo "${npm_packages[*]}" > "$cache/installed"
fi

echo "== build ($build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANEL_BENCH=ON -DORVANEL_BENCH_CGAL=ON \
    -DORVANEL_TESTS=OFF -DORVANEL_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$(build_jobs)" --target orvanel_library_bench orvanel_pass_cost orvanel_cgal_bench

echo "== run"
"$python" bench/run.py --build "$build" --cache "$cache" --out "$out" "$@"
