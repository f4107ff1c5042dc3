# Helpers to run zuvo.exe under Wine on a private virtual X display: the X
# session of x-session.sh and one Wine prefix per session. Sourced by the
# end-to-end scripts in tests/e2e and by scripts/run.sh. Every wait is
# bounded.

source "$(dirname "${BASH_SOURCE[0]}")/x-session.sh"

SESSION_BUILD_HINT="build the windows preset first"
SESSION_END_HOOKS+=(session_stop_wine)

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

# session_open WIDTH HEIGHT: for the end-to-end scripts (with report.sh): a
# virtual display of that size and a fresh persistent Wine prefix in $WORK,
# each reported; the script finishes when either fails.
session_open() {
    session_open_display "$1" "$2"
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

# session_stop_wine: stops every Wine process of the prefix; session_end runs
# it before it stops the X server.
session_stop_wine() {
    if [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]]; then
        timeout 20 wineserver -k >/dev/null 2>&1 || true
        timeout 20 wineserver -w >/dev/null 2>&1 || true
    fi
    return 0
}

# zuvo.exe and zuvo-target.exe.

# Shown, or ended (a wait for the overlay then ends at once).
overlay_shown() { process_ended || driver wait-visible 2000 >/dev/null 2>&1; }

# A Linux path as Wine's programs see it.
windows_path() { echo "Z:${1//\//\\}"; }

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

# zuvo-driver.exe ($DRIVER_EXE, set by the caller) in the session's prefix.
# Console output of a Windows program ends its lines with CR LF. A Wine
# process has been seen to hang, rarely, and never end: one that hangs is
# told on standard error and run once more, unless it had already posted
# its message (its "posted" line, which is not passed on).
DRIVER_LIMIT=180   # s: longer than any wait the driver is given
driver() {
    local output status attempt
    for attempt in 1 2; do
        output=$(timeout "$DRIVER_LIMIT" wine "$DRIVER_EXE" "$@")
        status=$?
        output=${output//$'\r'/}
        ((status == 124)) || break
        echo "zuvo-driver $* hung for $DRIVER_LIMIT s (run $attempt); Wine's processes then:" \
            "$(pgrep -a -f '\.exe' | tr '\n' ';')" >&2
        if grep -qx posted <<<"$output"; then
            status=0
            break
        fi
    done
    output=$(grep -vx posted <<<"$output" || true)
    [[ -n $output ]] && printf '%s\n' "$output"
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
