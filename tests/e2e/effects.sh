#!/usr/bin/env bash
# End-to-end run of the nine cursor effects under Wine on a private virtual X
# display: each one, chosen with the menu's command, is drawn around the
# resting pointer, and fades out to an empty overlay once the pointer moves
# fast. One check per effect.
#
# Usage: tests/e2e/effects.sh [BUILD_DIR]      (default: build/windows)
# BUILD_DIR holds zuvo.exe and tools/driver/zuvo-driver.exe. A screenshot of
# each effect goes to BUILD_DIR/e2e/effects/.
#
# Under Wine the overlay draws a few frames a second: every wait polls up to
# a bound, and nothing here depends on a frame rate.
set -uo pipefail

readonly SCREEN_W=1920 SCREEN_H=1080
readonly RADIUS=200         # px around the pointer that every effect stays within at 96 DPI
readonly MAX_OFF_CENTRE=45  # px: the mean of an effect's pixels, from the pointer
readonly COLOUR_TOLERANCE=40
readonly SHOW_WAIT=20       # s for an effect to show at rest
readonly FADE_WAIT=15       # s of fast moves for it to fade out

# command, name, pixels at least within RADIUS, mean colour and the resting
# point. The colour is the alpha-weighted mean of what the effect draws under
# Wine, within COLOUR_TOLERANCE (the nebula's drifts as its clouds turn); the
# counts are about half of what Wine shows. Together they tell the amber,
# gold, violet and pale-blue effects from the cyan ones; which cyan effect is
# drawn, the native trace tests pin.
readonly EFFECTS=(
    "2001 Cube         12000  90,235,254  480 300"
    "2002 Nebula       10000 140,145,241  960 300"
    "2003 Gears         1000  79,229,246 1440 300"
    "2004 TacticalLock  2000 251,180,69   480 540"
    "2005 Fireflies     4000 227,227,107  960 540"
    "2006 HexShield     5000  74,231,254 1440 540"
    "2007 Gyroscope     1000  86,215,254  480 780"
    "2008 Bubbles       5000 163,189,254  960 780"
    "2009 Planet       14000  79,208,254 1440 780"
)

source "$(dirname "$0")/wine-session.sh"
source "$(dirname "$0")/report.sh"
session_build_dir "$@"
session_find_python
session_artifacts e2e/effects
session_workspace effects

PROBE_SECONDS=90

# colour_near "R,G,B" "R,G,B"
colour_near() {
    awk -v p="$1" -v q="$2" -v limit="$COLOUR_TOLERANCE" 'BEGIN {
        split(p, a, ","); split(q, b, ",")
        exit !(sqrt((a[1] - b[1]) ^ 2 + (a[2] - b[2]) ^ 2 + (a[3] - b[3]) ^ 2) <= limit)
    }'
}

# centred "DX,DY": the mean of the pixels lies within MAX_OFF_CENTRE px.
centred() {
    awk -v c="$1" -v limit="$MAX_OFF_CENTRE" 'BEGIN { split(c, d, ","); exit !(d[1] ^ 2 + d[2] ^ 2 <= limit ^ 2) }'
}

# effect_shown X Y MIN COLOUR SHOT: the overlay around (X, Y) holds the
# effect; its fields are left in $WORK/around, its picture in SHOT.
effect_shown() {
    local info near colour centre
    info=$(probe around "$1" "$2" "$RADIUS" --save "$5" 2>&1) || return 1
    echo "$info" >"$WORK/around"
    near=$(field "$info" near)
    colour=$(field "$info" colour)
    centre=$(field "$info" centre)
    [[ $colour != none ]] && ((near >= $3)) && colour_near "$colour" "$4" && centred "$centre"
}

# check_effect COMMAND NAME MIN COLOUR X Y
check_effect() {
    local command=$1 name=$2 min=$3 colour=$4 x=$5 y=$6
    local description="effect $name (command $command): drawn around the resting pointer at $x,$y, gone once it moves fast"
    local shot="$ARTIFACTS/$name.png"
    timeout 10 xdotool mousemove "$x" "$y"
    if ! driver command "$command" >"$WORK/drv.log" 2>&1; then
        fail "$description" "$(cat "$WORK/drv.log")"
        return
    fi
    : >"$WORK/around"
    if ! wait_until "$SHOW_WAIT" effect_shown "$x" "$y" "$min" "$colour" "$shot"; then
        fail "$description" "last look: $(cat "$WORK/around")" \
            "expected >= $min pixels within $RADIUS px, colour near $colour, centre within $MAX_OFF_CENTRE px"
        return
    fi
    local shown faded
    shown=$(cat "$WORK/around")
    if ! faded=$(probe fade "$x" "$y" "$FADE_WAIT" 2>&1); then
        fail "$description" "shown: $shown" "$faded"
        return
    fi
    pass "$description ($(field "$shown" near) pixels, colour $(field "$shown" colour), centre off by $(field "$shown" centre); empty after $(field "$faded" seconds) s of moves)"
}

# --- run ---------------------------------------------------------------------

echo "# zuvo cursor effects end-to-end: $ZUVO_EXE"
session_open "$SCREEN_W" "$SCREEN_H"
wine "$ZUVO_EXE" >"$WORK/zuvo.log" 2>&1 &
ZUVO_PID=$!
if ! wait_until 60 overlay_shown || process_ended; then
    fail "zuvo.exe starts and shows its overlay" "$(cat "$WORK/zuvo.log")" "$(driver find 2>&1)"
    finish
fi

for row in "${EFFECTS[@]}"; do
    # shellcheck disable=SC2086 # the row's fields
    check_effect $row
done
finish
