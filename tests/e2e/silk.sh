#!/usr/bin/env bash
# End-to-end run of the silk effect under Wine on a private virtual X display:
# the strands and the hub on the overlay's own X window, presses that pass
# through the overlay to zuvo-target.exe underneath (or, on the hub, do not),
# the hub drag, the activation staying with the window underneath, and a
# display change.
#
# Usage: tests/e2e/silk.sh [BUILD_DIR]      (default: build/windows)
# BUILD_DIR holds zuvo.exe, tools/driver/zuvo-driver.exe and
# tools/target/zuvo-target.exe. Screenshots of the overlay go to
# BUILD_DIR/e2e/silk/.
#
# Under Wine the overlay draws a few frames a second: every wait polls up to
# a bound, and nothing here depends on a frame rate.
set -uo pipefail

readonly SCREEN_W=1920 SCREEN_H=1080
readonly SMALL_W=1600 SMALL_H=900
readonly SMALL_MODELINE=(118.25 1600 1696 1856 2112 900 903 908 934 -hsync +vsync)
readonly WS_EX_TRANSPARENT=0x20
readonly CMD_SILK=2000 CMD_CURSOR_EFFECT=2005
readonly GRAB_RADIUS=26         # px at 96 DPI
# px: a held marker sways up to 2.2 px either side, so two looks at it differ
# by up to 4.4 px; finding its centre adds about 1.
readonly FOLLOW_TOLERANCE=6
readonly DROP_X=1760 DROP_Y=980 # where the hub is dragged: outside the 1600x900 screen
readonly DRAG_STEPS=8
# px from the hub's centre, on a visible pixel (a strand's end): far enough
# for the grab offset to show. A press on a fully transparent pixel passes
# through the layered window even inside the grab radius.
readonly GRAB_AT=12
readonly WANDER_AWAY=40         # px: clear of the 26 px grab radius around the resting pointer
readonly WANDER_TOP_SPEED=200   # px/s: the fastest wander cruises at 190 px/s of animation time

source "$(dirname "$0")/wine-session.sh"
source "$(dirname "$0")/report.sh"
session_build_dir "$@"
session_require "$TARGET_EXE"
session_find_python
session_artifacts e2e/silk
session_workspace silk
TARGET_LOG="$WORK/target.log"

trap release_and_clean_up EXIT

# --- tools -------------------------------------------------------------------


minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", a - b }'; }

silk_drawn() { [[ -n $(hub_of "$(probe look 2>/dev/null)") ]]; }

# The overlay's WS_EX_TRANSPARENT flag: "on" or "off".
mouse_transparency() {
    local exstyle
    exstyle=$(field "$(driver find 2>/dev/null)" exstyle)
    [[ -n $exstyle ]] || return 1
    if ((exstyle & WS_EX_TRANSPARENT)); then echo on; else echo off; fi
}

overlay_rect() {
    local info
    info=$(driver find 2>/dev/null) || return 1
    echo "$(field "$info" left) $(field "$info" top) $(field "$info" width) $(field "$info" height)"
}

# rect_inside "LEFT TOP WIDTH HEIGHT" W H: the rectangle lies on a W x H screen.
rect_inside() {
    local left top width height
    read -r left top width height <<<"$1"
    [[ -n $height ]] && ((left >= 0 && top >= 0 && left + width <= $2 && top + height <= $3))
}

# --- checks ------------------------------------------------------------------

check_silk_visible() {
    local info hub description="the silk is drawn: strands and the hub marker on the overlay's own window"
    info=$(look silk 2>&1)
    hub=$(hub_of "$info")
    local visible red green core halo
    visible=$(field "$info" visible)
    red=$(field "$info" red)
    green=$(field "$info" green)
    core=$(field "$info" core)
    halo=$(field "$info" halo)
    if [[ -n $hub ]] && ((visible >= 2000 && red >= 200 && green >= 50 && core >= 3 && halo >= 3)); then
        local hub_detail="hub at ${hub/ /,} with $core green core and $halo cyan halo pixels"
        pass "$description ($visible visible pixels, $red red and $green green strand pixels; $hub_detail)"
    else
        fail "$description" "$info" "expected a hub, >= 2000 visible, >= 200 red, >= 50 green, >= 3 core and >= 3 halo pixels"
    fi
}

