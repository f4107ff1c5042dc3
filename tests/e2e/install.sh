#!/usr/bin/env bash
# What a desktop finds of the native zuvo once installed: `cmake --install`
# into a scratch prefix, and the Debian package cpack makes, each holding the
# program, its desktop entry (valid), the icon in every hicolor size, its
# manual page, and the licence, copyright and changelog; the package as
# lintian sees it, without an error or a warning.
#
# Usage: tests/e2e/install.sh [BUILD_DIR]      (default: build/linux, built)
set -uo pipefail

source "$(dirname "$0")/report.sh"

if (($# > 1)); then
    echo "usage: $0 [BUILD_DIR]" >&2
    exit 2
fi
BUILD_DIR=${1:-build/linux}
if [[ ! -x $BUILD_DIR/zuvo ]]; then
    echo "$0: $BUILD_DIR/zuvo not found; build the linux preset first" >&2
    exit 2
fi

readonly ICON_SIZES=(16 24 32 48 64 128 256)
readonly EXPECTED=(
    bin/zuvo
    share/applications/zuvo.desktop
    share/doc/zuvo/LICENSE
    share/doc/zuvo/README.md
    share/doc/zuvo/copyright
    share/doc/zuvo/changelog.gz
    share/man/man1/zuvo.1.gz
)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zuvo-install.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# missing_below ROOT: the expected files that ROOT lacks, one a line.
missing_below() {
    local file size
    for file in "${EXPECTED[@]}"; do
        [[ -f $1/$file ]] || echo "$file"
    done
    for size in "${ICON_SIZES[@]}"; do
        file="share/icons/hicolor/${size}x$size/apps/zuvo.png"
        [[ -f $1/$file ]] || echo "$file"
    done
}

# check_tree DESCRIPTION ROOT
check_tree() {
    local missing
    missing=$(missing_below "$2")
    local what="the program, its desktop entry, ${#ICON_SIZES[@]} hicolor icons, its manual page and its documents"
    if [[ -z $missing ]] && [[ -x $2/bin/zuvo ]]; then
        pass "$1: $what"
    else
        fail "$1: $what" "missing: $missing"
    fi
}

echo "# zuvo installed and packaged: $BUILD_DIR"

if cmake --install "$BUILD_DIR" --prefix "$WORK/prefix" >"$WORK/install.log" 2>&1; then
    check_tree "cmake --install" "$WORK/prefix"
    check "the installed desktop entry is valid" desktop-file-validate "$WORK/prefix/share/applications/zuvo.desktop"
else
    fail "cmake --install" "$(tail -n 5 "$WORK/install.log")"
fi

if (cd "$BUILD_DIR" && cpack -G DEB -B "$WORK/package") >"$WORK/cpack.log" 2>&1; then
    deb=$(find "$WORK/package" -maxdepth 1 -name 'zuvo_*.deb' | head -n 1)
    dpkg-deb -x "$deb" "$WORK/unpacked"
    check_tree "the Debian package $(basename "$deb")" "$WORK/unpacked/usr"
    depends=$(dpkg-deb -f "$deb" Depends)
    if [[ $depends == *libgtk-3-0* && $depends == *libcairo2* ]]; then
        pass "the package depends on the libraries zuvo links ($depends)"
    else
        fail "the package depends on the libraries zuvo links" "Depends: $depends"
    fi
    # Errors and warnings are what Debian would reject or question.
    check "lintian finds no error or warning in the package" lintian --fail-on error,warning "$deb"
else
    fail "cpack -G DEB makes a package" "$(tail -n 5 "$WORK/cpack.log")"
fi

finish
