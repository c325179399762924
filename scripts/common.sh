# shellcheck shell=bash
# What build.sh and scripts/update-abi.sh share: the tree, the build parallelism, the
# build folders of the presets, and the Debian package helpers. Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Build parallelism, decided once: every cmake --build and ctest of a run reads it
# from these two variables, the install check's client builds included.
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS CTEST_PARALLEL_LEVEL=$JOBS

# The build folder of configure preset $1. CMakePresets.json gives every preset the
# binaryDir ${sourceDir}/build-${presetName}; configure_preset checks that the two agree.
preset_dir() {
    printf '%s/build-%s\n' "$ROOT" "$1"
}

# Configures preset $1; further arguments go to cmake. cmake reads the presets from
# the directory it runs in.
configure_preset() {
    local preset=$1
    shift
    (cd "$ROOT" && cmake --preset "$preset" "$@")
    if [ ! -f "$(preset_dir "$preset")/CMakeCache.txt" ]; then
        echo "preset $preset did not configure $(preset_dir "$preset"): see binaryDir in CMakePresets.json" >&2
        return 1
    fi
}

# Whether CMakePresets.json has a preset of kind $1 (configure, build, test) named $2.
has_preset() {
    (cd "$ROOT" && cmake --list-presets="$1" 2>/dev/null) | grep -q "^  \"$2\""
}

# Whether the Debian package $1 is installed.
package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Installs the given packages (apt-get update first, non-interactive, without
# recommends; as root or through sudo). Fails when apt-get fails.
install_packages() {
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "== installing: $*"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

# Installs those of the given packages that are missing; does nothing (and needs no
# network) when all are there.
need_packages() {
    local missing=() p
    for p in "$@"; do
        package_installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] || install_packages "${missing[@]}"
}
