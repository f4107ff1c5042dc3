#!/usr/bin/env bash
# End-to-end robustness of zuvo.exe under Wine on a private virtual X display:
# the tray menu handing the foreground back to the window it opened over, a
# press inside the hub's grab radius but off its drawn pixels, the icon coming
# back when the notification area restarts, WM_CLOSE from another program,
# and Exit still obeyed after a storm of random messages.
#
# Usage: tests/e2e/robust.sh [BUILD_DIR]      (default: build/windows)
# BUILD_DIR holds zuvo.exe, tools/driver/zuvo-driver.exe and
# tools/target/zuvo-target.exe. Screenshots go to BUILD_DIR/e2e/robust/.
#
# Under Wine the overlay draws a few frames a second: every wait polls up to
# a bound, and nothing here depends on a frame rate.
set -uo pipefail

readonly SCREEN_W=1920 SCREEN_H=1080
readonly WM_RBUTTONUP=517 CMD_EXIT=1002
readonly TARGET_CLASS=ZuvoTarget
# px from the hub's centre: inside the 26 px grab radius at 96 DPI, beyond the
# marker, so that the pixel pressed is a transparent one wherever there is one.
readonly GRAB_AT=20
readonly DRAG_BY_X=240 DRAG_BY_Y=160 DRAG_STEPS=6
readonly FOLLOW_TOLERANCE=6   # px: the held marker sways up to 2.2 px either way
# This seed's storm holds a WM_NCRBUTTONDOWN with HTSYSMENU: handed to Wine 8's
# DefWindowProc it takes the capture and reads only mouse messages until a
# right-button release, so the ticks and Exit wait for good.
readonly STORM_SEED=8 STORM_COUNT=3000
readonly CMD_PAUSE=1001
# s: how long Exit or WM_CLOSE may take to end zuvo.exe before it counts as
# hung. Under Wine on a loaded machine Exit after pause toggles has taken
# 15 to 30 s.
readonly EXIT_LIMIT=120

source "$(dirname "$0")/wine-session.sh"
source "$(dirname "$0")/report.sh"
session_build_dir "$@"
session_require "$TARGET_EXE"
session_find_python
session_artifacts e2e/robust
session_workspace robust
TARGET_LOG="$WORK/target.log"
ZUVO_STATUS=""

trap release_and_clean_up EXIT

# --- tools -------------------------------------------------------------------

screenshot() { session_screenshot "$ARTIFACTS/$1.png"; }

silk_drawn() { [[ -n $(hub_of "$(probe look 2>/dev/null)") ]]; }
foreground_class() { field "$(driver foreground 2>/dev/null)" class; }
target_in_front() { [[ $(foreground_class) == "$TARGET_CLASS" ]]; }
no_menu() { driver wait-no-menu 0 >/dev/null 2>&1; }
presses_logged() { grep -c '^down ' "$TARGET_LOG" 2>/dev/null; }

# icon_is REGISTERED SHOWN: the shell holds the overlay's icon (1) or not (0),
# and Wine's tray shows that many icons. zuvo's is the only one in the session.
icon_is() {
    local icon
    icon=$(driver tray-icon 2>/dev/null)
    [[ $(field "$icon" registered) == "$1" && $(field "$icon" shown) == "$2" ]]
}
tray_empty() { [[ $(field "$(driver tray-icon 2>/dev/null)" shown) == 0 ]]; }

# start_zuvo: zuvo.exe drawing the silk; reported only when it does not.
start_zuvo() {
    wine "$ZUVO_EXE" >"$WORK/zuvo.log" 2>&1 &
    ZUVO_PID=$!
    if wait_until 60 overlay_shown && ! process_ended && wait_until 30 silk_drawn; then
        return 0
    fi
    fail "zuvo.exe starts and draws the silk" "$(cat "$WORK/zuvo.log")" "$(driver find 2>&1)"
    return 1
}

# zuvo_ends SECONDS: zuvo.exe ends within that time; its exit code is then
# left in ZUVO_STATUS.
zuvo_ends() {
    wait_until "$1" process_ended || return 1
    wait "$ZUVO_PID"
    ZUVO_STATUS=$?
    ZUVO_PID=""
}

# --- checks ------------------------------------------------------------------

