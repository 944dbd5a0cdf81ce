#!/usr/bin/env bash
# Installs what the build and the tests need (when missing), builds with
# warnings as errors and runs every test, then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test again.
# Build folders: build-tests/ and build-asan/ (override with ORVANEL_BUILD_DIR
# and ORVANEL_ASAN_BUILD_DIR). Exits non-zero when any step or test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. tools/packages.sh

# python3-venv and pkg-config: the Python binding's pip
# install test and the install consumers. python3-shapely and python3-numpy
# check the tool's areas on real map data, which nodejs and npm fetch;
# librsvg2-bin renders its pictures.
ensure_packages "${ORVANEL_BUILD_PACKAGES[@]}" libgtest-dev libbenchmark-dev python3 \
    python3-numpy python3-venv pkg-config \
    python3-shapely librsvg2-bin
# A Node.js from elsewhere (which brings its own npm) is fine too.
if ! command -v npm >/dev/null 2>&1; then
    ensure_packages nodejs npm
fi

jobs=$(build_jobs)
build="${ORVANEL_BUILD_DIR:-$root/build-tests}"
asan="${ORVANEL_ASAN_BUILD_DIR:-$root/build-asan}"

echo "== build with warnings as errors ($build)"
cmake -S . -B "$build" -DORVANEL_WERROR=ON -DORVANEL_SANITIZE=OFF -DORVANEL_BENCH=ON
cmake --build "$build" -j"$jobs"
echo "== tests"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer ($asan)"
cmake -S . -B "$asan" -DORVANEL_WERROR=ON -DORVANEL_SANITIZE=ON -DORVANEL_BENCH=OFF
cmake --build "$asan" -j"$jobs"
echo "== tests under the sanitizers"
ctest --test-dir "$asan" --output-on-failure -j"$jobs"
