# Helpers for the native zuvo on a session of x-session.sh: its overlay
# window, its tray icon and the icon's menu. Sourced by the end-to-end checks
# of the native zuvo and by bench/cpu-use.sh.

source "$(dirname "${BASH_SOURCE[0]}")/x-session.sh"

# The overlay's X window (GDK's own leader window of the process is also
# titled "zuvo", but is of class "Zuvo" and never mapped).
overlay_id() { xwininfo -root -children 2>/dev/null | grep -F '"zuvo": ("zuvo" "zuvo")' | awk '{ print $1; exit }'; }
overlay_info() {
    local id
    id=$(overlay_id) && [[ -n $id ]] && xwininfo -all -id "$id" 2>/dev/null
}
overlay_mapped() { overlay_info | grep -q 'Map State: IsViewable'; }
overlay_unmapped() { overlay_info | grep -q 'Map State: IsUnMapped'; }
overlay_gone() { [[ -z $(overlay_id) ]]; }

# The icon and the menu are GTK windows of class "Zuvo", and so is the
# tooltip GTK shows while the pointer rests on the icon: tray_windows.py
# tells the icon by its embedding in the tray and the menu by its window
# type. Each prints the window's x= y= width= height= on the screen.
TRAY_WINDOWS="$(dirname "${BASH_SOURCE[0]}")/tray_windows.py"
tray_windows() {
    [[ -n ${PYTHON:-} ]] || session_find_python
    timeout 10 "$PYTHON" "$TRAY_WINDOWS" "$1" 2>/dev/null
}
tray_icon() { tray_windows icon; }
tray_docked() { tray_icon >/dev/null; }
tray_empty() { ! tray_docked; }
# click_icon BUTTON [REPEAT]: clicks the icon's centre.
click_icon() {
    local icon x y width height
    icon=$(tray_icon) || return 1
    icon=${icon//[a-z]/}
    read -r x y width height <<<"${icon//=/}"
    pointer mousemove $((x + width / 2)) $((y + height / 2)) click --repeat "${2:-1}" --delay 80 "$1"
}
menu_shown() { tray_windows menu >/dev/null; }
menu_closed() { ! menu_shown; }
# open_menu: a right click on the icon until the menu shows (the tray takes
# a moment to hand the first clicks on).
open_menu() {
    local try
    for try in 1 2 3; do
        click_icon 3
        wait_until 10 menu_shown && return 0
    done
    return 1
}
# choose KEY...: opens the menu and walks it with the keys; the last one
# (Return) chooses. GTK grabs the keyboard before it maps the menu, so the
# keys reach the menu once it shows.
choose() {
    open_menu || return 1
    pointer key --delay 120 "$@"
    wait_until 10 menu_closed
}

# --- the native end-to-end scripts' common ground ------------------------------

# native_e2e_start NAME [BUILD_DIR]: for a script that sources report.sh too:
# takes the script's one optional argument, BUILD_DIR (default build/linux),
# which holds zuvo and tools/x11-target/zuvo-x11-target; sets ZUVO, TARGET and
# TARGET_LOG, a scratch folder and the screenshots folder BUILD_DIR/e2e/NAME,
# and releases the button and cleans up on every way out.
native_e2e_start() {
    local name=$1
    shift
    if (($# > 1)); then
        echo "usage: $0 [BUILD_DIR]" >&2
        exit 2
    fi
    BUILD_DIR=${1:-build/linux}
    ZUVO="$BUILD_DIR/zuvo"
    TARGET="$BUILD_DIR/tools/x11-target/zuvo-x11-target"
    SESSION_BUILD_HINT="build the linux preset first"
    session_require "$ZUVO" "$TARGET"
    session_find_python
    session_artifacts "e2e/$name"
    session_workspace "$name"
    TARGET_LOG="$WORK/target.log"
    trap release_and_clean_up EXIT
    session_without_desktop_bus
}

# open_compositor: xcompmgr started and reported (with report.sh). Not
# through check: its subshell would keep the program's PID to itself.
open_compositor() {
    if session_start_compositor; then
        pass "a compositing manager runs (xcompmgr)"
    else
        fail "a compositing manager runs (xcompmgr)" "$(cat "$WORK/xcompmgr.log")"
    fi
}

# session_without_desktop_bus: the session bus of the desktop the run is
# started from (its panel above all) is not the run's: zuvo finds none,
# unless the script starts one of its own.
session_without_desktop_bus() {
    unset DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

silk_drawn() { [[ -n $(hub_of "$(probe look 2>/dev/null)") ]]; }

# start_zuvo LOG [COMMAND...]: runs zuvo in the background, behind a command
# that execs it (env, unshare) when one is given, so that ZUVO_PID, set here,
# is zuvo's own.
start_zuvo() {
    local log=$1
    shift
    "$@" "$ZUVO" >"$log" 2>&1 &
    ZUVO_PID=$!
}

# ended_with CODE: zuvo ($ZUVO_PID) ends with that exit code, told in ENDED.
# One still running 30 s later is stopped, so that the next check starts
# clean. Not for a subshell: only this shell can wait for its child.
ended_with() {
    if ! wait_until 30 process_ended; then
        ENDED="still running 30 s later"
        stop_process "$ZUVO_PID"
        ZUVO_PID=""
        return 1
    fi
    local status
    wait "$ZUVO_PID"
    status=$?
    ZUVO_PID=""
    ENDED="exit code $status"
    ((status == $1))
}