check_hub_moves() {
    local first second description="the hub moves on its own between screenshots a second or more apart"
    first=$(hub_of "$(look hub-before 2>/dev/null)")
    if [[ -z $first ]]; then
        fail "$description" "no hub in the first screenshot"
        return
    fi
    local started=$SECONDS moved=0 info
    while ((SECONDS - started < 30)); do
        sleep 1
        info=$(look hub-after 2>/dev/null)
        second=$(hub_of "$info")
        [[ -n $second ]] && moved=$(distance "$first" "$second")
        at_most 5 "$moved" && break
    done
    if at_most 5 "$moved"; then
        pass "$description (${first/ /,} to ${second/ /,}, $moved px in $((SECONDS - started)) s)"
    else
        fail "$description" "hub at ${first/ /,}, then ${second:-none} after $((SECONDS - started)) s"
    fi
}

# check_press_passes KIND MIN_DISTANCE DESCRIPTION: a click on a spot of
# that kind (strand: visible pixel; clear: transparent pixel) reaches the
# window underneath.
check_press_passes() {
    local kind=$1 min_distance=$2 description=$3 press x y
    if ! press=$(probe press "$kind" "$min_distance" 2>&1); then
        fail "$description" "$press"
        return
    fi
    x=$(field "$press" x)
    y=$(field "$press" y)
    if wait_until 10 press_logged "$x" "$y"; then
        pass "$description (at $x,$y: overlay alpha $(field "$press" before) before the press, $(field "$press" after) after; WS_EX_TRANSPARENT $(mouse_transparency))"
    else
        fail "$description" "$press" "$(tail -n 5 "$TARGET_LOG")"
    fi
}

# In a cursor effect the marker is drawn right under the resting pointer and
# the whole window stays transparent to the mouse.
pointer_pixel_shown() {
    local seen
    seen=$(field "$(probe alpha "$1" "$2" 2>/dev/null)" alpha)
    [[ $seen =~ ^[0-9]+$ ]] && ((seen > 0))
}

check_cursor_effect_press() {
    local x=960 y=540 description="in a cursor effect (command $CMD_CURSOR_EFFECT) a click at the resting pointer reaches zuvo-target"
    pointer mousemove "$x" "$y"
    if ! driver command "$CMD_CURSOR_EFFECT" >"$WORK/drv.log" 2>&1; then
        fail "$description" "$(cat "$WORK/drv.log")"
        return
    fi
    if ! wait_until 20 pointer_pixel_shown "$x" "$y"; then
        fail "$description" "no visible overlay pixel under the pointer at $x,$y" "$(driver find 2>&1)"
        look cursor-effect-failed >/dev/null 2>&1
    else
        look cursor-effect >/dev/null 2>&1
        pointer click 1
        if wait_until 10 press_logged "$x" "$y"; then
            pass "$description (the overlay is drawn under the pointer at $x,$y)"
        else
            fail "$description" "$(tail -n 5 "$TARGET_LOG")" "$(driver find 2>&1)"
        fi
    fi
    check "command $CMD_SILK (back to the silk effect) is delivered" driver command "$CMD_SILK"
    wait_until 20 silk_drawn
}

# What Windows says of the overlay, and zuvo-target's last lines, when the
# hub does not follow.
follow_details() {
    driver find 2>&1
    tail -n 2 "$TARGET_LOG"
}

# wander_from "X Y" START: polls the hub until it is WANDER_AWAY px from
# the drop point (X, Y), left at time START ($EPOCHREALTIME). A hub that
# starts from rest there never moves faster than its top cruising speed; a
# jump elsewhere would.
wander_from() {
    local drop=$1 previous=$1 last_time=$2 info hub now gap step
    local deadline=$((SECONDS + 40))
    while ((SECONDS < deadline)); do
        sleep 0.5
        info=$(look wander 2>/dev/null)
        now=$EPOCHREALTIME
        hub=$(hub_of "$info") || continue
        gap=$(distance "$drop" "$hub")
        step=$(distance "$previous" "$hub")
        if ! at_most "$step" "$(awk -v a="$last_time" -v b="$now" -v v="$WANDER_TOP_SPEED" \
            'BEGIN { print v * (b - a) + 10 }')"; then
            echo "the hub jumped $step px, from ${previous/ /,} to ${hub/ /,}, in $(minus "$now" "$last_time") s"
            return 1
        fi
        previous=$hub
        last_time=$now
        if at_most "$WANDER_AWAY" "$gap"; then
            echo "at ${hub/ /,}, $gap px from the drop point ${drop/ /,} after $(minus "$now" "$2") s, never faster than $WANDER_TOP_SPEED px/s"
            return 0
        fi
    done
    echo "the hub stayed within $WANDER_AWAY px of the drop point ${drop/ /,} (last ${hub:-none})"
    return 1
}

