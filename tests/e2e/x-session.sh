# Helpers for a private virtual X display: one Xvfb server per session, the
# extra X programs started in it (a compositing manager, a tray host), bounded
# waits, screenshots, the pointer and the overlay probe. Sourced by
# wine-session.sh and by the end-to-end scripts that run a native zuvo. Every
# wait is bounded, and the clean-up is safe under `set -e`.
#
# Displays: each session takes the first free number from :90 to :159 and
# makes sure it is its own (see session_start_xvfb), so runs side by side on
# one machine never share a display. Screenshots read the server's own
# framebuffer, which Xvfb keeps in $SESSION_FBDIR.

SESSION_XVFB_PID=""
SESSION_PROGRAM_PIDS=()  # extra X programs, stopped by session_end
SESSION_COMPOSITOR_PID=""
SESSION_TRAY_PID=""
SESSION_FBDIR=""         # Xvfb's framebuffer folder, set by session_start_xvfb
SESSION_XVFB_TCP=0       # 1: Xvfb also takes clients over TCP (as 127.0.0.1:N), as a remote display
SESSION_END_HOOKS=()     # functions session_end runs first (Wine adds its own)
SESSION_BUILD_HINT="build it first"  # the advice when session_require misses a file
WORK=""       # the session's scratch folder, made by session_workspace
ZUVO_PID=""   # zuvo and the target window, set by whoever starts them;
TARGET_PID="" # session_cleanup stops them if they still run

