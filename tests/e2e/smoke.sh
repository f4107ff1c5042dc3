#!/usr/bin/env bash
# End-to-end smoke test: runs the cross-built zuvo.exe under Wine on a private
# virtual X display and drives it the way the notification icon and its menu
# would, through zuvo-driver.exe in the same Wine prefix.
#
# Usage: tests/e2e/smoke.sh [BUILD_DIR]      (default: build/windows)
# BUILD_DIR holds zuvo.exe and tools/driver/zuvo-driver.exe. Screenshots of
# the run go to BUILD_DIR/e2e/.
set -uo pipefail

readonly SCREEN_W=1920 SCREEN_H=1080
# Layout at 96 DPI: a 560x427 surface centred on the hub, which starts at the
# screen centre: (960 - 280, 540 - 213.5) = (680, 326.5), presented truncated.
readonly EXPECT_LEFT=680 EXPECT_TOP=326 EXPECT_W=560 EXPECT_H=427
readonly WS_EX_TOPMOST=0x8 WS_EX_TOOLWINDOW=0x80 WS_EX_LAYERED=0x80000 WS_EX_NOACTIVATE=0x8000000
readonly WM_RBUTTONUP=517 CMD_PAUSE=1001 CMD_EXIT=1002
readonly TRAY_TITLE="Wine System Tray"   # Wine's own tray window when no desktop provides one
# s: how long Exit may take to end zuvo.exe before it counts as hung. Under
# Wine on a loaded machine Exit after pause toggles has taken 15 to 30 s.
readonly EXIT_LIMIT=120

source "$(dirname "$0")/wine-session.sh"
source "$(dirname "$0")/report.sh"
session_build_dir "$@"
session_artifacts e2e
session_workspace e2e

# --- tools -------------------------------------------------------------------

tray_shown() { [[ $(x_map_state "$TRAY_TITLE") == IsViewable ]]; }
tray_not_shown() { ! tray_shown; }
overlay_mapped() { [[ $(x_map_state zuvo) == IsViewable ]]; }
overlay_unmapped() { ! overlay_mapped; }

screenshot() { session_screenshot "$ARTIFACTS/$1.png"; }

# --- checks ------------------------------------------------------------------