check_press_and_drag() {
    local buttons_before press info pointer_x pointer_y held
    buttons_before=$(buttons_logged)
    if ! press=$(probe press-hub 1.0 "$GRAB_AT" 2>&1); then
        fail "a press on the hub is taken by the overlay" "$press"
        return
    fi
    read -r pointer_x pointer_y <<<"$(field "$press" pointer | tr , ' ')"
    # While held the hub stands still at the grab offset (its marker lifts
    # as the drag tension rises, within the tolerance once it has risen).
    sleep 1.5
    if (($(buttons_logged) == buttons_before)); then
        pass "a press on the hub, $GRAB_AT px from its centre after resting there for 1 s, does not reach zuvo-target (pressed at $pointer_x,$pointer_y)"
    else
        fail "a press on the hub does not reach zuvo-target" "$press" "$(tail -n 3 "$TARGET_LOG")"
    fi
    info=$(look drag-held 2>&1)
    held=$(hub_of "$info")
    if [[ -z $held ]]; then
        fail "the held hub is drawn" "$info"
        pointer mouseup 1
        return
    fi
    local offset_x offset_y
    read -r offset_x offset_y <<<"$(awk -v px="$pointer_x" -v py="$pointer_y" -v h="$held" \
        'BEGIN { split(h, c, " "); printf "%.1f %.1f\n", px - c[1], py - c[2] }')"
    local transparency
    transparency=$(mouse_transparency)
    if at_most "$(distance "0 0" "$offset_x $offset_y")" "$GRAB_RADIUS" && [[ $transparency == off ]]; then
        pass "the pressed hub is held at grab offset $offset_x,$offset_y from the pointer (inside the $GRAB_RADIUS px radius; WS_EX_TRANSPARENT off)"
    else
        fail "the pressed hub is held within the $GRAB_RADIUS px grab radius, the overlay not transparent to the mouse" \
            "press: $press" "held: $info" "WS_EX_TRANSPARENT: ${transparency:-unknown}"
    fi

    local end_x end_y step x y
    end_x=$(awk -v d="$DROP_X" -v o="$offset_x" 'BEGIN { printf "%d\n", d + o }')
    end_y=$(awk -v d="$DROP_Y" -v o="$offset_y" 'BEGIN { printf "%d\n", d + o }')
    for ((step = 1; step <= DRAG_STEPS; step++)); do
        x=$((pointer_x + (end_x - pointer_x) * step / DRAG_STEPS))
        y=$((pointer_y + (end_y - pointer_y) * step / DRAG_STEPS))
        pointer mousemove "$x" "$y"
        sleep 0.2
        if ((step == DRAG_STEPS / 2)); then
            check_follows "halfway through the drag the hub follows the pointer at the grab offset" \
                "$x" "$y" "$offset_x" "$offset_y" drag-halfway
        fi
    done
    check_follows "at the end of the drag the hub follows the pointer at the grab offset" \
        "$end_x" "$end_y" "$offset_x" "$offset_y" drag-end
    local dropped
    dropped=$(hub_of "$(probe look 2>/dev/null)")
    pointer mouseup 1
    local released=$EPOCHREALTIME wander
    if [[ -n $dropped ]] && wander=$(wander_from "$dropped" "$released"); then
        pass "after release the hub wanders on from where it was dropped ($wander)"
    else
        fail "after release the hub wanders on from where it was dropped" "${wander:-no hub before the release}"
    fi
    if (($(buttons_logged) == buttons_before)); then
        pass "neither the press on the hub nor the release after the drag reaches zuvo-target"
    else
        fail "neither the press on the hub nor the release after the drag reaches zuvo-target" "$(tail -n 3 "$TARGET_LOG")"
    fi
    check "with the hub gone from the resting pointer the overlay is transparent to the mouse again" \
        wait_until 10 transparent_to_mouse
}

transparent_to_mouse() { [[ $(mouse_transparency) == on ]]; }

check_activation_kept() {
    local description="zuvo-target stays the active window through the presses and the drag"
    if target_active && ! grep -q '^active 0' "$TARGET_LOG"; then
        pass "$description (its log: $(grep -c '^active' "$TARGET_LOG") activation line(s), none lost)"
    else
        fail "$description" "$(cat "$TARGET_LOG")"
    fi
}

