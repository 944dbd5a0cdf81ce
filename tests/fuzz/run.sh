#!/usr/bin/env bash
# Builds the libFuzzer target with clang (ASan + UBSan) and fuzzes the C
# interface for a bounded time: bash tests/fuzz/run.sh [SECONDS] (default 60).
# The inputs in tests/fuzz/regressions/ are replayed first and seed the run.
# A crash, a sanitizer report, bad output or a slow unit (one input taking
# more than 10 s) is a finding: the input is left in the build folder's
# findings/ (copy it to tests/fuzz/regressions/) and the script fails.
# Build folder: ORVANEL_FUZZ_BUILD_DIR (default build-fuzz/ in the checkout).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$root/tools/packages.sh"
# libFuzzer's runtime is in the compiler-rt package.
ensure_packages clang libclang-rt-dev
seconds="${1:-60}"
build="${ORVANEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
regressions="$root/tests/fuzz/regressions"
mkdir -p "$build/corpus" "$build/findings"
clang++ -std=c++20 -O1 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DORVANEL_BUILDING -I"$root/include" -I"$root/src" \
  "$root"/src/*/*.cpp "$root/tests/fuzz/standalone/tessellate_fuzz.cpp" -o "$build/tessellate_fuzz"
cd "$build"
inputs=()
for f in "$regressions"/*; do
  [ -f "$f" ] && [ "${f%.md}" = "$f" ] && inputs+=("$f")
done
if [ ${#inputs[@]} -gt 0 ]; then
  echo "== replaying ${#inputs[@]} regression inputs"
  ./tessellate_fuzz -timeout=10 "${inputs[@]}"
fi
echo "== fuzzing for $seconds s"
# A pass over a few hundred points takes milliseconds, even under the
# sanitizers; 10 s is a hang or a cost out of all proportion.
status=0
./tessellate_fuzz -max_total_time="$seconds" -timeout=10 -max_len=4096 -artifact_prefix="$build/findings/" \
  -print_final_stats=1 corpus "$regressions" || status=$?
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$build/findings")" ]; then
  echo "FAIL: the fuzzer found something; inputs in $build/findings/ (copy them to tests/fuzz/regressions/):" >&2
  ls -l "$build/findings" >&2
  exit 1
fi
echo "== no findings"
