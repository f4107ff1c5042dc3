#!/usr/bin/env bash
# CPU use of zuvo, state by state, on a virtual display: the native zuvo on
# X11 and zuvo.exe under Wine.
#
# Usage: bench/cpu-use.sh [SECONDS_PER_CASE] [--native | --wine]
#        (default 15 s a case, both runs)
#
# Installs what is missing, builds what the runs need (preset linux for the
# native zuvo, windows for zuvo.exe), and for each run starts the program on a
# fresh 1920x1080 Xvfb. It measures each state for SECONDS_PER_CASE after a
# short settle: the silk, each cursor effect with the pointer resting, one
# effect with the pointer moving steadily, and paused.
#
# For scale, the native run ends with xsnow (Debian's package, an unrelated
# desktop toy) alone on the same display with the same compositor, measured
# the same way.
#
# The native zuvo runs with a compositing manager (xcompmgr) and a tray host
# (trayer), and is driven through its tray icon's menu, as a user would; the
# pointer goes back to its rest before each settle. zuvo.exe runs in a fresh
# Wine prefix, driven by zuvo-driver.exe's commands.
#
# A process's CPU is its user plus system time from /proc/PID/stat (the sum
# over all its threads) per wall second, in % of one core. zuvo.exe is the
# Linux process that `wine zuvo.exe` becomes; Wine's wineserver and helper
# processes are not counted. The X server's (Xvfb's) CPU over the same
# interval is shown beside it, and in the native run xcompmgr's: what the
# overlay's pixels cost the display and the compositing manager.
#
# No errexit: the session helpers' clean-up runs commands that may fail.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

readonly SCREEN_W=1920 SCREEN_H=1080
readonly SETTLE=3               # s after each change before measuring
readonly REST_X=960 REST_Y=540  # where the pointer rests
readonly SWEEP=200 STEP=4       # px the moving pointer sweeps, px a move
readonly MOVE_PERIOD=0.02       # s between moves
readonly CMD_PAUSE=1001 CMD_EXIT=1002 MOVING_EFFECT=2009
readonly FIRST_EFFECT=2000      # the silk: the first entry of the effects submenu

readonly EFFECTS=(
    "2001 cube"
    "2002 nebula"
    "2003 gears"
    "2004 tactical-lock"
    "2005 fireflies"
    "2006 hex-shield"
    "2007 gyroscope"
    "2008 bubbles"
    "2009 planet"
)

usage_error() {
    echo "$0: $*; usage: $0 [SECONDS_PER_CASE] [--native | --wine]" >&2
    exit 2
}

RUNS=(native wine)
SECONDS_PER_CASE=""
run_chosen=0
for arg in "$@"; do
    case $arg in
        --native | --wine)
            ((run_chosen == 0)) || usage_error "give --native or --wine at most once"
            run_chosen=1
            RUNS=("${arg#--}")
            ;;
        -*) usage_error "unknown option '$arg'" ;;
        *)
            [[ -z $SECONDS_PER_CASE ]] || usage_error "more than one SECONDS_PER_CASE ('$SECONDS_PER_CASE', '$arg')"
            SECONDS_PER_CASE=$arg
            ;;
    esac
done
SECONDS_PER_CASE=${SECONDS_PER_CASE:-15}
if ! [[ $SECONDS_PER_CASE =~ ^[1-9][0-9]{0,3}$ ]]; then
    usage_error "SECONDS_PER_CASE must be a whole number of seconds from 1 to 9999, not '$SECONDS_PER_CASE'"
fi

die() {
    echo "$0: $*" >&2
    exit 1
}

runs() { [[ " ${RUNS[*]} " == *" $1 "* ]]; }

extra_packages=()
if runs native; then extra_packages+=(xsnow); fi
scripts/install-deps.sh "${extra_packages[@]}" || die "cannot install the packages it needs"
readonly XSNOW=/usr/games/xsnow

if runs native; then
    { cmake --preset linux && cmake --build --preset linux -j2; } || die "the linux build failed"
fi
if runs wine; then
    { cmake --preset windows && cmake --build --preset windows -j2; } || die "the windows build failed"
fi

# x11-session.sh first: wine-session.sh sources the common x-session.sh again
# and then adds its own clean-up to it.
source tests/e2e/x11-session.sh
source tests/e2e/wine-session.sh
readonly ZUVO=build/linux/zuvo

MOVER_PID=""
MEASURED_PIDS=()  # the processes the current run measures, zuvo's first
ROWS=()           # the current run's rows, "LABEL|CPU%|CPU%..."
NATIVE_ROWS=()
WINE_ROWS=()

XSNOW_PID=""

bench_cleanup() {
    stop_process "$MOVER_PID"
    stop_process "$XSNOW_PID"
    session_cleanup
}
session_workspace cpu
trap bench_cleanup EXIT

