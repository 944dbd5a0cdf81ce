#!/usr/bin/env bash
# Differential check: builds the shared library of an older commit and of the
# working tree, runs the same seeded stream of inputs (random polygons with
# crossings, collinear runs, duplicates, holes, degenerate and scaled inputs,
# heavily self-crossing tangles, grids of many holes, and every fixture of
# tests/data) through the C interface of each, and
# compares everything the caller can observe, byte for byte. When both have
# fill rules, a third of the random cases also run under the other rules. Use it for any
# change that must not change a bit of output.
#
#   bash tools/diffcheck.sh [BASE_REV]      (default BASE_REV: main)
#
# Settings (environment):
#   DIFFCHECK_DIR    work folder (default build-diffcheck/ in the checkout,
#                    not a shared temporary folder: the base library found
#                    there is reused and loaded); the base build goes to
#                    DIFFCHECK_DIR/base-<sha>, reused when there
#   DIFFCHECK_NEW    build folder of the working tree (default DIFFCHECK_DIR/new)
#   DIFFCHECK_CASES  number of random cases (default 4000)
#   DIFFCHECK_SEED   seed of the random stream (default 1)
# Exits 0 when both builds agree, 1 with the first differing case otherwise.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. tools/packages.sh
ensure_packages cmake make g++ nlohmann-json3-dev

base_rev="${1:-main}"
work="${DIFFCHECK_DIR:-$root/build-diffcheck}"
cases="${DIFFCHECK_CASES:-4000}"
seed="${DIFFCHECK_SEED:-1}"
jobs=$(build_jobs)
sha="$(git rev-parse --verify "$base_rev^{commit}")"
base_src="$work/base-$sha-src"
base_build="$work/base-$sha"
new_build="${DIFFCHECK_NEW:-$work/new}"
mkdir -p "$work"

library_only=(-DORVANEL_TESTS=OFF -DORVANEL_TOOLS=OFF -DORVANEL_BENCH=OFF -DORVANEL_SANITIZE=OFF)

if [ ! -f "$base_build/liborvanel.so" ]; then
  echo "== base $base_rev ($sha)"
  rm -rf "$base_src"
  mkdir -p "$base_src"
  git archive "$sha" | tar -x -C "$base_src"
  cmake -S "$base_src" -B "$base_build" "${library_only[@]}" >/dev/null
  cmake --build "$base_build" -j"$jobs" --target orvanel >/dev/null
fi

echo "== working tree"
cmake -S "$root" -B "$new_build" "${library_only[@]}" >/dev/null
cmake --build "$new_build" -j"$jobs" --target orvanel >/dev/null

driver="$work/driver"
g++ -std=c++20 -O2 -Wall -Wextra -o "$driver" tools/diffcheck/driver.cpp -ldl

has_rules() { nm -D --defined-only "$1" | grep -qw SetFillRule; }
rules=0
if has_rules "$base_build/liborvanel.so" && has_rules "$new_build/liborvanel.so"; then
  rules=1
fi

echo "== $cases random cases and the fixtures, seed $seed$([ $rules = 1 ] && echo ', with fill rules')"
"$driver" "$base_build/liborvanel.so" tests/data "$cases" "$seed" "$work/base.raw" $rules >"$work/base.txt"
"$driver" "$new_build/liborvanel.so" tests/data "$cases" "$seed" "$work/new.raw" $rules >"$work/new.txt"

total=$(wc -l <"$work/new.txt")
if cmp -s "$work/base.raw" "$work/new.raw" && cmp -s "$work/base.txt" "$work/new.txt"; then
  echo "diffcheck: $total passes identical to $base_rev"
  exit 0
fi
echo "diffcheck: outputs differ from $base_rev; first differing case:"
diff "$work/base.txt" "$work/new.txt" | head -4
exit 1
