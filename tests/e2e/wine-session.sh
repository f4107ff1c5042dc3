# Helpers to run zuvo.exe under Wine on a private virtual X display: one Xvfb
# server and one Wine prefix per session. Sourced by the end-to-end scripts in
# tests/e2e and by scripts/run.sh. Every wait is bounded.

SESSION_XVFB_PID=""
WORK=""       # the session's scratch folder, made by session_workspace
ZUVO_PID=""   # zuvo.exe and zuvo-target.exe, set by whoever starts them;
TARGET_PID="" # session_cleanup stops them if they still run

# session_build_dir [BUILD_DIR]: the end-to-end scripts' one argument
# (default build/windows). Sets BUILD_DIR, ZUVO_EXE, DRIVER_EXE and
# TARGET_EXE, and exits with status 2 on a bad call or when zuvo.exe or the
# driver is missing.
session_build_dir() {
    if (($# > 1)); then
        echo "usage: $0 [BUILD_DIR]" >&2
        exit 2
    fi
    BUILD_DIR=${1:-build/windows}
    ZUVO_EXE="$BUILD_DIR/zuvo.exe"
    DRIVER_EXE="$BUILD_DIR/tools/driver/zuvo-driver.exe"
    TARGET_EXE="$BUILD_DIR/tools/target/zuvo-target.exe"
    session_require "$ZUVO_EXE" "$DRIVER_EXE"
}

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
            echo "$0: $file not found; build the windows preset first" >&2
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

stop_process() {
    if [[ -n $1 ]] && kill -0 "$1" 2>/dev/null; then
        kill "$1" 2>/dev/null
        wait "$1" 2>/dev/null
    fi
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
        ((SECONDS >= deadline)) && return 1
        sleep 0.2
    done
}

# Ready means our own server answers, not one that took the number first.
session_xvfb_ready() { kill -0 "$SESSION_XVFB_PID" 2>/dev/null && xdpyinfo -display "$1" >/dev/null 2>&1; }

# session_start_xvfb WIDTH HEIGHT LOG: starts Xvfb on the first free display
# number from :90 and exports DISPLAY.
session_start_xvfb() {
    local n
    for n in $(seq 90 160); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 "${1}x${2}x24" -noreset -nolisten tcp >"$3" 2>&1 &
        SESSION_XVFB_PID=$!
        if wait_until 10 session_xvfb_ready ":$n"; then
            export DISPLAY=":$n"
            return 0
        fi
        kill "$SESSION_XVFB_PID" 2>/dev/null
        wait "$SESSION_XVFB_PID" 2>/dev/null
        SESSION_XVFB_PID=""
    done
    return 1
}

# session_open WIDTH HEIGHT: for the end-to-end scripts (with report.sh): a
# virtual display of that size and a fresh persistent Wine prefix in $WORK,
# each reported; the script finishes when either fails.
session_open() {
    if session_start_xvfb "$1" "$2" "$WORK/xvfb.log"; then
        pass "virtual display $DISPLAY (${1}x$2) is up"
    else
        fail "virtual display is up" "$(tail -n 5 "$WORK/xvfb.log" 2>/dev/null)"
        finish
    fi
    if session_prepare_prefix "$WORK/prefix" "$WORK/wineboot.log" persistent; then
        pass "fresh Wine prefix is ready"
    else
        fail "fresh Wine prefix is ready" "$(tail -n 20 "$WORK/wineboot.log")"
        finish
    fi
}

# session_prepare_prefix PREFIX LOG [persistent]: exports the Wine
# environment and, when the prefix is new, creates it (about 15 s). With
# "persistent", starts a wineserver that stays until session_end, so every
# later wine start is fast.
session_prepare_prefix() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    local log=$2
    local fresh=0
    [[ -f $WINEPREFIX/system.reg ]] || fresh=1
    mkdir -p "$WINEPREFIX"
    : >"$log"
    if [[ ${3:-} == persistent ]]; then
        timeout 20 wineserver -p >>"$log" 2>&1 || return 1
    fi
    ((fresh)) || return 0
    timeout 180 wineboot --init >>"$log" 2>&1 || return 1
    # Wine's multithreaded command stream costs a Direct2D window about four
    # times the CPU.
    timeout 60 wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >>"$log" 2>&1
}

# session_end: stops every Wine process of the prefix and the Xvfb server.
session_end() {
    if [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]]; then
        timeout 20 wineserver -k >/dev/null 2>&1
        timeout 20 wineserver -w >/dev/null 2>&1
    fi
    if [[ -n $SESSION_XVFB_PID ]]; then
        kill "$SESSION_XVFB_PID" 2>/dev/null
        wait "$SESSION_XVFB_PID" 2>/dev/null
        SESSION_XVFB_PID=""
    fi
    return 0
}

