#!/usr/bin/env bash
# Renders the README's pictures with zuvo-preview from the native build, on a
# dark background so the glow reads as it does on a desktop.
#   scripts/make-pictures.sh          (after cmake --build --preset native)
set -euo pipefail
cd "$(dirname "$0")/.."

readonly PREVIEW=build/native/tools/preview/zuvo-preview
readonly OUT=docs
readonly BACKGROUND='#0d1424'

if (($# != 0)); then
    echo "usage: scripts/make-pictures.sh (no arguments)" >&2
    exit 2
fi
for tool in "$PREVIEW" convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "scripts/make-pictures.sh: $tool not found (build the native preset; install imagemagick)" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The silk after five seconds of wandering.
"$PREVIEW" run --ticks 100 --seed 7 --png "$work/silk.png"
convert "$work/silk.png" -background "$BACKGROUND" -flatten "$work/silk-dark.png"
mv "$work/silk-dark.png" "$OUT/silk.png"
echo "wrote $OUT/silk.png"
