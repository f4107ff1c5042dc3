#!/usr/bin/env bash
# End-to-end run of the native zuvo on a private virtual X display with a
# compositing manager (xcompmgr) and a tray host (trayer): one instance at a
# time, the overlay window and its pixels, presses that pass through it to
# zuvo-x11-target underneath (or, on the hub, drag it), the focus staying
# with the window underneath, the tray icon and its menu, pause and resume, a
# display change, the ways zuvo ends, and zuvo without a tray, without a
# compositor and without a display.
#
# Usage: tests/e2e/x11.sh [BUILD_DIR]      (default: build/linux)
# BUILD_DIR holds zuvo and tools/x11-target/zuvo-x11-target. Screenshots go to
# BUILD_DIR/e2e/x11/.
set -uo pipefail

readonly SCREEN_W=1920 SCREEN_H=1080
readonly SMALL_W=1600 SMALL_H=900
readonly SMALL_MODELINE=(118.25 1600 1696 1856 2112 900 903 908 934 -hsync +vsync)
# Layout at 96 DPI: a 560x427 surface centred on the hub, which starts at the
# screen centre: (960 - 280, 540 - 213.5) = (680, 326.5), placed truncated.
readonly EXPECT_LEFT=680 EXPECT_TOP=326 EXPECT_W=560 EXPECT_H=427
readonly GRAB_AT=12                # px from the hub's centre, on a visible pixel
readonly GRAB_RADIUS=26
readonly FOLLOW_TOLERANCE=6
readonly DROP_X=1760 DROP_Y=980    # where the hub is dragged: outside the 1600x900 screen
readonly DRAG_STEPS=8
readonly EFFECT_RADIUS=200         # px around the pointer that every effect stays within at 96 DPI
readonly TRAY_H=24                 # trayer's strip along the top edge, which the target leaves free

source "$(dirname "$0")/x11-session.sh"
source "$(dirname "$0")/report.sh"

native_e2e_start x11 "$@"

# --- tools -------------------------------------------------------------------

screenshot() { session_screenshot "$ARTIFACTS/$1.png"; }