# cpu_ticks PID: user plus system clock ticks of the process, all threads.
# The name field can hold spaces, so the fields are counted after its ")".
cpu_ticks() {
    local stat fields
    stat=$(<"/proc/$1/stat") || return 1
    stat=${stat##*) }
    read -r -a fields <<<"$stat"
    # utime and stime are fields 14 and 15 of the whole line, 12 and 13 here.
    echo $((fields[11] + fields[12]))
}

# all_ticks: the ticks of each of MEASURED_PIDS, space-separated; fails,
# naming the process, when one has ended.
all_ticks() {
    local pid ticks=()
    for pid in "${MEASURED_PIDS[@]}"; do
        ticks+=("$(cpu_ticks "$pid")") || {
            echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo ended)) is gone"
            return 1
        }
    done
    echo "${ticks[*]}"
}

# measure LABEL: runs for SECONDS_PER_CASE and appends a row
# "LABEL|CPU%..." to ROWS, one figure for each of MEASURED_PIDS; fails when
# one of them ends meanwhile.
measure() {
    local name=$1 start_ticks end_ticks start_time end_time
    start_ticks=$(all_ticks) || die "$name: $start_ticks"
    start_time=$EPOCHREALTIME
    sleep "$SECONDS_PER_CASE"
    end_ticks=$(all_ticks) || die "$name: $end_ticks during the measurement"
    end_time=$EPOCHREALTIME
    ROWS+=("$(awk -v name="$name" -v a="$start_ticks" -v b="$end_ticks" \
        -v hz="$(getconf CLK_TCK)" -v t0="$start_time" -v t1="$end_time" \
        'BEGIN {
            n = split(a, start, " "); split(b, end, " "); w = t1 - t0; row = name
            for (i = 1; i <= n; i++) row = row sprintf("|%.2f", 100 * (end[i] - start[i]) / hz / w)
            print row
        }')")
    echo "measured: ${ROWS[-1]//|/  }"
}

# The pointer sweeps SWEEP px to the right of REST and back, STEP px every
# MOVE_PERIOD s, one xdotool run a sweep, until stopped; stopping it stops
# the xdotool run too.
start_mover() {
    local moves=() x
    for ((x = REST_X; x < REST_X + SWEEP; x += STEP)); do
        moves+=(mousemove "$x" "$REST_Y" sleep "$MOVE_PERIOD")
    done
    for ((x = REST_X + SWEEP; x > REST_X; x -= STEP)); do
        moves+=(mousemove "$x" "$REST_Y" sleep "$MOVE_PERIOD")
    done
    (
        child=""
        trap 'kill "$child" 2>/dev/null; exit 0' TERM
        while :; do
            xdotool "${moves[@]}" &
            child=$!
            wait "$child"
        done
    ) &
    MOVER_PID=$!
}

stop_mover() {
    stop_process "$MOVER_PID"
    MOVER_PID=""
}

# measure_states SELECT PAUSE: the states in order; SELECT COMMAND switches
# to an effect, PAUSE pauses and waits until the overlay is hidden, each
# leaving the pointer at its rest.
measure_states() {
    local select=$1 pause=$2 row command name
    sleep "$SETTLE"
    measure silk

    for row in "${EFFECTS[@]}"; do
        read -r command name <<<"$row"
        "$select" "$command"
        sleep "$SETTLE"
        measure "$name ($command), pointer resting"
    done

    "$select" "$MOVING_EFFECT"
    start_mover
    sleep "$SETTLE"
    measure "planet ($MOVING_EFFECT), pointer moving"
    stop_mover
    xdotool mousemove "$REST_X" "$REST_Y"

    "$pause"
    sleep "$SETTLE"
    measure "paused ($CMD_PAUSE)"
}

# --- native zuvo ---------------------------------------------------------------

# native_choose WHAT KEY...: walks the tray icon's menu with the keys, then
# puts the pointer back at its rest.
native_choose() {
    local what=$1
    shift
    choose "$@" || die "the menu did not take $what"
    xdotool mousemove "$REST_X" "$REST_Y"
}

# native_select COMMAND: the effects submenu's entry of that command; Right
# opens the submenu on its first entry, each Down is the next.
native_select() {
    local keys=(Down Right) i
    for ((i = FIRST_EFFECT; i < $1; i++)); do keys+=(Down); done
    native_choose "effect $1" "${keys[@]}" Return
}

# Pause is the menu's third item (effects, random switch, pause).
native_pause() {
    native_choose pause Down Down Down Return
    wait_until 10 overlay_unmapped || die "the native overlay still shows after pause"
}

measure_native() {
    session_without_desktop_bus
    session_start_xvfb "$SCREEN_W" "$SCREEN_H" "$WORK/native-xvfb.log" ||
        die "cannot start Xvfb: $(tail -n 3 "$WORK/native-xvfb.log")"
    session_start_compositor || die "cannot start xcompmgr: $(tail -n 3 "$WORK/xcompmgr.log")"
    session_start_tray || die "cannot start trayer: $(tail -n 3 "$WORK/trayer.log")"
    echo "native zuvo: display $DISPLAY (${SCREEN_W}x$SCREEN_H) with xcompmgr and trayer," \
        "$SECONDS_PER_CASE s a case after $SETTLE s to settle"

    xdotool mousemove "$REST_X" "$REST_Y"
    "$ZUVO" >"$WORK/native.log" 2>&1 &
    ZUVO_PID=$!
    if ! wait_until 30 overlay_mapped || ! wait_until 15 tray_docked || process_ended; then
        die "the native zuvo did not show its overlay and icon: $(tail -n 5 "$WORK/native.log")"
    fi
    MEASURED_PIDS=("$ZUVO_PID" "$SESSION_XVFB_PID" "$SESSION_COMPOSITOR_PID")
    ROWS=()
    measure_states native_select native_pause

    # Exit is the menu's last item: Up from the top wraps to it.
    choose Up Return
    wait_until 30 process_ended || stop_process "$ZUVO_PID"
    stop_process "$ZUVO_PID"
    ZUVO_PID=""
    measure_xsnow
    NATIVE_ROWS=("${ROWS[@]}")
    session_end
}