# session_artifacts FOLDER: sets ARTIFACTS to BUILD_DIR/FOLDER, where the
# script saves its screenshots, and clears the last run's.
session_artifacts() {
    ARTIFACTS="$BUILD_DIR/$1"
    mkdir -p "$ARTIFACTS"
    rm -f "$ARTIFACTS"/*.png
}

# session_require FILE...: exits with status 2, naming the first file that
# is missing.
session_require() {
    local file
    for file in "$@"; do
        if [[ ! -f $file ]]; then
            echo "$0: $file not found; $SESSION_BUILD_HINT" >&2
            exit 2
        fi
    done
}

# session_find_python: sets PYTHON to the system interpreter (a version
# manager's shim can take seconds a call), or exits with status 2.
session_find_python() {
    PYTHON=$(command -v /usr/bin/python3 || command -v python3) || {
        echo "$0: python3 not found" >&2
        exit 2
    }
}

# session_workspace NAME: a fresh scratch folder in $WORK, and clean-up on
# every way out of the script.
session_workspace() {
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zuvo-$1.XXXXXX")
    trap session_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# A zombie still answers kill -0 until its parent reaps it.
process_gone() {
    local stat
    kill -0 "$1" 2>/dev/null || return 0
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat:0:1} == Z ]]
}

# stop_process PID: sends SIGTERM, gives the process 10 s to end, then
# SIGKILL; reaps it when it is this shell's child. Nothing to do for an empty
# or ended PID. Always succeeds, so `set -e` and exit traps can call it.
stop_process() {
    [[ -n ${1:-} ]] || return 0
    if ! process_gone "$1"; then
        kill "$1" 2>/dev/null || true
        if ! wait_until 10 process_gone "$1"; then
            kill -KILL "$1" 2>/dev/null || true
            wait_until 5 process_gone "$1" || true
        fi
    fi
    # The status of a killed child is not a failure of ours.
    wait "$1" 2>/dev/null || true
    return 0
}

session_cleanup() {
    stop_process "$ZUVO_PID"
    stop_process "$TARGET_PID"
    session_end
    if [[ -n $WORK ]]; then
        rm -rf "$WORK"
    fi
}

# wait_until SECONDS COMMAND...: polls the command every 0.2 s.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

# The suite's virtual displays take numbers from :90 to :159, the first free
# one each. Xvfb writes its PID into /tmp/.X<n>-lock (the lock decides
# between two servers started on one number at once), so a display is ours
# only when that lock file holds our Xvfb's PID and the server answers: two
# runs on one machine never share a display, nor take a user's :0.
SESSION_DISPLAY_FIRST=90
SESSION_DISPLAY_LAST=159

# display_lock_pid N: the PID in display N's lock file; nothing when none.
display_lock_pid() {
    local pid=""
    read -r pid 2>/dev/null <"/tmp/.X$1-lock"
    echo "$pid"
}

# display_free N: no server holds display N. A lock left by a server that
# died is Xvfb's to clear; a socket without a lock is left alone.
display_free() {
    local pid
    if [[ -e /tmp/.X$1-lock ]]; then
        pid=$(display_lock_pid "$1")
        [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null
    else
        [[ ! -e /tmp/.X11-unix/X$1 ]]
    fi
}

session_xvfb_ready() {
    [[ $(display_lock_pid "$1") == "$SESSION_XVFB_PID" ]] && xdpyinfo -display ":$1" >/dev/null 2>&1
}
# Ready, or our Xvfb gave up (another server took the number first).
session_xvfb_settled() { process_gone "$SESSION_XVFB_PID" || session_xvfb_ready "$1"; }

# session_start_xvfb WIDTH HEIGHT LOG: starts Xvfb on the first free display
# of the suite's range, its framebuffer in $WORK/fb (see session_screenshot),
# and exports DISPLAY and SESSION_FBDIR.
session_start_xvfb() {
    local n listen=(-nolisten tcp)
    ((SESSION_XVFB_TCP)) && listen=(-listen tcp)
    SESSION_FBDIR="$WORK/fb"
    mkdir -p "$SESSION_FBDIR"
    : >"$3"
    for ((n = SESSION_DISPLAY_FIRST; n <= SESSION_DISPLAY_LAST; n++)); do
        display_free "$n" || continue
        Xvfb ":$n" -screen 0 "${1}x${2}x24" -fbdir "$SESSION_FBDIR" -noreset "${listen[@]}" >>"$3" 2>&1 &
        SESSION_XVFB_PID=$!
        if wait_until 20 session_xvfb_settled "$n" && session_xvfb_ready "$n"; then
            export DISPLAY=":$n" SESSION_FBDIR
            return 0
        fi
        stop_process "$SESSION_XVFB_PID"
        SESSION_XVFB_PID=""
    done
    return 1
}

# session_open_display WIDTH HEIGHT: for the end-to-end scripts (with
# report.sh): a virtual display of that size, reported; the script finishes
# when it fails.
session_open_display() {
    if session_start_xvfb "$1" "$2" "$WORK/xvfb.log"; then
        pass "virtual display $DISPLAY (${1}x$2) is up"
    else
        fail "virtual display is up" "$(tail -n 5 "$WORK/xvfb.log" 2>/dev/null)"
        finish
    fi
}

# session_end: runs SESSION_END_HOOKS, then stops the extra X programs and the
# Xvfb server. Safe to repeat.
session_end() {
    local hook pid
    for hook in "${SESSION_END_HOOKS[@]}"; do
        "$hook" || true
    done
    for pid in "${SESSION_PROGRAM_PIDS[@]}"; do
        stop_process "$pid"
    done
    SESSION_PROGRAM_PIDS=()
    SESSION_COMPOSITOR_PID=""
    SESSION_TRAY_PID=""
    stop_process "$SESSION_XVFB_PID"
    SESSION_XVFB_PID=""
    return 0
}

# session_start_program LOG PROGRAM [ARG...]: runs an X program on the
# session's display in the background, its output to LOG; sets
# SESSION_PROGRAM_PID and leaves the program to session_end.
session_start_program() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 &
    SESSION_PROGRAM_PID=$!
    SESSION_PROGRAM_PIDS+=("$SESSION_PROGRAM_PID")
}

# session_stop_program PID: stops one of those programs before session_end
# (to see zuvo lose its compositor or tray, say) and forgets it, so that
# session_end never signals a PID the system has handed out again.
session_stop_program() {
    local pid kept=()
    stop_process "$1"
    for pid in "${SESSION_PROGRAM_PIDS[@]}"; do
        [[ $pid == "$1" ]] || kept+=("$pid")
    done
    SESSION_PROGRAM_PIDS=("${kept[@]}")
    if [[ $1 == "$SESSION_COMPOSITOR_PID" ]]; then SESSION_COMPOSITOR_PID=""; fi
    if [[ $1 == "$SESSION_TRAY_PID" ]]; then SESSION_TRAY_PID=""; fi
    return 0
}

# selection_owned SELECTION: the X selection has an owner (see
# selection_owner.py).
SELECTION_OWNER="$(dirname "${BASH_SOURCE[0]}")/selection_owner.py"
selection_owned() {
    [[ -n ${PYTHON:-} ]] || session_find_python
    timeout 10 "$PYTHON" "$SELECTION_OWNER" "$1" >/dev/null 2>&1
}

# program_owns PID SELECTION: the program still runs and the selection has
# an owner. The display is the session's own, so the owner is that program.
program_owns() { ! process_gone "$1" && selection_owned "$2"; }

# session_start_compositor: xcompmgr, ready once it owns the compositing
# manager selection of screen 0 (at most 10 s); sets SESSION_COMPOSITOR_PID.
# Fails, leaving its output in $WORK/xcompmgr.log, when it is not.
session_start_compositor() {
    session_start_program "$WORK/xcompmgr.log" xcompmgr
    SESSION_COMPOSITOR_PID=$SESSION_PROGRAM_PID
    wait_until 10 program_owns "$SESSION_COMPOSITOR_PID" _NET_WM_CM_S0
}

# session_start_tray: trayer along the top edge, on the right, as wide as its
# icons, ready once it owns the system tray selection of screen 0 (at most
# 10 s); sets SESSION_TRAY_PID. Fails, leaving its output in
# $WORK/trayer.log, when it is not.
session_start_tray() {
    session_start_program "$WORK/trayer.log" \
        trayer --edge top --align right --widthtype request --height 24
    SESSION_TRAY_PID=$SESSION_PROGRAM_PID
    wait_until 10 program_owns "$SESSION_TRAY_PID" _NET_SYSTEM_TRAY_S0
}

# session_screenshot FILE.png: the whole screen as a user sees it, read from
# the server's framebuffer (Xvfb -fbdir), a compositor's blend included.
# `xwd -root` is no substitute: it misdraws what lies under a 32-bit window.
# With no compositor, alpha is not blended: a 32-bit window's transparent
# pixels show black. The pointer shows too: Xvfb draws it into the
# framebuffer. Fails when the framebuffer cannot be read.
session_screenshot() {
    local size
    [[ -n ${SESSION_FBDIR:-} ]] || return 1
    # A smaller mode set with xrandr uses the framebuffer's top-left part;
    # the rest keeps stale pixels.
    size=$(xwininfo -root 2>/dev/null | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
                                            END { if (w && h) print w "x" h }')
    [[ -n $size ]] &&
        convert "xwd:$SESSION_FBDIR/Xvfb_screen0" -crop "$size+0+0" +repage "png:$1" 2>/dev/null
}

# X window tools. The overlay's X window has the title "zuvo", the target's
# "zuvo-target".

# Map state of the X window with this exact title ("IsViewable",
# "IsUnMapped", ...), or "absent".
x_map_state() {
    local state
    state=$(xwininfo -name "$1" 2>/dev/null | sed -n 's/^ *Map State: //p') || true
    echo "${state:-absent}"
}

# X geometry of the window with this exact title, as WxH+X+Y; fails when
# there is none.
x_geometry() {
    xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": (" | head -n 1 | awk '{ print $(NF - 1) }'
}

process_ended() { ! kill -0 "$ZUVO_PID" 2>/dev/null; }
target_shown() { [[ $(x_map_state zuvo-target) == IsViewable ]]; }

# The overlay probe and the pointer. The probe needs session_find_python; it
# gets PROBE_SECONDS (default 60) to answer.
PROBE="$(dirname "${BASH_SOURCE[0]}")/overlay_probe.py"
probe() { timeout "${PROBE_SECONDS:-60}" "$PYTHON" "$PROBE" "$@"; }
pointer() { timeout 10 xdotool "$@"; }

# look NAME: the overlay's fields (see overlay_probe.py), its picture saved
# as NAME.png in the artifacts folder.
look() { probe look --save "$ARTIFACTS/$1.png"; }

# For scripts that press the button, as their exit trap: a drag cut short
# must not leave the button held on the display.
release_and_clean_up() {
    if [[ -n ${DISPLAY:-} ]]; then
        timeout 5 xdotool mouseup 1 >/dev/null 2>&1 || true
    fi
    session_cleanup
}

# The overlay's pictures as overlay_probe.py reports them (read with report.sh's
# field).

# hub_of FIELDS: "X Y" of the hub; fails, printing nothing, when none was
# found.
hub_of() {
    local hub
    hub=$(field "$1" hub)
    [[ -n $hub && $hub != none ]] && echo "${hub/,/ }"
}

# distance "X1 Y1" "X2 Y2"
distance() {
    awk -v p="$1" -v q="$2" 'BEGIN {
        split(p, a, " "); split(q, b, " ")
        printf "%.1f\n", sqrt((a[1] - b[1]) ^ 2 + (a[2] - b[2]) ^ 2)
    }'
}
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# The target window's log ($TARGET_LOG, set by the script): presses and
# releases it took, and whether it has the focus.
buttons_logged() { grep -c '^\(down\|up\) ' "$TARGET_LOG" 2>/dev/null; }
press_logged() { grep -qx "down $1 $2" "$TARGET_LOG" 2>/dev/null; }
target_active() { [[ $(head -n 1 "$TARGET_LOG" 2>/dev/null) == "active 1" ]]; }

# check_follows DESCRIPTION POINTER_X POINTER_Y OFFSET_X OFFSET_Y SHOT: with
# the pointer held still, the dragged hub comes to pointer - offset, within
# FOLLOW_TOLERANCE px (set by the script), in at most 20 s. For scripts that
# source report.sh too; a script's follow_details, when it has one, adds to a
# failure's report.
check_follows() {
    local description=$1 expected info hub gap started=$SECONDS
    expected=$(awk -v px="$2" -v py="$3" -v ox="$4" -v oy="$5" 'BEGIN { printf "%.1f %.1f\n", px - ox, py - oy }')
    while ((SECONDS - started < 20)); do
        sleep 0.3
        info=$(look "$6" 2>&1)
        hub=$(hub_of "$info") || continue
        gap=$(distance "$hub" "$expected")
        at_most "$gap" "$FOLLOW_TOLERANCE" && break
    done
    if [[ -n ${gap:-} ]] && at_most "$gap" "$FOLLOW_TOLERANCE"; then
        pass "$description (pointer $2,$3, hub ${hub/ /,}, $gap px from pointer - offset)"
    else
        local details=""
        declare -F follow_details >/dev/null && details=$(follow_details)
        fail "$description" "pointer $2,$3, offset $4,$5: hub expected at ${expected/ /,}" "$info" "$details"
    fi
}
