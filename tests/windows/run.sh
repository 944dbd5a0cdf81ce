#!/usr/bin/env bash
# Windows build check: cross-builds Orvanel.dll with mingw-w64, checks what it
# exports and imports, and runs every fixture through it under Wine and
# through liborvanel.so natively, with the same loader-based checker. The two
# outputs must be identical byte for byte, and the expected fixtures must
# match exactly. Then checks what the DLL's loader entry achieves
# (dll_lifecycle.exe): a thread whose every allocation fails gets neutral
# results and messages, and LoadLibrary/FreeLibrary cycles leave no more
# behind than a trivial C++ DLL linked the same way. Exits nonzero on any
# difference or failed check.
#
# Installs its Debian packages when they are missing (needs root and apt).
# Environment (all optional):
#   ORVANEL_WIN_BUILD   cross-build directory      (default /tmp/build-win)
#   ORVANEL_HOST_BUILD  host build and work files  (default /tmp/build-winhost)
#   ORVANEL_DATA        fixtures folder            (default <repo>/tests/data)
#   ORVANEL_WINEPREFIX  private Wine prefix        (default /tmp/orvanel-wine-$UID)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
data="${ORVANEL_DATA:-$root/tests/data}"
win_build="${ORVANEL_WIN_BUILD:-/tmp/build-win}"
host_build="${ORVANEL_HOST_BUILD:-/tmp/build-winhost}"
export WINEPREFIX="${ORVANEL_WINEPREFIX:-/tmp/orvanel-wine-$(id -u)}"
export WINEDEBUG=-all
# No Mono or Gecko: a console program needs neither, and their installers
# would try to download.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

