#!/usr/bin/env bash
# Renders the README's pictures with zuvo-preview from the native build, on a
# dark background so the glow reads as it does on a desktop: docs/silk.png,
# docs/sheet.png, docs/effects/NAME.png for each effect, the animations
# docs/effects/*.gif, all drawn by zuvo's own rasteriser, and docs/painters.png,
# every effect drawn by Cairo and by ours side by side. They are replaced
# together or not at all.
#   scripts/make-pictures.sh          (after cmake --build --preset native)
#   ZUVO_PREVIEW=DIR/tools/preview/zuvo-preview scripts/make-pictures.sh
#                                     (a zuvo-preview built elsewhere)
set -euo pipefail
cd "$(dirname "$0")/.."

readonly PREVIEW=${ZUVO_PREVIEW:-build/native/tools/preview/zuvo-preview}
readonly OUT=docs
readonly BACKGROUND='#0d1424'
readonly FRAME_WIDTH=560 FRAME_HEIGHT=427  # the overlay's surface at 96 DPI
readonly CENTRE=960,540                    # where the hub starts and the pointer rests
readonly AROUND_FOCUS=360x320+100+54       # a crop of the frame centred on the focus point
readonly MAX_BYTES=$((1024 * 1024))        # for any one committed picture
# The effects in menu order, as file names.
readonly NAMES=(silk cube nebula gears tactical-lock fireflies hex-shield gyroscope bubbles planet)
# The cursor effects that get an animation besides the silk: gears, tactical
# lock-on, planet.
readonly ANIMATED=(3 4 9)

if (($# != 0)); then
    echo "usage: scripts/make-pictures.sh (no arguments)" >&2
    exit 2
fi
for tool in "$PREVIEW" convert identify; do
    if ! command -v "$tool" >/dev/null; then
        echo "scripts/make-pictures.sh: $tool not found (build the native preset; install imagemagick)" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs/effects"

# The overlay's pixels over the desktop's colour.
readonly ON_DARK=(-background "$BACKGROUND" -alpha remove -alpha off)

# Every frame of DIR as a looping GIF at the run's own pace (50 ms a frame),
# with few colours and no dithering, so that it stays small: the frames
# resized or cropped as the remaining arguments say.
animate() {
    local frames=$1 out=$2
    shift 2
    convert -delay 5 -loop 0 "$frames"/frame-*.png "${ON_DARK[@]}" "$@" +dither -colors 48 -layers Optimize "$out"
}

# The silk after five seconds of wandering.
"$PREVIEW" run --ticks 100 --seed 7 --png "$work/silk.png"
convert "$work/silk.png" "${ON_DARK[@]}" "$work/docs/silk.png"

# All ten side by side at 60 %, and each one's frame cut out of the full-size
# sheet at half size: five tiles to a row, two rows, each the frame with its
# label below.
"$PREVIEW" sheet --out "$work/sheet.png"
convert "$work/sheet.png" -resize 60% "$work/docs/sheet.png"
read -r sheet_width sheet_height < <(identify -format '%w %h\n' "$work/sheet.png")
readonly columns=5 rows=2
for effect in "${!NAMES[@]}"; do
    x=$(((effect % columns) * sheet_width / columns))
    y=$(((effect / columns) * sheet_height / rows))
    convert "$work/sheet.png" -crop "${FRAME_WIDTH}x${FRAME_HEIGHT}+$x+$y" +repage -resize 50% \
        "$work/docs/effects/${NAMES[effect]}.png"
done

# Every effect's sheet frame by Cairo and by our own rasteriser, full size so
# that their antialiasing can be compared.
"$PREVIEW" compare --out "$work/docs/painters.png"

# The hub grabbed, dragged round a figure of eight a tick a step, and let go.
cat >"$work/drag.txt" <<'SCRIPT'
0 move 960 540
3 down
4 move 960 540
5 move 982 518
6 move 1002 510
7 move 1015 518
8 move 1020 540
9 move 1015 561
10 move 1002 570
11 move 982 561
12 move 960 540
13 move 937 518
14 move 917 510
15 move 904 518
16 move 900 540
17 move 904 561
18 move 917 570
19 move 937 561
20 move 960 540
22 up
SCRIPT
"$PREVIEW" run --ticks 40 --seed 7 --script "$work/drag.txt" --frames "$work/silk-drag"
animate "$work/silk-drag" "$work/docs/effects/silk-drag.gif" -resize 66%

# Each animated cursor effect from the moment the pointer comes to rest.
for effect in "${ANIMATED[@]}"; do
    "$PREVIEW" run --ticks 48 --effect "$effect" --pointer "$CENTRE" --frames "$work/effect-$effect"
    animate "$work/effect-$effect" "$work/docs/effects/${NAMES[effect]}.gif" -crop "$AROUND_FOCUS" +repage
done

# Everything rendered and small enough, so the committed pictures change together.
for file in "$work"/docs/*.* "$work"/docs/effects/*; do
    size=$(stat -c %s "$file")
    if ((size > MAX_BYTES)); then
        echo "scripts/make-pictures.sh: ${file#"$work"/} is $size bytes, over $MAX_BYTES; nothing written" >&2
        exit 1
    fi
done
cp -r "$work/docs/." "$OUT/"
for file in "$work"/docs/*.* "$work"/docs/effects/*; do
    target=$OUT/${file#"$work"/docs/}
    echo "wrote $target ($(stat -c %s "$target") bytes)"
done