check_overlay_placement() {
    local info
    wait_until 30 overlay_presented_at_start
    info=$(driver find 2>&1)
    local left top width height exstyle visible topmost problems=()
    left=$(field "$info" left)
    top=$(field "$info" top)
    width=$(field "$info" width)
    height=$(field "$info" height)
    exstyle=$(field "$info" exstyle)
    visible=$(field "$info" visible)
    topmost=$(field "$info" topmost)
    [[ $left == "$EXPECT_LEFT" && $top == "$EXPECT_TOP" ]] ||
        problems+=("position ($left,$top), expected ($EXPECT_LEFT,$EXPECT_TOP)")
    [[ $width == "$EXPECT_W" && $height == "$EXPECT_H" ]] ||
        problems+=("size ${width}x$height, expected ${EXPECT_W}x$EXPECT_H")
    [[ $visible == 1 ]] || problems+=("not visible")
    [[ $topmost == 1 ]] || problems+=("not top-most")
    local flag
    for flag in WS_EX_TOPMOST WS_EX_TOOLWINDOW WS_EX_LAYERED WS_EX_NOACTIVATE; do
        ((${exstyle:-0} & ${!flag})) || problems+=("extended style $exstyle lacks $flag")
    done
    if ((${#problems[@]} == 0)); then
        pass "overlay is visible, top-most, ${EXPECT_W}x$EXPECT_H at ($EXPECT_LEFT,$EXPECT_TOP)"
    else
        fail "overlay is visible, top-most, ${EXPECT_W}x$EXPECT_H at ($EXPECT_LEFT,$EXPECT_TOP)" "$info" "${problems[@]}"
    fi
}

# The window is created at (0,0) and reaches its place with the first frame;
# later frames move it with the wandering hub.
overlay_presented_at_start() {
    local info
    info=$(driver find 2>/dev/null) || return 1
    [[ $(field "$info" left) == "$EXPECT_LEFT" && $(field "$info" top) == "$EXPECT_TOP" ]]
}

# Windows' idea of the overlay's rectangle, as WxH+X+Y.
overlay_rect() {
    local info
    info=$(driver find 2>/dev/null) || return 1
    echo "$(field "$info" width)x$(field "$info" height)+$(field "$info" left)+$(field "$info" top)"
}

# The window moves with the hub, so both are read until they agree.
x_window_matches() {
    local before geometry after
    before=$(overlay_rect) && geometry=$(x_geometry zuvo) && after=$(overlay_rect) || return 1
    echo "Windows: $before then $after, X: $geometry"
    [[ $before == "$after" && $geometry == "$before" ]]
}

# Lit pixels on the screenshot below Wine's tray window. Nothing else is on
# the screen and transparent pixels show black, so these are the overlay's.
lit_pixels() {
    convert "$1" -crop "${SCREEN_W}x$((SCREEN_H - 50))+0+50" +repage -colorspace gray -threshold 10% \
        -format '%[fx:round(mean * w * h)]' info: 2>/dev/null
}

# Looked at until a frame shows on the screen; the count is left in $WORK/lit.
lines_on_screen() {
    local lit
    screenshot running
    lit=$(lit_pixels "$ARTIFACTS/running.png")
    echo "${lit:-no}" >"$WORK/lit"
    ((${lit:-0} >= 100))
}

check_overlay_draws() {
    if wait_until 30 lines_on_screen; then
        pass "the overlay draws on the screen ($(cat "$WORK/lit") lit pixels)"
    else
        fail "the overlay draws on the screen" "$(cat "$WORK/lit") lit pixels in $ARTIFACTS/running.png"
    fi
}

# One that waited for the first to end would be stopped by timeout (124).
check_second_instance() {
    local before after status
    before=$(driver find 2>&1)
    timeout 60 wine "$ZUVO_EXE" >"$WORK/second.log" 2>&1
    status=$?
    if ((status == 0)); then
        pass "a second zuvo.exe exits by itself with code 0"
    else
        fail "a second zuvo.exe exits by itself with code 0" "exit code $status" "$(cat "$WORK/second.log")"
    fi
    after=$(driver find 2>&1)
    if kill -0 "$ZUVO_PID" 2>/dev/null && [[ $(field "$after" hwnd) == "$(field "$before" hwnd)" ]] &&
        [[ $(field "$after" visible) == 1 ]]; then
        pass "the first instance keeps running with the same visible overlay"
    else
        fail "the first instance keeps running with the same visible overlay" "before: $before" "after: $after"
    fi
}

check_menu() {
    local opened
    if opened=$(session_open_menu "$WM_RBUTTONUP" 2>"$WORK/drv.log"); then
        pass "a right click on the icon (tray $WM_RBUTTONUP) opens the menu$( ((opened > 1)) && echo " (on click $opened)")"
        screenshot menu
        check "the menu closes" driver close-menu
    else
        fail "a right click on the icon (tray $WM_RBUTTONUP) opens the menu" "$(cat "$WORK/drv.log")"
        screenshot menu-failed
    fi
}

check_pause_and_resume() {
    if driver command "$CMD_PAUSE" >"$WORK/drv.log" 2>&1 && driver wait-hidden 60000 >>"$WORK/drv.log" 2>&1; then
        pass "command $CMD_PAUSE pauses: the overlay is hidden"
    else
        fail "command $CMD_PAUSE pauses: the overlay is hidden" "$(cat "$WORK/drv.log")"
    fi
    check "while paused the overlay's X window is not shown" wait_until 30 overlay_unmapped
    if driver command "$CMD_PAUSE" >"$WORK/drv.log" 2>&1 && driver wait-visible 60000 >>"$WORK/drv.log" 2>&1; then
        pass "command $CMD_PAUSE again resumes: the overlay is visible"
    else
        fail "command $CMD_PAUSE again resumes: the overlay is visible" "$(cat "$WORK/drv.log")"
    fi
    check "after resuming the overlay's X window is shown" wait_until 30 overlay_mapped
}

shown_or_ended() { process_ended || driver wait-visible 2000 >"$WORK/drv.log" 2>&1; }

check_exit() {
    check "command $CMD_EXIT is delivered" driver command "$CMD_EXIT"
    check "Exit destroys the overlay window" driver wait-gone $((EXIT_LIMIT * 1000))
    if wait_until "$EXIT_LIMIT" process_ended; then
        local status
        wait "$ZUVO_PID"
        status=$?
        ZUVO_PID=""
        if ((status == 0)); then
            pass "zuvo.exe ends with exit code 0"
        else
            fail "zuvo.exe ends with exit code 0" "exit code $status" "$(cat "$WORK/zuvo.log")"
        fi
    else
        fail "zuvo.exe ends with exit code 0" "still running $EXIT_LIMIT s after Exit"
    fi
    check "the notification icon is removed" wait_until 30 tray_not_shown
}

# --- run ---------------------------------------------------------------------

echo "# zuvo end-to-end smoke: $ZUVO_EXE"
session_open "$SCREEN_W" "$SCREEN_H"

wine "$ZUVO_EXE" >"$WORK/zuvo.log" 2>&1 &
ZUVO_PID=$!
if wait_until 60 shown_or_ended && ! process_ended; then
    pass "zuvo.exe starts and shows its overlay"
else
    if process_ended; then
        wait "$ZUVO_PID"
        echo "zuvo.exe ended with exit code $?" >>"$WORK/drv.log"
        ZUVO_PID=""
    fi
    fail "zuvo.exe starts and shows its overlay" "$(cat "$WORK/drv.log")" "$(cat "$WORK/zuvo.log")"
    screenshot start-failed
    finish
fi

check_overlay_placement
check "the overlay's X window is where Windows places it" wait_until 20 x_window_matches
check_overlay_draws
check "the notification icon is added (Wine's tray window is shown)" wait_until 20 tray_shown
check_second_instance
check_menu
check_pause_and_resume
check_exit
finish