# Keys go to the window under the pointer (with no window manager Wine gives
# the keyboard focus to no window), so Escape is pressed with the pointer on
# the menu, as a user's would be after opening it, and the foreground is
# read only once the menu is gone.
check_menu_gives_foreground_back() {
    local description="after the menu is opened over zuvo-target and closed with Escape, zuvo-target is the foreground window again"
    local before menu
    before=$(driver foreground 2>&1)
    if [[ $(field "$before" class) != "$TARGET_CLASS" ]]; then
        fail "$description" "zuvo-target was not the foreground window before the menu: $before"
        return
    fi
    if ! session_open_menu "$WM_RBUTTONUP" >/dev/null 2>"$WORK/menu.log" || ! menu=$(driver menu 2>&1); then
        fail "$description" "the menu did not open:" "$(cat "$WORK/menu.log")"
        return
    fi
    screenshot menu
    pointer mousemove $(($(field "$menu" left) + $(field "$menu" width) / 2)) \
        $(($(field "$menu" top) + $(field "$menu" height) - 4))
    pointer key Escape
    if ! wait_until 20 no_menu; then
        fail "$description" "the menu is still shown after Escape: $menu"
        driver close-menu >/dev/null 2>&1
        return
    fi
    if wait_until 20 target_in_front; then
        pass "$description"
    else
        fail "$description" "foreground before the menu: $before" "$(cat "$WORK/menu.log")" \
            "after Escape: $(driver foreground 2>&1)" "overlay thread: $(driver state 2>&1)"
    fi
}

# hub_follows END_X END_Y OFFSET_X OFFSET_Y: the hub comes to the pointer's
# END minus the grab offset; prints the last hub seen.
hub_follows() {
    local expected hub=none started=$SECONDS
    expected=$(awk -v px="$1" -v py="$2" -v ox="$3" -v oy="$4" 'BEGIN { printf "%.1f %.1f\n", px - ox, py - oy }')
    while ((SECONDS - started < 15)); do
        sleep 0.5
        hub=$(hub_of "$(look drag-end 2>/dev/null)") || continue
        if at_most "$(distance "$hub" "$expected")" "$FOLLOW_TOLERANCE"; then
            echo "${hub/ /,}"
            return 0
        fi
    done
    echo "${hub/ /,}, expected ${expected/ /,}"
    return 1
}

check_grab_off_the_marker() {
    local description="a press $GRAB_AT px from the hub's centre grabs the hub and drags it along"
    local presses_before press pointer_x pointer_y alpha held offset_x offset_y
    presses_before=$(presses_logged)
    if ! press=$(probe press-hub 1.0 "$GRAB_AT" --anywhere 2>&1); then
        fail "$description" "$press"
        return
    fi
    read -r pointer_x pointer_y <<<"$(field "$press" pointer | tr , ' ')"
    alpha=$(field "$press" alpha)
    sleep 1
    held=$(hub_of "$(look grab-held 2>/dev/null)")
    if [[ -z $held ]]; then
        fail "$description" "pressed at $pointer_x,$pointer_y: no hub drawn afterwards"
        pointer mouseup 1
        return
    fi
    read -r offset_x offset_y <<<"$(awk -v px="$pointer_x" -v py="$pointer_y" -v h="$held" \
        'BEGIN { split(h, c, " "); printf "%.1f %.1f\n", px - c[1], py - c[2] }')"
    # Towards the middle of the screen, so that the hub stays on it.
    local end_x=$((pointer_x < SCREEN_W / 2 ? pointer_x + DRAG_BY_X : pointer_x - DRAG_BY_X))
    local end_y=$((pointer_y < SCREEN_H / 2 ? pointer_y + DRAG_BY_Y : pointer_y - DRAG_BY_Y))
    local step
    for ((step = 1; step <= DRAG_STEPS; step++)); do
        pointer mousemove $((pointer_x + (end_x - pointer_x) * step / DRAG_STEPS)) \
            $((pointer_y + (end_y - pointer_y) * step / DRAG_STEPS))
        sleep 0.2
    done
    local followed status=0
    followed=$(hub_follows "$end_x" "$end_y" "$offset_x" "$offset_y") || status=1
    pointer mouseup 1
    local detail="pressed at $pointer_x,$pointer_y on a pixel of alpha $alpha, $(distance "$pointer_x $pointer_y" "$(field "$press" hub | tr , ' ')") px from the hub's centre in the frame before"
    if ((status == 0)); then
        pass "$description ($detail; dragged to $end_x,$end_y, hub at $followed)"
    else
        local reached="the press did not reach zuvo-target"
        (($(presses_logged) > presses_before)) && reached="the press reached zuvo-target: $(grep '^down ' "$TARGET_LOG" | tail -n 1)"
        fail "$description" "$detail" "dragged to $end_x,$end_y; hub at $followed" "$reached"
    fi
}

