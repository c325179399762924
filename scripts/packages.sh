# shellcheck shell=bash
# Debian package helpers shared by build.sh and scripts/*.sh. Sourced, not run.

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