say() { printf '== %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

# ---- tools -------------------------------------------------------------------
wine_bin() {
  if command -v wine64 >/dev/null 2>&1; then echo wine64
  elif [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64
  elif command -v wine >/dev/null 2>&1; then echo wine
  fi
}

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64)
command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1 || missing+=(binutils-mingw-w64-x86-64)
[ -n "$(wine_bin)" ] || missing+=(wine wine64)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v gcc >/dev/null 2>&1 || missing+=(gcc)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v python3 >/dev/null 2>&1 || missing+=(python3)
command -v clang >/dev/null 2>&1 || missing+=(clang)
command -v lld-link >/dev/null 2>&1 || missing+=(lld)
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
wine="$(wine_bin)"
[ -n "$wine" ] || fail "no wine after installation"
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3  # Debian's, with only the standard library needed
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
jobs="$(nproc 2>/dev/null || echo 4)"

[ -d "$data/expected" ] || fail "fixtures not found under $data"

# ---- builds ------------------------------------------------------------------
# A build directory configured from another checkout (CI clones elsewhere)
# would make CMake refuse; start such a directory afresh.
own_build_dir() {
  local dir="$1"
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$dir/CMakeCache.txt"; then
    say "$dir was configured from another source tree; reconfiguring"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
}
own_build_dir "$win_build"
own_build_dir "$host_build/lib"

say "cross-building Orvanel.dll in $win_build"
mkdir -p "$win_build" "$host_build"
# The README's two commands, with warnings as errors.
cmake -S "$root" -B "$win_build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DORVANEL_WERROR=ON >"$win_build/configure.log" 2>&1 ||
  { cat "$win_build/configure.log"; fail "cross configure"; }
cmake --build "$win_build" -j "$jobs" >"$win_build/build.log" 2>&1 ||
  { tail -50 "$win_build/build.log"; fail "cross build"; }
dll="$win_build/Orvanel.dll"
[ -f "$dll" ] || fail "$dll not built"
for file in libOrvanel.dll.a Orvanel.lib Orvanel.def; do
  [ -f "$win_build/$file" ] || fail "$win_build/$file not built"
done

say "checking the version resource"
version="$(sed -n 's/^#define ORVANEL_VERSION_\(MAJOR\|MINOR\|PATCH\) *\([0-9]*\)$/\2/p' "$root/include/orvanel.h" | paste -sd.)"
"$python" - "$dll" "$version" <<'PY' || fail "Orvanel.dll has no version resource for $version"
import sys
image, version = open(sys.argv[1], "rb").read(), sys.argv[2]
# The resource's strings are UTF-16: a key, padding, then its value.
for key in ("VS_VERSION_INFO", "FileVersion", "ProductVersion", "OriginalFilename"):
    if key.encode("utf-16-le") not in image:
        sys.exit(f"no {key}")
for key in ("FileVersion", "ProductVersion"):
    # The value follows the key's terminator and the padding to 4 bytes.
    at = image.find(key.encode("utf-16-le")) + 2 * len(key)
    while image[at:at + 2] == b"\0\0":
        at += 2
    if not image[at:].startswith(version.encode("utf-16-le") + b"\0\0"):
        sys.exit(f"{key} is not {version}")
print(f"version resource: {version}")
PY

say "linking against Orvanel.lib as MSVC does (clang, lld-link, no C runtime)"
clang --target=x86_64-pc-windows-msvc -ffreestanding -O2 -Wall -Wextra -Werror -I"$root/include" \
  -c "$here/standalone/msvc_link.c" -o "$host_build/msvc_link.obj"
lld-link /nologo /entry:start /subsystem:console /nodefaultlib /out:"$host_build/msvc_link.exe" \
  "$host_build/msvc_link.obj" "$win_build/Orvanel.lib" /usr/x86_64-w64-mingw32/lib/libkernel32.a
cp "$dll" "$host_build/Orvanel.dll"
msvc_rc=0
(cd "$host_build" && timeout 240 "$wine" msvc_link.exe </dev/null) >"$host_build/msvc_link.log" 2>&1 || msvc_rc=$?
[ "$msvc_rc" -eq 0 ] || { cat "$host_build/msvc_link.log"; fail "msvc_link.exe failed under Wine (exit $msvc_rc)"; }

say "building liborvanel.so in $host_build/lib"
cmake -S "$root" -B "$host_build/lib" "${generator[@]}" \
  -DORVANEL_TESTS=OFF -DORVANEL_TOOLS=OFF -DORVANEL_WERROR=ON >"$host_build/configure.log" 2>&1 ||
  { cat "$host_build/configure.log"; fail "host configure"; }
cmake --build "$host_build/lib" --target orvanel -j "$jobs" >"$host_build/build.log" 2>&1 ||
  { tail -50 "$host_build/build.log"; fail "host build"; }
so="$host_build/lib/liborvanel.so"

# ---- what the DLL exports and imports ----------------------------------------
say "checking exports and imports"
expected_exports="AddContour GetElementCount GetElements GetLastTesselatorError GetTesselator GetVertexCount GetVertices ReleaseTesselator SetFillRule Tesselate"
objdump_out="$host_build/objdump.txt"
x86_64-w64-mingw32-objdump -p "$dll" >"$objdump_out"
grep -q 'file format pei-x86-64' "$objdump_out" || fail "Orvanel.dll is not a 64-bit PE image"
# The name table follows "[Ordinal/Name Pointer] Table" in the export section.
dll_exports="$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next}
                    on && /^[ \t]*\[ *[0-9]+\] [A-Za-z_]/ {print $NF; next}
                    on && !/^[ \t]*\[/ {on=0}' "$objdump_out" | sort | tr '\n' ' ' | sed 's/ $//')"
[ "$dll_exports" = "$expected_exports" ] || fail "Orvanel.dll exports [$dll_exports], expected [$expected_exports]"
# No entry without a name either (an export by ordinal only).
rva_count="$(grep -c 'Export RVA' "$objdump_out" || true)"
[ "$rva_count" -eq 10 ] || fail "Orvanel.dll has $rva_count export entries, expected 10"
so_exports="$(nm -D --defined-only "$so" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')"
[ "$so_exports" = "$expected_exports" ] || fail "liborvanel.so exports [$so_exports], expected [$expected_exports]"
imports="$(awk '/DLL Name:/ {print $3}' "$objdump_out" | sort -u)"
for name in $imports; do
  case "$(echo "$name" | tr 'A-Z' 'a-z')" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | ntdll.dll | advapi32.dll | api-ms-win-*.dll) ;;
    *) fail "Orvanel.dll depends on $name (only system DLLs are allowed)" ;;
  esac