# "LEFT TOP WIDTH HEIGHT" of the overlay.
overlay_rect() {
    local info
    info=$(overlay_info) || return 1
    awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
             /^ *Width/ { w = $2 } /^ *Height/ { h = $2 }
             END { printf "%d %d %d %d\n", x, y, w, h }' <<<"$info"
}
# The top shown window of the root's children (xwininfo lists them top
# first): GTK keeps unmapped override-redirect windows of its own above.
top_shown_window() {
    local id
    for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ { print $1 }'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# --- checks ------------------------------------------------------------------

# One that waited for the first to end would be stopped by timeout (124).
check_second_instance() {
    local status
    timeout 30 "$ZUVO" >"$WORK/second.log" 2>&1
    status=$?
    if ((status == 0)) && ! process_ended; then
        pass "a second zuvo exits by itself with code 0 while the first runs on"
    else
        fail "a second zuvo exits by itself with code 0 while the first runs on" "exit code $status" \
            "$(cat "$WORK/second.log")"
    fi
}

placed_by_layout() { [[ $(overlay_rect) == "$EXPECT_LEFT $EXPECT_TOP $EXPECT_W $EXPECT_H" ]]; }

# The window is re-centred on the wandering hub only once the hub nears the
# edge of its band, so for the first seconds it stays where the layout put it.
check_window() {
    local info problems=() description
    description="the overlay is an override-redirect ARGB window on top, ${EXPECT_W}x$EXPECT_H at ($EXPECT_LEFT,$EXPECT_TOP)"
    info=$(overlay_info)
    grep -q 'Override Redirect State: yes' <<<"$info" || problems+=("not override-redirect")
    grep -q 'Depth: 32' <<<"$info" || problems+=("not on a 32-bit visual")
    [[ $(top_shown_window) == "$(overlay_id)" ]] || problems+=("not the top window shown")
    placed_by_layout || problems+=("placed at $(overlay_rect)")
    if ((${#problems[@]} == 0)); then
        pass "$description"
    else
        fail "$description" "${problems[@]}" "$info"
    fi
}

check_silk_visible() {
    local info
    info=$(look silk 2>&1)
    if [[ -n $(hub_of "$info") ]] && (($(field "$info" visible) >= 2000 && $(field "$info" red) >= 200 &&
        $(field "$info" green) >= 50 && $(field "$info" core) >= 3)); then
        pass "the silk is drawn in the overlay's own ARGB pixels ($info)"
    else
        fail "the silk is drawn in the overlay's own ARGB pixels" "$info"
    fi
}

# check_press_passes KIND MIN_DISTANCE DESCRIPTION: the probe presses once
# the overlay's input shape lets the point through, as it must once zuvo's
# tick has seen the pointer away from the hub.
check_press_passes() {
    local press x y
    if ! press=$(probe press "$1" "$2" --input-shape 2>&1); then
        fail "$3" "$press"
        return
    fi
    x=$(field "$press" x)
    y=$(field "$press" y)
    if wait_until 10 press_logged "$x" "$y"; then
        pass "$3 (at $x,$y: overlay alpha $(field "$press" before))"
    else
        fail "$3" "$press" "$(tail -n 5 "$TARGET_LOG")"
    fi
}

check_press_and_drag() {
    local buttons_before press pointer_x pointer_y held info
    buttons_before=$(buttons_logged)
    if ! press=$(probe press-hub 1.0 "$GRAB_AT" --input-shape 2>&1); then
        fail "a press on the hub is taken by the overlay" "$press"
        return
    fi
    read -r pointer_x pointer_y <<<"$(field "$press" pointer | tr , ' ')"
    sleep 1
    info=$(look drag-held 2>&1)
    held=$(hub_of "$info")
    if [[ -z $held ]] || (($(buttons_logged) != buttons_before)); then
        fail "a press on the hub is taken by the overlay, not zuvo-x11-target" "$press" "$info" "$(tail -n 3 "$TARGET_LOG")"
        pointer mouseup 1
        return
    fi
    local offset_x offset_y
    read -r offset_x offset_y <<<"$(awk -v px="$pointer_x" -v py="$pointer_y" -v h="$held" \
        'BEGIN { split(h, c, " "); printf "%.1f %.1f\n", px - c[1], py - c[2] }')"
    if at_most "$(distance "0 0" "$offset_x $offset_y")" "$GRAB_RADIUS"; then
        pass "a press on the hub is taken by the overlay and holds the hub at $offset_x,$offset_y from the pointer"
    else
        fail "a press on the hub holds it within the $GRAB_RADIUS px grab radius" "$press" "$info"
    fi
    local end_x end_y step x y
    end_x=$(awk -v d="$DROP_X" -v o="$offset_x" 'BEGIN { printf "%d\n", d + o }')
    end_y=$(awk -v d="$DROP_Y" -v o="$offset_y" 'BEGIN { printf "%d\n", d + o }')
    for ((step = 1; step <= DRAG_STEPS; step++)); do
        x=$((pointer_x + (end_x - pointer_x) * step / DRAG_STEPS))
        y=$((pointer_y + (end_y - pointer_y) * step / DRAG_STEPS))
        pointer mousemove "$x" "$y"
        sleep 0.1
    done
    check_follows "the dragged hub follows the pointer at the grab offset" \
        "$end_x" "$end_y" "$offset_x" "$offset_y" drag-end
    pointer mouseup 1
    sleep 0.5
    if (($(buttons_logged) == buttons_before)); then
        pass "neither the press on the hub nor the release after the drag reaches zuvo-x11-target"
    else
        fail "neither the press on the hub nor the release after the drag reaches zuvo-x11-target" "$(tail -n 3 "$TARGET_LOG")"
    fi
}

check_focus_kept() {
    if target_active && ! grep -q '^active 0' "$TARGET_LOG"; then
        pass "the focus stays with zuvo-x11-target throughout"
    else
        fail "the focus stays with zuvo-x11-target throughout" "$(cat "$TARGET_LOG")"
    fi
}

# The hub was dropped outside the smaller screen to come: the display change
# must bring it, and the overlay with it, inside.
hub_inside() {
    local hub x y
    hub=$(hub_of "$(probe look 2>/dev/null)") || return 1
    read -r x y <<<"$hub"
    at_most "$x" "$1" && at_most "$y" "$2"
}
check_display_change() {
    xrandr --newmode "${SMALL_W}x${SMALL_H}_x11" "${SMALL_MODELINE[@]}" >/dev/null 2>&1
    xrandr --addmode screen "${SMALL_W}x${SMALL_H}_x11" >/dev/null 2>&1
    if ! xrandr --output screen --mode "${SMALL_W}x${SMALL_H}_x11" >"$WORK/xrandr.log" 2>&1; then
        fail "xrandr switches the screen to ${SMALL_W}x$SMALL_H" "$(cat "$WORK/xrandr.log")"
        return
    fi
    if wait_until 20 hub_inside "$SMALL_W" "$SMALL_H"; then
        pass "after xrandr switches to ${SMALL_W}x$SMALL_H the hub comes inside the new screen ($(overlay_rect))"
    else
        fail "after xrandr switches to ${SMALL_W}x$SMALL_H the hub comes inside the new screen" "$(probe look 2>&1)"
    fi
    xrandr --output screen --mode "${SCREEN_W}x$SCREEN_H" >/dev/null 2>&1
}

# effect_shown X Y: a cursor effect is drawn around the resting pointer.
effect_shown() {
    local info
    info=$(probe around "$1" "$2" "$EFFECT_RADIUS" --save "$ARTIFACTS/effect.png" 2>/dev/null) || return 1
    (($(field "$info" near) >= 200 && $(field "$info" beyond) == 0))
}

check_tray_and_menu() {
    check "the icon docks in the tray" wait_until 15 tray_docked
    if open_menu; then
        pass "a right click on the icon opens the menu"
        screenshot menu
        pointer key Escape
        wait_until 10 menu_closed
    else
        fail "a right click on the icon opens the menu" "$(tray_icon)"
        screenshot menu-failed
    fi
    # First entry: the effects submenu; its second item is the first cursor
    # effect.
    if choose Down Right Down Return && pointer mousemove 960 540 && wait_until 15 effect_shown 960 540; then
        pass "an effect chosen from the menu is drawn around the resting pointer"
    else
        fail "an effect chosen from the menu is drawn around the resting pointer" \
            "$(probe around 960 540 "$EFFECT_RADIUS" 2>&1)"
    fi
    click_icon 1 2
    if wait_until 10 overlay_unmapped; then
        pass "a double click on the icon pauses: the overlay is unmapped"
    else
        fail "a double click on the icon pauses: the overlay is unmapped" "$(overlay_info)"
    fi
    # Apart from the first pair, or GTK counts a triple click.
    sleep 1
    click_icon 1 2
    check "another double click resumes: the overlay is mapped again" wait_until 10 overlay_mapped
}

check_exit_from_menu() {
    # Exit is the menu's last item: Up from the top wraps to it.
    choose Up Return
    if ended_with 0; then
        pass "Exit from the menu ends zuvo with exit code 0"
    else
        fail "Exit from the menu ends zuvo with exit code 0" "$ENDED" "$(cat "$WORK/zuvo.log")"
    fi
    check "the icon leaves the tray" wait_until 10 tray_empty
}

check_sigterm() {
    start_zuvo "$WORK/zuvo-again.log"
    if wait_until 15 overlay_mapped && ! process_ended; then
        pass "a new zuvo starts once the first has ended (the lock is free)"
    else
        fail "a new zuvo starts once the first has ended (the lock is free)" "$(cat "$WORK/zuvo-again.log")"
        return
    fi
    wait_until 15 tray_docked
    kill -TERM "$ZUVO_PID"
    if ended_with 0; then
        pass "SIGTERM ends zuvo with exit code 0"
    else
        fail "SIGTERM ends zuvo with exit code 0" "$ENDED" "$(cat "$WORK/zuvo-again.log")"
    fi
    check "after SIGTERM the icon leaves the tray and the overlay is gone" wait_until 10 tray_empty
    check "after SIGTERM the overlay window is gone" overlay_gone
}

no_tray_said() { grep -q 'no notification area' "$WORK/zuvo-notray.log"; }
check_without_tray() {
    local description="without a tray zuvo runs on and says how to end it"
    session_stop_program "$SESSION_TRAY_PID"
    # Nothing under the overlay from here on: the screen is black but for it.
    stop_process "$TARGET_PID"
    TARGET_PID=""
    start_zuvo "$WORK/zuvo-notray.log"
    if wait_until 20 overlay_mapped && wait_until 20 no_tray_said && ! process_ended; then
        pass "$description ($(cat "$WORK/zuvo-notray.log"))"
    else
        fail "$description" "$(cat "$WORK/zuvo-notray.log")"
    fi
}

# Without a compositor the server shows the window's bytes as they are: the
# window is cut to its solid pixels, and the framebuffer shows them.
lit_pixels() {
    convert "$1" -colorspace gray -threshold 10% -format '%[fx:mean * w * h]' info: 2>/dev/null |
        awk '{ printf "%d\n", $1 + 0.5 }'
}
# Looked at until a frame shows the lines, for at most 10 s, since the
# first frames after the compositor goes may not yet; never more than a
# quarter of the screen lit (the window's clear pixels stay out).
lines_on_screen() {
    local lit
    screenshot no-compositor
    lit=$(lit_pixels "$ARTIFACTS/no-compositor.png")
    echo "${lit:-no}" >"$WORK/lit"
    ((${lit:-0} >= 1000 && ${lit:-0} < SCREEN_W * SCREEN_H / 4))
}
bounding_shaped() { xwininfo -shape -id "$(overlay_id)" 2>/dev/null | grep -q 'Window shape extents'; }
check_without_compositor() {
    session_stop_program "$SESSION_COMPOSITOR_PID"
    xsetroot -solid black
    if wait_until 10 bounding_shaped; then
        pass "without a compositor the overlay has a bounding shape"
    else
        fail "without a compositor the overlay has a bounding shape" "$(xwininfo -shape -id "$(overlay_id)" 2>&1)"
    fi
    if wait_until 20 lines_on_screen; then
        pass "without a compositor the lines show on the screen ($(cat "$WORK/lit") lit pixels)"
    else
        fail "without a compositor the lines show on the screen" "$(cat "$WORK/lit") lit pixels"
    fi
    kill -TERM "$ZUVO_PID"
    if ended_with 0; then
        pass "without a tray or a compositor SIGTERM still ends zuvo with exit code 0"
    else
        fail "without a tray or a compositor SIGTERM still ends zuvo with exit code 0" "$ENDED"
    fi
    if (($(grep -c 'no notification area' "$WORK/zuvo-notray.log") == 1)); then
        pass "zuvo said once in its whole run without a tray how to end it"
    else
        fail "zuvo said once in its whole run without a tray how to end it" "$(cat "$WORK/zuvo-notray.log")"
    fi
}

check_without_display() {
    local output status
    output=$(env -u DISPLAY WAYLAND_DISPLAY=wayland-0 timeout 10 "$ZUVO" 2>&1)
    status=$?
    if ((status == 2)) && [[ $(wc -l <<<"$output") == 1 && $output == *"X11 display"* ]]; then
        pass "with no X display zuvo says so in one line and exits with code 2 ($output)"
    else
        fail "with no X display zuvo says so in one line and exits with code 2" "exit code $status" "$output"
    fi
}

# --- run ---------------------------------------------------------------------

echo "# zuvo on X11 end-to-end: $ZUVO"
check_without_display
session_open_display "$SCREEN_W" "$SCREEN_H"
# Not through check: its subshell would keep the programs' PIDs to itself.
open_compositor
if session_start_tray; then
    pass "a tray host runs (trayer)"
else
    fail "a tray host runs (trayer)" "$(cat "$WORK/trayer.log")"
fi

"$TARGET" 0 $((TRAY_H + 8)) "$SCREEN_W" $((SCREEN_H - TRAY_H - 8)) "$TARGET_LOG" >"$WORK/target.out" 2>&1 &
TARGET_PID=$!
if wait_until 20 target_shown && wait_until 10 target_active; then
    pass "zuvo-x11-target covers the screen below the tray and has the focus"
else
    fail "zuvo-x11-target covers the screen below the tray and has the focus" "$(cat "$WORK/target.out" "$TARGET_LOG" 2>&1)"
    finish
fi

start_zuvo "$WORK/zuvo.log"
if wait_until 20 overlay_mapped && ! process_ended; then
    check_window
fi
if ! process_ended && wait_until 20 silk_drawn; then
    pass "zuvo starts and draws the silk over zuvo-x11-target"
else
    fail "zuvo starts and draws the silk over zuvo-x11-target" "$(cat "$WORK/zuvo.log")"
    finish
fi

check_second_instance
check_silk_visible
check_press_passes strand 100 "a press on a visible strand pixel 100+ px from the hub reaches zuvo-x11-target"
check_press_passes clear 120 "a press on a transparent pixel of the overlay reaches zuvo-x11-target"
check_press_and_drag
check_display_change
check_tray_and_menu
check_focus_kept
check_exit_from_menu
check_sigterm
check_without_tray
check_without_compositor
finish
