#!/usr/bin/env bash
# ThreadSanitizer run of the thread stress test (standalone/thread_stress.cpp):
# the engine and the test built with -fsanitize=thread, 16 threads
# tessellating while 4 more call on handles not in use. Any race report or a
# result that differs from one thread's fails it.
# Build folder: ORVANEL_TSAN_BUILD_DIR (default build-tsan/ in the checkout).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$root/tools/packages.sh"
ensure_packages g++
build="${ORVANEL_TSAN_BUILD_DIR:-$root/build-tsan}"
mkdir -p "$build"
echo "== building the thread stress test with ThreadSanitizer ($build)"
g++ -std=c++20 -O1 -g -fsanitize=thread -ffp-contract=off -fno-fast-math -Wall -Wextra -Werror \
  -DORVANEL_BUILDING -I"$root/include" -I"$root/src" \
  "$root"/src/*/*.cpp "$root/tests/exports/standalone/thread_stress.cpp" -o "$build/thread_stress" -pthread
echo "== running it"
# halt_on_error: the first report fails the run.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$build/thread_stress" 150