# session_screenshot FILE.png: the whole screen. With no compositor, alpha is
# not blended: transparent pixels show black. Best effort, since a window
# that vanishes mid-capture makes xwd fail.
session_screenshot() {
    local attempt
    for attempt in 1 2 3; do
        xwd -root -silent 2>/dev/null | convert xwd:- "png:$1" 2>/dev/null && return 0
        sleep 0.3
    done
    return 0
}

# X window tools. The overlay's X window has the title "zuvo".

# Map state of the X window with this exact title ("IsViewable",
# "IsUnMapped", ...), or "absent".
x_map_state() {
    local state
    state=$(xwininfo -name "$1" 2>/dev/null | sed -n 's/^ *Map State: //p')
    echo "${state:-absent}"
}

# X geometry of the window with this exact title, as WxH+X+Y.
x_geometry() {
    xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": (" | head -n 1 | awk '{ print $(NF - 1) }'
}

# zuvo.exe and zuvo-target.exe.

process_ended() { ! kill -0 "$ZUVO_PID" 2>/dev/null; }
# Shown, or ended (a wait for the overlay then ends at once).
overlay_shown() { process_ended || driver wait-visible 2000 >/dev/null 2>&1; }

# A Linux path as Wine's programs see it.
windows_path() { echo "Z:${1//\//\\}"; }

target_shown() { [[ $(x_map_state zuvo-target) == IsViewable ]]; }

# session_start_target WIDTH HEIGHT LOG: zuvo-target.exe ($TARGET_EXE) in the
# background, covering a WIDTH x HEIGHT screen but for a 1 px border (Wine
# confines the pointer to a foreground window that covers the whole screen,
# and its pointer grab then takes mouse moves away from the overlay's drag),
# logging to LOG; sets TARGET_PID. Start it before zuvo.exe: with no window
# manager the window mapped last is on top.
session_start_target() {
    wine "$TARGET_EXE" 1 1 $(($1 - 2)) $(($2 - 2)) "$(windows_path "$3")" >"$WORK/target.out" 2>&1 &
    TARGET_PID=$!
}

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
    [[ -n ${DISPLAY:-} ]] && timeout 5 xdotool mouseup 1 >/dev/null 2>&1
    session_cleanup
}

# The overlay's pictures as overlay_probe.py reports them (read with report.sh's
# field).

# hub_of FIELDS: "X Y" of the hub, or nothing when none was found.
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

# zuvo-driver.exe ($DRIVER_EXE, set by the caller) in the session's prefix.
# Console output of a Windows program ends its lines with CR LF.
driver() {
    local output status
    output=$(timeout 120 wine "$DRIVER_EXE" "$@")
    status=$?
    [[ -n $output ]] && printf '%s\n' "${output//$'\r'/}"
    return "$status"
}

# Open means shown and still shown a second later.
menu_opens() { driver wait-menu 8000 && sleep 1 && driver wait-menu 0; }

# session_open_menu MOUSE_MESSAGE: sends the icon's callback until the menu
# opens, at most three times, and prints how many it took; each click that
# opened none is told on standard error with the foreground window it left.
# Under Wine the first menu of a process can be cancelled at once: the
# SetForegroundWindow before TrackPopupMenu makes Wine remap the overlay's X
# window on the next frame, the X focus moves and Wine ends the menu. A user
# would click again.
session_open_menu() {
    local attempt
    for attempt in 1 2 3; do
        if driver tray "$1" && menu_opens; then
            echo "$attempt"
            return 0
        fi
        driver close-menu >/dev/null 2>&1
        echo "click $attempt opened no menu that stayed; foreground then: $(driver foreground 2>&1)" >&2
    done
    return 1
}