done
# What the loader entry does (a TLS slot at attach, everything given back at
# FreeLibrary) is checked by running it, below (dll_lifecycle).
echo "exports: $dll_exports"
echo "imports: $(echo $imports)"

# ---- the checker -------------------------------------------------------------
say "building dll_check (native and .exe)"
src="$here/standalone/dll_check.c"
gcc -std=c11 -O2 -Wall -Wextra -Werror -pthread "$src" -o "$host_build/dll_check" -ldl
x86_64-w64-mingw32-gcc-posix -std=c11 -O2 -Wall -Wextra -Werror -static "$src" -o "$host_build/dll_check.exe"
if x86_64-w64-mingw32-objdump -p "$host_build/dll_check.exe" | grep -qi 'DLL Name: Orvanel'; then
  fail "dll_check.exe must load Orvanel.dll at run time, not link to it"
fi

# The lifecycle check and a trivial C++ DLL linked the way Orvanel.dll is, as
# the yardstick for what load/unload cycles leave behind.
x86_64-w64-mingw32-gcc-posix -std=c11 -O2 -Wall -Wextra -Werror -static "$here/standalone/dll_lifecycle.c" \
  -o "$host_build/dll_lifecycle.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -shared -static -static-libgcc -static-libstdc++ \
  "$here/standalone/trivial_dll.cpp" -o "$host_build/trivial.dll"

say "converting fixtures"
"$python" "$here/standalone/cases.py" convert "$data" "$host_build/cases.txt"

# ---- run both ----------------------------------------------------------------
say "running on Linux"
"$host_build/dll_check" "$so" "$host_build/cases.txt" "$host_build/linux.txt" || linux_rc=$?

say "running under Wine ($wine, prefix $WINEPREFIX)"
cp "$dll" "$host_build/Orvanel.dll"
wine_rc=0
# Relative paths: the program runs on drive Z: in $host_build.
(cd "$host_build" && timeout 240 "$wine" dll_check.exe Orvanel.dll cases.txt windows.txt </dev/null) \
  >"$host_build/wine.log" 2>&1 || wine_rc=$?
say "loader entry under Wine: a thread without memory, load/unload cycles"
lifecycle_rc=0
(cd "$host_build" && timeout 240 "$wine" dll_lifecycle.exe Orvanel.dll trivial.dll 100 </dev/null) \
  >"$host_build/lifecycle.log" 2>&1 || lifecycle_rc=$?
grep -v -E '^wine: (created|configuration|failed to open .*rundll32)|wine32|multiarch|dpkg --add-architecture|apt-get install wine32' \
  "$host_build/lifecycle.log" || true
# Stop this prefix's wineserver instead of leaving it behind.
wineserver_bin="$(command -v wineserver || echo /usr/lib/wine/wineserver64)"
"$wineserver_bin" -k >/dev/null 2>&1 || true
if [ ! -s "$host_build/windows.txt" ]; then
  cat "$host_build/wine.log"
  fail "dll_check.exe wrote no output under Wine (exit $wine_rc)"
fi
grep -v -E '^wine: (created|configuration|failed to open .*rundll32)|wine32|multiarch|dpkg --add-architecture|apt-get install wine32' \
  "$host_build/wine.log" || true

say "comparing"
status=0
"$python" "$here/standalone/cases.py" compare "$data" "$host_build/linux.txt" "$host_build/windows.txt" || status=1
[ "${linux_rc:-0}" -eq 0 ] || { echo "native dll_check failed (exit $linux_rc)"; status=1; }
[ "$wine_rc" -eq 0 ] || { echo "dll_check.exe failed under Wine (exit $wine_rc)"; status=1; }
[ "$lifecycle_rc" -eq 0 ] || { echo "dll_lifecycle.exe failed under Wine (exit $lifecycle_rc)"; status=1; }
if [ "$status" -ne 0 ]; then
  fail "Windows and Linux results differ, or a check failed (outputs in $host_build)"
fi
say "Windows check passed"