placed_inside() { rect_inside "$(overlay_rect)" "$1" "$2"; }

# check_display_change W H: the overlay re-places itself on a W x H screen
# and draws the silk there again.
check_display_change() {
    local width=$1 height=$2 before after info hub status
    before=$(overlay_rect)
    # Wine has once ended a mode switch with a failure and not a word; the
    # same switch again is harmless, so a second try tells a passing fault
    # from a real one.
    driver display "$width" "$height" >"$WORK/drv.log" 2>&1
    status=$?
    if ((status != 0)); then
        echo "zuvo-driver display $width $height ended with status $status ($(cat "$WORK/drv.log"));" \
            "trying it once more" >&2
        driver display "$width" "$height" >"$WORK/drv.log" 2>&1
        status=$?
        if ((status != 0)); then
            fail "the display changes to ${width}x$height" "zuvo-driver ended with status $status twice" \
                "$(cat "$WORK/drv.log")"
            return
        fi
    fi
    if wait_until 30 placed_inside "$width" "$height"; then
        after=$(overlay_rect)
        pass "display ${width}x$height: the overlay re-places itself inside the new screen (${before// /,} to ${after// /,})"
    else
        fail "display ${width}x$height: the overlay re-places itself inside the new screen" "before: $before" "now: $(overlay_rect)"
    fi
    wait_until 30 silk_drawn
    info=$(look "display-${width}x$height" 2>&1)
    hub=$(hub_of "$info")
    local hub_x hub_y
    read -r hub_x hub_y <<<"$hub"
    # Near a corner of the screen only a quarter of the strands are there.
    if [[ -n $hub ]] && at_most "$hub_x" "$width" && at_most "$hub_y" "$height" &&
        (($(field "$info" visible) >= 1000)); then
        pass "display ${width}x$height: the silk is drawn again (hub at ${hub/ /,}, $(field "$info" visible) visible pixels)"
    else
        fail "display ${width}x$height: the silk is drawn again" "$info"
    fi
}

check_display_changes() {
    local before description="after the drag the overlay lies beyond the ${SMALL_W}x$SMALL_H screen to come"
    before=$(overlay_rect)
    if [[ -n $before ]] && ! rect_inside "$before" "$SMALL_W" "$SMALL_H"; then
        pass "$description (${before// /,})"
    else
        fail "$description" "rect ${before:-unknown}"
    fi
    # Xvfb offers only the size it started with; Wine switches among the
    # modes the X server lists.
    xrandr --newmode "${SMALL_W}x${SMALL_H}_silk" "${SMALL_MODELINE[@]}" >/dev/null 2>&1
    xrandr --addmode screen "${SMALL_W}x${SMALL_H}_silk" >/dev/null 2>&1
    check_display_change "$SMALL_W" "$SMALL_H"
    check_display_change "$SCREEN_W" "$SCREEN_H"
}

# --- run ---------------------------------------------------------------------

echo "# zuvo silk end-to-end: $ZUVO_EXE"
session_open "$SCREEN_W" "$SCREEN_H"

session_start_target "$SCREEN_W" "$SCREEN_H" "$TARGET_LOG"
if wait_until 60 target_shown && wait_until 10 target_active; then
    pass "zuvo-target covers the screen (1 px border) and is the active window"
else
    fail "zuvo-target covers the screen (1 px border) and is the active window" "$(cat "$WORK/target.out" "$TARGET_LOG" 2>&1)"
    finish
fi

wine "$ZUVO_EXE" >"$WORK/zuvo.log" 2>&1 &
ZUVO_PID=$!
if wait_until 60 overlay_shown && ! process_ended && wait_until 30 silk_drawn; then
    pass "zuvo.exe starts and draws the silk over zuvo-target"
else
    fail "zuvo.exe starts and draws the silk over zuvo-target" "$(cat "$WORK/zuvo.log")" "$(driver find 2>&1)"
    finish
fi

check_silk_visible
check_hub_moves
check_press_passes strand 100 "a press on a visible strand pixel 100+ px from the hub reaches zuvo-target"
check_press_passes clear 120 "a press on a transparent pixel of the overlay reaches zuvo-target"
check_cursor_effect_press
check_press_and_drag
check_activation_kept
check_display_changes
finish
