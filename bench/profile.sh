#!/usr/bin/env bash
# Where the time of our passes goes: a perf profile (flat, by function) of one
# or more benchmark inputs that bench/run.sh generated into the cache.
#
#     bash bench/profile.sh PATTERN [SECONDS]
#
# PATTERN picks the inputs by file name (bench/.cache/inputs/*PATTERN*.ovb;
# `ls bench/.cache/inputs` lists them). Inputs of the comparison repeat whole
# passes through liborvanel for SECONDS (default 2); inputs of the cost table
# ("cost-...") run one pass through the engine, stopped after SECONDS * 10.
# Needs perf (Debian: linux-perf) and a build by bench/run.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANEL_BENCH_BUILD_DIR:-$root/build-bench}"
cache="${ORVANEL_BENCH_CACHE:-$root/bench/.cache}"
pattern="${1:?usage: bash bench/profile.sh PATTERN [SECONDS]}"
seconds="${2:-2}"
command -v perf >/dev/null || { echo "error: perf not found (Debian: linux-perf)" >&2; exit 1; }

data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
found=0
for input in "$cache"/inputs/*"$pattern"*.ovb; do
    [ -e "$input" ] || continue
    found=1
    name="$(basename "$input" .ovb)"
    if [[ "$name" == cost-* ]]; then
        run=(timeout -s INT "$((seconds * 10))" "$build/bench/orvanel_pass_cost" "$input")
    else
        run=("$build/bench/orvanel_library_bench" ours "$input" --min-time "$seconds" --max-reps 100000)
    fi
    perf record -q -F 2000 -o "$data/$name.data" -- "${run[@]}" >/dev/null 2>&1 || true
    echo "== $name"
    perf report -i "$data/$name.data" --stdio --no-children --sort symbol 2>/dev/null |
        grep -v '^#' | grep -v '^$' | head -15
done
[ "$found" = 1 ] || { echo "error: no input matches $pattern in $cache/inputs (run bash bench/run.sh first)" >&2; exit 1; }
