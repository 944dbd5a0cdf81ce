#!/usr/bin/env bash
# Builds the libFuzzer target with clang (ASan + UBSan) and fuzzes the C
# interface for a while: bash tests/fuzz/run.sh [SECONDS] (default 60).
# Findings are written to the build folder (crash-*, timeout-*).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
build="${ORVANEL_FUZZ_BUILD_DIR:-/tmp/orvanel-fuzz}"
mkdir -p "$build/corpus"
clang++ -std=c++20 -O1 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DORVANEL_BUILDING -I"$root/include" -I"$root/src" \
  "$root"/src/*/*.cpp "$root/tests/fuzz/standalone/tessellate_fuzz.cpp" -o "$build/tessellate_fuzz"
cd "$build"
# A pass over a few hundred points takes milliseconds; 10 s means a hang.
./tessellate_fuzz -max_total_time="$seconds" -timeout=10 -max_len=4096 corpus