xsnow_shown() { xdotool search --onlyvisible --pid "$XSNOW_PID" >/dev/null 2>&1; }

# xsnow in zuvo's place, its settings kept in the workspace and no menu.
measure_xsnow() {
    HOME=$WORK "$XSNOW" -nomenu -noconfig >"$WORK/xsnow.log" 2>&1 &
    XSNOW_PID=$!
    wait_until 30 xsnow_shown || die "xsnow did not show its window: $(tail -n 3 "$WORK/xsnow.log")"
    MEASURED_PIDS=("$XSNOW_PID" "$SESSION_XVFB_PID" "$SESSION_COMPOSITOR_PID")
    sleep "$SETTLE"
    measure "xsnow, for scale"
    stop_process "$XSNOW_PID"
    XSNOW_PID=""
}

# --- zuvo.exe ------------------------------------------------------------------

command_zuvo() { driver command "$1" >/dev/null || die "the command $1 did not reach zuvo.exe"; }

wine_pause() {
    command_zuvo "$CMD_PAUSE"
    driver wait-hidden 10000 >/dev/null || die "the overlay still shows after pause"
}

measure_wine() {
    session_build_dir build/windows
    session_start_xvfb "$SCREEN_W" "$SCREEN_H" "$WORK/xvfb.log" ||
        die "cannot start Xvfb: $(tail -n 3 "$WORK/xvfb.log")"
    session_prepare_prefix "$WORK/prefix" "$WORK/wineboot.log" persistent ||
        die "cannot prepare a Wine prefix: $(tail -n 5 "$WORK/wineboot.log")"
    echo "zuvo.exe: display $DISPLAY (${SCREEN_W}x$SCREEN_H), $SECONDS_PER_CASE s a case after $SETTLE s to settle"

    xdotool mousemove "$REST_X" "$REST_Y"
    wine "$ZUVO_EXE" >"$WORK/zuvo.log" 2>&1 &
    ZUVO_PID=$!
    if ! wait_until 60 overlay_shown || process_ended; then
        die "zuvo.exe did not show its overlay: $(tail -n 5 "$WORK/zuvo.log")"
    fi
    # `wine` execs into the Windows process itself: the PID is zuvo.exe's.
    [[ $(</proc/$ZUVO_PID/comm) == zuvo.exe ]] ||
        die "process $ZUVO_PID is $(</proc/$ZUVO_PID/comm), not zuvo.exe"
    MEASURED_PIDS=("$ZUVO_PID" "$SESSION_XVFB_PID")
    ROWS=()
    measure_states command_zuvo wine_pause

    command_zuvo "$CMD_EXIT"
    wait_until 30 process_ended || stop_process "$ZUVO_PID"
    ZUVO_PID=""
    WINE_ROWS=("${ROWS[@]}")
    session_end
}

# --- table ---------------------------------------------------------------------

if runs native; then measure_native; fi
if runs wine; then measure_wine; fi

# One line a state: its label, then the figures of each run (the runs
# measure the same states in the same order).
table=()
header=state
if runs native; then header+="|zuvo|X server|compositor"; fi
if runs wine; then header+="|zuvo.exe|X server"; fi
# The native run has one row more, xsnow's, which the Wine run leaves empty.
rows=$((${#NATIVE_ROWS[@]} > ${#WINE_ROWS[@]} ? ${#NATIVE_ROWS[@]} : ${#WINE_ROWS[@]}))
for ((i = 0; i < rows; i++)); do
    native=${NATIVE_ROWS[i]-} wine_row=${WINE_ROWS[i]-}
    line=${native:-$wine_row}
    line=${line%%|*}
    if runs native; then line+="|${native#*|}"; fi
    if runs wine && [[ -n $wine_row ]]; then line+="|${wine_row#*|}"; fi
    if runs wine && [[ -z $wine_row ]]; then line+="|-|-"; fi
    table+=("$line")
done

echo
echo "CPU in % of one core, $SECONDS_PER_CASE s a case, each over the same interval:"
if runs native; then
    echo "native run: 'zuvo' is its own process, 'X server' Xvfb's, 'compositor' xcompmgr's;"
fi
if runs wine; then
    echo "Wine run: 'zuvo.exe' is its own process, 'X server' Xvfb's."
fi
printf '%s\n' "$header" "${table[@]}" | awk -F '|' '
    { printf "%-38s", $1; for (i = 2; i <= NF; i++) printf " %10s", $i; printf "\n" }'
