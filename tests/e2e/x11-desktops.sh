#!/usr/bin/env bash
# End-to-end checks of the native zuvo under what real X11 desktops do, on a
# private virtual display with a compositing manager (xcompmgr): one zuvo per
# display however the second is started (another runtime folder, a
# read-only one, none, or the display under another name), zuvo on a remote
# display and in a container of its own (no shared memory reaches the
# server), and stacking: never above another program's override-redirect
# window nor above a screen locker (i3lock), and no raise war with one.
#
# Usage: tests/e2e/x11-desktops.sh [BUILD_DIR]      (default: build/linux)
# BUILD_DIR holds zuvo and tools/x11-target/zuvo-x11-target. Screenshots go to
# BUILD_DIR/e2e/x11-desktops/.
set -uo pipefail

readonly SCREEN_W=1920 SCREEN_H=1080
readonly COVER_COLOUR=20,90,40   # the test's override-redirect window
readonly RESTACK_WATCH=3         # s the stacking is watched for a raise war
readonly MOST_RESTACKS=2         # in that time; a raise war makes dozens
readonly LOCK_SELECTION=_ZUVO_MUTEX_KesuSpiderDesktopD2D
readonly TARGET_COLOUR=48,56,72  # zuvo-x11-target's fill
readonly SILK_LIT=1000           # screen pixels the silk lights at least

source "$(dirname "$0")/x11-session.sh"
source "$(dirname "$0")/report.sh"

native_e2e_start x11-desktops "$@"
STACKING="$(dirname "$0")/x11_stacking.py"
COVER_PID=""
LOCKER_PID=""
stop_helpers() {
    stop_process "$COVER_PID"
    stop_process "$LOCKER_PID"
}
SESSION_END_HOOKS+=(stop_helpers)

# --- tools -------------------------------------------------------------------

screenshot() { session_screenshot "$ARTIFACTS/$1.png"; }
overlay_count() { xwininfo -root -children 2>/dev/null | grep -cF '"zuvo": ("zuvo" "zuvo")'; }
overlay_pid() { xprop -id "$(overlay_id)" _NET_WM_PID 2>/dev/null | awk '{ print $3 }'; }
# The zuvo started last draws: the one overlay on the display is its own.
zuvo_draws() {
    ! process_ended && [[ $(overlay_count) == 1 && $(overlay_pid) == "$ZUVO_PID" ]] && overlay_mapped && silk_drawn
}

# Screen pixels, of the screenshot NAME, that are not of the colour R,G,B.
pixels_not() {
    convert "$ARTIFACTS/$1.png" -fill black -opaque "rgb($2)" -fill white +opaque black \
        -colorspace gray -format '%[fx:round(mean * w * h)]' info: 2>/dev/null
}
# screen_all NAME R,G,B: the screen shows nothing but that colour; the count
# of other pixels goes to $WORK/odd.
screen_all() {
    local odd
    screenshot "$1" || return 1
    odd=$(pixels_not "$1" "$2")
    echo "${odd:-unreadable}" >"$WORK/odd"
    [[ $odd == 0 ]]
}
# Over the target's fill, the silk lights thousands of pixels; the pointer,
# which Xvfb draws into the framebuffer too, a few hundred at most.
screen_shows_zuvo() {
    local odd
    screenshot "$1" || return 1
    odd=$(pixels_not "$1" "$TARGET_COLOUR")
    ((${odd:-0} > SILK_LIT))
}

# frames_drawn N: the overlay's own pixels change N times, so zuvo has handled
# what the server told it before (at most 30 s).
overlay_pixels() { xwd -silent -id "$(overlay_id)" 2>/dev/null | md5sum; }
frames_drawn() {
    local last next changes=0 deadline=$((SECONDS + 30))
    last=$(overlay_pixels)
    while ((changes < $1)); do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
        next=$(overlay_pixels)
        [[ $next != "$last" ]] && changes=$((changes + 1))
        last=$next
    done
}