# Under Wine 8 the tray lives in the desktop's explorer.exe: ending it takes
# the desktop window and every window on it along, so the restart is played
# as the shell sees it: the icons are gone, then TaskbarCreated goes out.
check_icon_comes_back() {
    local description="after the notification area loses the icon and TaskbarCreated is broadcast, the icon is back"
    if ! icon_is 1 1; then
        fail "$description" "the icon was not there to begin with: $(driver tray-icon 2>&1)"
        return
    fi
    if ! driver tray-forget >"$WORK/drv.log" 2>&1 || ! wait_until 5 icon_is 0 0; then
        fail "$description" "the icon could not be taken away: $(cat "$WORK/drv.log") $(driver tray-icon 2>&1)"
        return
    fi
    if ! driver taskbar-created >"$WORK/drv.log" 2>&1; then
        fail "$description" "$(cat "$WORK/drv.log")"
        return
    fi
    if wait_until 10 icon_is 1 1; then
        pass "$description"
    else
        fail "$description" "10 s after TaskbarCreated: $(driver tray-icon 2>&1)"
    fi
    screenshot icon
}

check_close_from_outside() {
    local description="WM_CLOSE from another program ends zuvo.exe with exit code 0 and leaves no icon in the tray"
    if ! driver close >"$WORK/drv.log" 2>&1; then
        fail "$description" "$(cat "$WORK/drv.log")"
        return
    fi
    if ! zuvo_ends "$EXIT_LIMIT"; then
        fail "$description" "still running $EXIT_LIMIT s after WM_CLOSE" "$(driver state 2>&1)"
    elif ((ZUVO_STATUS != 0)); then
        fail "$description" "exit code $ZUVO_STATUS" "$(cat "$WORK/zuvo.log")"
    elif ! wait_until 20 tray_empty; then
        fail "$description" "ended with 0, but the tray still shows: $(driver tray-icon 2>&1)"
    else
        pass "$description"
    fi
}

# paused_and_resumed: the overlay hides on Pause and shows again on a second
# one. Posted messages are handled in turn, so the storm before them has been
# handled too.
paused_and_resumed() {
    driver command "$CMD_PAUSE" && driver wait-hidden 60000 &&
        driver command "$CMD_PAUSE" && driver wait-visible 60000
}

check_exit_after_storm() {
    local description="after a storm of $STORM_COUNT random messages (seed $STORM_SEED), zuvo.exe still pauses and resumes, and Exit ends it with exit code 0"
    local storm state
    if ! storm=$(driver storm "$STORM_SEED" "$STORM_COUNT" 2>&1); then
        fail "$description" "$storm"
        return
    fi
    if ! paused_and_resumed >"$WORK/drv.log" 2>&1; then
        fail "$description" "$storm" "$(cat "$WORK/drv.log")" \
            "$(process_ended && echo "zuvo.exe ended" || driver state 2>&1)"
        screenshot storm
        return
    fi
    screenshot storm
    state=$(driver state 2>&1)
    driver command "$CMD_EXIT" >"$WORK/drv.log" 2>&1
    if ! zuvo_ends "$EXIT_LIMIT"; then
        local window="its overlay window is gone"
        driver find >/dev/null 2>&1 && window="its overlay window is still there"
        fail "$description" "$storm" "overlay thread after the storm: $state" \
            "still running $EXIT_LIMIT s after Exit; $window"
    elif ((ZUVO_STATUS != 0)); then
        fail "$description" "$storm" "exit code $ZUVO_STATUS"
    else
        pass "$description ($storm)"
    fi
}

# --- run ---------------------------------------------------------------------

echo "# zuvo robustness end-to-end: $ZUVO_EXE"
session_open "$SCREEN_W" "$SCREEN_H"

session_start_target "$SCREEN_W" "$SCREEN_H" "$TARGET_LOG"
if wait_until 60 target_shown && wait_until 10 target_in_front; then
    pass "zuvo-target covers the screen (1 px border) and is the foreground window"
else
    fail "zuvo-target covers the screen (1 px border) and is the foreground window" \
        "$(cat "$WORK/target.out" "$TARGET_LOG" 2>&1)" "$(driver foreground 2>&1)"
    finish
fi
start_zuvo || finish

check_menu_gives_foreground_back
check_grab_off_the_marker
check_icon_comes_back
check_close_from_outside
start_zuvo && check_exit_after_storm
finish
