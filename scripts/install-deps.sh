#!/usr/bin/env bash
# Installs the Debian packages that building and testing zuvo need, and only
# those that are missing. Sourced by scripts/test.sh and scripts/run.sh; can
# also run on its own. Extra package names given as arguments are added.
set -euo pipefail

ZUVO_PACKAGES=(
    cmake ninja-build g++ pkg-config libcairo2-dev libx11-dev
    clang libclang-rt-14-dev
    googletest libgtest-dev libbenchmark-dev
    g++-mingw-w64-x86-64-posix wine wine64
    xvfb xdotool x11-apps x11-utils x11-xserver-utils imagemagick libgl1-mesa-dri fonts-wqy-microhei python3
    libgtk-3-dev libxext-dev libxrandr-dev xcompmgr trayer desktop-file-utils dpkg-dev lintian i3lock
    dbus-daemon python3-gi xfce4-panel
)

package_installed() {
    [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]
}

install_missing_packages() {
    local missing=() package
    for package in "${ZUVO_PACKAGES[@]}" "$@"; do
        package_installed "$package" || missing+=("$package")
    done
    ((${#missing[@]} == 0)) && return 0

    local sudo=()
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null; then
            echo "install-deps: missing packages (${missing[*]}) and not root; install them and retry" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    install_missing_packages "$@"
fi
