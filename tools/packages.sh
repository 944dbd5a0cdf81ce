# Sourced by the build scripts: ensure_packages PKG... installs the Debian
# packages that are missing, and does nothing when all are present (so the
# scripts also work without root on a machine that has everything).

# What the library and the orvanel tool need to build.
ORVANEL_BUILD_PACKAGES=(cmake make g++ nlohmann-json3-dev libcli11-dev)

ensure_packages() {
    local missing=() package
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "note: not a Debian system; make sure these are installed: $*" >&2
        return 0
    fi
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "error: missing packages ${missing[*]}, and installing them needs root" >&2
            return 1
        fi
    fi
    echo "installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Parallel jobs: the machine's cores, between 2 and 4.
build_jobs() {
    local n
    n=$(nproc 2>/dev/null || echo 2)
    [ "$n" -lt 2 ] && n=2
    [ "$n" -gt 4 ] && n=4
    echo "$n"
}
