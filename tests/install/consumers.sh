#!/usr/bin/env bash
# Builds and installs Orvanel from SOURCE_DIR twice (shared, then static with
# -DBUILD_SHARED_LIBS=OFF) into WORK_DIR, checks the installed files, and
# builds the consumer program (consumer/) three ways for each: through the
# installed CMake package, through the installed orvanel.pc, and from the
# source tree through add_subdirectory. Each program runs and must succeed.
#   consumers.sh SOURCE_DIR WORK_DIR     (CC, CXX, CMAKE_GENERATOR optional)
set -euo pipefail
source="$(cd "$1" && pwd)"
work="$2"
cc="${CC:-cc}"
jobs=2

say() { printf '== %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
# Runs a command quietly; shows its output when it fails.
quiet() {
  local log="$work/last.log"
  "$@" >"$log" 2>&1 || { cat "$log"; fail "$*"; }
}

version="$(sed -n 's/^#define ORVANEL_VERSION_\(MAJOR\|MINOR\|PATCH\) *\([0-9]*\)$/\2/p' "$source/include/orvanel.h" | paste -sd.)"
major="${version%%.*}"
# The header's functions: the only names either library may make global.
api="$(sed -n 's/^ORVANEL_API .*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$source/include/orvanel.h" | sort)"
[ -n "$api" ] || fail "no ORVANEL_API function found in the header"

compilers=()
[ -n "${CC:-}" ] && compilers+=("-DCMAKE_C_COMPILER=$CC")
[ -n "${CXX:-}" ] && compilers+=("-DCMAKE_CXX_COMPILER=$CXX")

run_consumer() {
  local output
  output="$("$@")" || fail "consumer failed: $*"
  case "$output" in
    "consumer: Orvanel $version, "*) echo "   $output" ;;
    *) fail "unexpected consumer output: $output" ;;
  esac
}

rm -rf "$work"
mkdir -p "$work"
for variant in shared static; do
  if [ "$variant" = shared ]; then shared=ON; else shared=OFF; fi
  dir="$work/$variant"
  prefix="$dir/prefix"
  lib="$prefix/lib"

  say "$variant: build and install (prefix $prefix)"
  # The prefix is given only at install time, as a packager would.
  quiet cmake -S "$source" -B "$dir/build" "${compilers[@]}" -DBUILD_SHARED_LIBS=$shared -DORVANEL_TESTS=OFF
  quiet cmake --build "$dir/build" -j"$jobs"
  quiet cmake --install "$dir/build" --prefix "$prefix"

  say "$variant: installed files"
  [ -f "$prefix/include/orvanel.h" ] || fail "no include/orvanel.h"
  [ -f "$lib/cmake/Orvanel/OrvanelConfig.cmake" ] || fail "no CMake package"
  [ "$("$prefix/bin/orvanel" --version)" = "orvanel $version" ] || fail "installed tool does not run"
  if [ $shared = ON ]; then
    [ -f "$lib/liborvanel.so.$version" ] || fail "no liborvanel.so.$version"
    [ "$(readlink "$lib/liborvanel.so.$major")" = "liborvanel.so.$version" ] || fail "liborvanel.so.$major is not a link to liborvanel.so.$version"
    [ "$(readlink "$lib/liborvanel.so")" = "liborvanel.so.$major" ] || fail "liborvanel.so is not a link to liborvanel.so.$major"
    soname="$(readelf -d "$lib/liborvanel.so.$version" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')"
    [ "$soname" = "liborvanel.so.$major" ] || fail "soname is '$soname', expected liborvanel.so.$major"
    globals="$(nm -D --defined-only "$lib/liborvanel.so" | awk '$2 == "T" {print $3}' | sort)"
    # What a runtime package holds: the library under its soname and the tool.
    quiet cmake --install "$dir/build" --prefix "$dir/runtime" --component Runtime
    runtime="$(cd "$dir/runtime" && find . ! -type d | sort | tr '\n' ' ')"
    [ "$runtime" = "./bin/orvanel ./lib/liborvanel.so.$major ./lib/liborvanel.so.$version " ] ||
      fail "the Runtime component holds: $runtime"
  else
    [ -f "$lib/liborvanel.a" ] || fail "no liborvanel.a"
    [ ! -e "$lib/liborvanel.so" ] || fail "a static build installed liborvanel.so"
    # Every global name the archive defines, of any kind.
    globals="$(nm -g --defined-only "$lib/liborvanel.a" | awk 'NF == 3 {print $3}' | sort)"
  fi
  [ "$globals" = "$api" ] || fail "global names differ from the header's functions:
$(diff <(echo "$api") <(echo "$globals") || true)"

  say "$variant: consumer through the CMake package"
  quiet cmake -S "$source/tests/install/consumer" -B "$dir/package" "${compilers[@]}" \
    -DORVANEL_FROM=package -DCMAKE_PREFIX_PATH="$prefix"
  quiet cmake --build "$dir/package"
  run_consumer "$dir/package/consumer"

  say "$variant: consumer through pkg-config"
  export PKG_CONFIG_PATH="$lib/pkgconfig"
  [ "$(pkg-config --modversion orvanel)" = "$version" ] || fail "pkg-config --modversion"
  flags="$(pkg-config --cflags --libs orvanel)"
  echo "   pkg-config --cflags --libs orvanel: $flags"
  # shellcheck disable=SC2086 # the flags are words
  quiet "$cc" -std=c99 -Wall -Wextra -Werror -pedantic "$source/tests/install/consumer/consumer.c" \
    $flags -o "$dir/pc-consumer"
  if [ $shared = ON ]; then
    run_consumer env LD_LIBRARY_PATH="$lib" "$dir/pc-consumer"
    # The README's C example, built as the README says.
    awk '/^```c$/ {on = 1; next} /^```$/ && on {exit} on' "$source/README.md" >"$dir/readme_example.c"
    # shellcheck disable=SC2086
    quiet "$cc" -std=c99 "$dir/readme_example.c" $flags -o "$dir/readme_example"
    triangles="$(LD_LIBRARY_PATH="$lib" "$dir/readme_example" | grep -c '^triangle [0-9]*: ')" ||
      fail "the README's C example failed"
    [ "$triangles" -eq 8 ] || fail "the README's C example printed $triangles triangles, expected 8"
    echo "   README example: $triangles triangles"
  else
    ! readelf -d "$dir/pc-consumer" | grep -q 'liborvanel' || fail "static consumer needs liborvanel.so"
    run_consumer "$dir/pc-consumer"
  fi
  unset PKG_CONFIG_PATH

  # The parent's build type, set or not, must be left as it is.
  if [ $shared = ON ]; then build_type=; else build_type=Debug; fi
  say "$variant: consumer through add_subdirectory (parent's build type '${build_type}')"
  quiet cmake -S "$source/tests/install/consumer" -B "$dir/subdirectory" "${compilers[@]}" \
    -DORVANEL_FROM=subdirectory -DORVANEL_SOURCE_DIR="$source" -DCMAKE_BUILD_TYPE="$build_type" \
    -DBUILD_SHARED_LIBS=$shared
  quiet cmake --build "$dir/subdirectory" -j"$jobs"
  run_consumer "$dir/subdirectory/consumer"
done
say "all consumers built and ran"