# The managed window below everything moves: every window manager's daily
# business, and what made zuvo raise itself before.
nudge_target() {
    local id
    id=$(xwininfo -name zuvo-target 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    pointer windowmove "$id" 0 $((RANDOM % 5)) >/dev/null 2>&1
}

# stands_above TITLE: the window of that title stands above the overlay among
# the root's children (xwininfo lists them top first; GDK's unmapped leader
# window is titled "zuvo" too, but of class "Zuvo").
stands_above() {
    xwininfo -root -children 2>/dev/null | awk -v a="\"$1\": (" -v b='"zuvo": ("zuvo" "zuvo")' '
        index($0, a) && !seen_b { above = 1 } index($0, b) { seen_b = 1 } END { exit !above }'
}

# --- one instance per display -----------------------------------------------

# Prefixes that start zuvo somewhere else in the environment.
other_runtime_dir() { env XDG_RUNTIME_DIR="$WORK/runtime-other" "$@"; }
no_runtime_dir() { env -u XDG_RUNTIME_DIR "$@"; }
unix_display() { env DISPLAY="unix$DISPLAY" "$@"; }
tcp_display() { env DISPLAY="127.0.0.1$DISPLAY" "$@"; }
# A runtime folder nothing can be written to, root included: a read-only
# mount in a mount namespace of its own.
readonly_runtime_dir() {
    local dir="$WORK/runtime-readonly"
    if ((EUID == 0)); then
        unshare --mount sh -c 'mount -t tmpfs -o ro,mode=700 zuvo-ro "$0" && exec env XDG_RUNTIME_DIR="$0" "$@"' \
            "$dir" "$@"
    else
        chmod 500 "$dir"
        env XDG_RUNTIME_DIR="$dir" "$@"
    fi
}

readonly SECOND_INSTANCES=(
    "in a read-only runtime folder|readonly_runtime_dir"
    "with another runtime folder|other_runtime_dir"
    "without a runtime folder|no_runtime_dir"
    "on the display named unix:N|unix_display"
    "on the display over TCP, 127.0.0.1:N|tcp_display"
)

check_second_instances() {
    local entry description prefix status
    mkdir -p -m 700 "$WORK/runtime-other" "$WORK/runtime-readonly"
    for entry in "${SECOND_INSTANCES[@]}"; do
        description="a second zuvo ${entry%%|*} exits with code 0, leaving one overlay"
        prefix=${entry#*|}
        "$prefix" timeout 30 "$ZUVO" >"$WORK/second.log" 2>&1
        status=$?
        if ((status == 0)) && [[ $(overlay_count) == 1 ]]; then
            pass "$description"
        else
            fail "$description" "exit code $status (124: still running 30 s later), $(overlay_count) overlays" \
                "$(cat "$WORK/second.log")"
        fi
    done
}

lock_free() { ! selection_owned "$LOCK_SELECTION"; }
check_lock_goes() {
    local description="the display's one-instance lock is held while zuvo runs and goes when it ends"
    if ! selection_owned "$LOCK_SELECTION"; then
        fail "$description" "no owner of $LOCK_SELECTION while zuvo runs"
        return
    fi
    kill -TERM "$ZUVO_PID"
    if ended_with 0 && wait_until 10 lock_free; then
        pass "$description"
    else
        fail "$description" "$ENDED"
    fi
}

# --- displays where shared memory does not reach the server ----------------------

# check_draws_without_shm DESCRIPTION COMMAND...: zuvo started behind the
# command (see start_zuvo) runs, draws, and ends on SIGTERM with code 0.
check_draws_without_shm() {
    local description=$1
    shift
    start_zuvo "$WORK/no-shm.log" "$@"
    if ! wait_until 30 zuvo_draws; then
        fail "$description" "$(process_ended && echo "ended")" "$(cat "$WORK/no-shm.log")"
        stop_process "$ZUVO_PID"
        ZUVO_PID=""
        return
    fi
    kill -TERM "$ZUVO_PID"
    if ended_with 0; then
        pass "$description"
    else
        fail "$description" "after SIGTERM: $ENDED" "$(cat "$WORK/no-shm.log")"
    fi
}

# Its own IPC namespace, as in a container that shares only the X socket;
# without root, in a user namespace of its own as well.
OWN_IPC_NAMESPACE=(unshare --ipc)
((EUID == 0)) || OWN_IPC_NAMESPACE=(unshare --user --map-root-user --ipc)

# --- stacking ----------------------------------------------------------------

cover_ready() { grep -q '^ready=' "$WORK/cover.out" 2>/dev/null; }

check_under_override_redirect() {
    local description="another program's override-redirect window stays above the overlay: the screen shows it alone"
    "$PYTHON" "$STACKING" cover "$COVER_COLOUR" >"$WORK/cover.out" 2>&1 &
    COVER_PID=$!
    if ! wait_until 15 cover_ready; then
        fail "$description" "the test's window did not map" "$(cat "$WORK/cover.out")"
        return
    fi
    nudge_target
    if frames_drawn 3 && stands_above zuvo-test-cover && screen_all under-cover "$COVER_COLOUR"; then
        pass "$description"
    else
        fail "$description" "$(cat "$WORK/odd" 2>/dev/null) other pixels on the screen" \
            "$(xwininfo -root -children | grep -E '^ +0x' | head -n 4)"
    fi
    stop_process "$COVER_PID"
    COVER_PID=""
}

locker_shown() { [[ $(x_map_state i3lock) == IsViewable ]] && stands_above i3lock; }

check_under_locker() {
    local description="with i3lock running no pixel of zuvo's shows on the screen" restacks
    i3lock -n -c 000000 >"$WORK/i3lock.log" 2>&1 &
    LOCKER_PID=$!
    if ! wait_until 15 locker_shown; then
        fail "$description" "i3lock did not show" "$(cat "$WORK/i3lock.log")"
        return
    fi
    nudge_target
    if frames_drawn 3 && locker_shown && wait_until 10 screen_all locked 0,0,0; then
        pass "$description"
    else
        fail "$description" "$(cat "$WORK/odd" 2>/dev/null) lit pixels on the screen"
    fi
    restacks=$(timeout 30 "$PYTHON" "$STACKING" restacks "$RESTACK_WATCH" zuvo i3lock 2>&1)
    if (($(field "$restacks" zuvo) + $(field "$restacks" i3lock) <= MOST_RESTACKS)); then
        pass "no raise war with i3lock ($restacks in $RESTACK_WATCH s)"
    else
        fail "no raise war with i3lock" "$restacks in $RESTACK_WATCH s"
    fi

    description="a zuvo started while i3lock shows draws nothing over it"
    kill -TERM "$ZUVO_PID"
    ended_with 0
    start_zuvo "$WORK/zuvo-locked.log"
    if wait_until 30 zuvo_draws && frames_drawn 3 && locker_shown && screen_all started-locked 0,0,0; then
        pass "$description"
    else
        fail "$description" "$(cat "$WORK/odd" 2>/dev/null) lit pixels on the screen" "$(cat "$WORK/zuvo-locked.log")"
    fi

    stop_process "$LOCKER_PID"
    LOCKER_PID=""
    check "once i3lock ends, zuvo shows again" wait_until 15 screen_shows_zuvo unlocked
}

# --- run ---------------------------------------------------------------------

echo "# zuvo on X11 desktops end-to-end: $ZUVO"
SESSION_XVFB_TCP=1
session_open_display "$SCREEN_W" "$SCREEN_H"
open_compositor
xsetroot -solid black

# A managed window under everything, the one that moves when the checks
# need a window manager's daily restacking.
"$TARGET" 0 0 "$SCREEN_W" "$SCREEN_H" "$TARGET_LOG" >"$WORK/target.out" 2>&1 &
TARGET_PID=$!
if ! wait_until 20 target_shown; then
    fail "zuvo-x11-target is shown" "$(cat "$WORK/target.out")"
    finish
fi

# The first zuvo has a runtime folder of its own, so that every second one
# below looks elsewhere for a lock file, as it would beside a session's.
mkdir -p -m 700 "$WORK/runtime-first"
start_zuvo "$WORK/zuvo.log" env XDG_RUNTIME_DIR="$WORK/runtime-first"
if wait_until 30 zuvo_draws; then
    pass "zuvo starts and draws"
else
    fail "zuvo starts and draws" "$(cat "$WORK/zuvo.log")"
    finish
fi
check_second_instances
check_lock_goes

check_draws_without_shm "on a remote display (127.0.0.1:N) zuvo runs, draws and ends on SIGTERM" \
    env DISPLAY="127.0.0.1$DISPLAY"
check_draws_without_shm "in an IPC namespace of its own zuvo runs, draws and ends on SIGTERM" \
    "${OWN_IPC_NAMESPACE[@]}"

start_zuvo "$WORK/zuvo-stacking.log"
if wait_until 30 zuvo_draws; then
    check_under_override_redirect
    check_under_locker
else
    fail "zuvo starts again and draws" "$(cat "$WORK/zuvo-stacking.log")"
fi
finish
