#!/usr/bin/env bash
# CPU use of zuvo.exe under Wine, state by state, on a virtual display.
#
# Usage: bench/cpu-use.sh [SECONDS_PER_CASE]      (default 15)
#
# Installs what is missing, builds zuvo.exe (preset
# windows), starts it on a fresh 1920x1080 Xvfb and a fresh Wine prefix, and
# measures each state for SECONDS_PER_CASE after a short settle: the silk,
# each cursor effect with the pointer resting, one effect with the pointer
# moving steadily, and paused.
#
# A process's CPU is its user plus system time from /proc/PID/stat (the sum
# over all its threads) per wall second, in % of one core. zuvo.exe is the
# Linux process that `wine zuvo.exe` becomes; Wine's wineserver and helper
# processes are not counted. The X server's (Xvfb's) CPU over the same
# interval is shown beside it: what the overlay's pixels cost the display.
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

if (($# > 1)); then
    echo "usage: $0 [SECONDS_PER_CASE]" >&2
    exit 2
fi
SECONDS_PER_CASE=${1:-15}
if ! [[ $SECONDS_PER_CASE =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "$0: SECONDS_PER_CASE must be a whole number of seconds from 1 to 9999, not '$SECONDS_PER_CASE'" >&2
    exit 2
fi

die() {
    echo "$0: $*" >&2
    exit 1
}

scripts/install-deps.sh || die "cannot install the packages it needs"

{ cmake --preset windows && cmake --build --preset windows -j2; } || die "the windows build failed"

source tests/e2e/wine-session.sh
session_build_dir build/windows

MOVER_PID=""
ROWS=()

bench_cleanup() {
    stop_process "$MOVER_PID"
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

# measure LABEL PID: runs for SECONDS_PER_CASE and appends a row
# "LABEL|PROCESS%|XVFB%" to ROWS; fails when the process ends meanwhile.
measure() {
    local name=$1 pid=$2 start_ticks start_x start_time end_ticks end_x end_time
    start_ticks=$(cpu_ticks "$pid") || die "$name: process $pid is gone"
    start_x=$(cpu_ticks "$SESSION_XVFB_PID") || die "Xvfb has ended"
    start_time=$EPOCHREALTIME
    sleep "$SECONDS_PER_CASE"
    end_ticks=$(cpu_ticks "$pid") || die "$name: process $pid ended during the measurement"
    end_x=$(cpu_ticks "$SESSION_XVFB_PID") || die "Xvfb has ended"
    end_time=$EPOCHREALTIME
    ROWS+=("$(awk -v name="$name" -v p=$((end_ticks - start_ticks)) -v x=$((end_x - start_x)) \
        -v hz="$(getconf CLK_TCK)" -v t0="$start_time" -v t1="$end_time" \
        'BEGIN { w = t1 - t0; printf "%s|%.2f|%.2f\n", name, 100 * p / hz / w, 100 * x / hz / w }')")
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

command_zuvo() { driver command "$1" >/dev/null || die "the command $1 did not reach zuvo.exe"; }

# --- zuvo.exe ----------------------------------------------------------------

session_start_xvfb "$SCREEN_W" "$SCREEN_H" "$WORK/xvfb.log" ||
    die "cannot start Xvfb: $(tail -n 3 "$WORK/xvfb.log")"
session_prepare_prefix "$WORK/prefix" "$WORK/wineboot.log" persistent ||
    die "cannot prepare a Wine prefix: $(tail -n 5 "$WORK/wineboot.log")"
echo "display $DISPLAY (${SCREEN_W}x$SCREEN_H), $SECONDS_PER_CASE s a case after $SETTLE s to settle"

xdotool mousemove "$REST_X" "$REST_Y"
wine "$ZUVO_EXE" >"$WORK/zuvo.log" 2>&1 &
ZUVO_PID=$!
if ! wait_until 60 overlay_shown || process_ended; then
    die "zuvo.exe did not show its overlay: $(tail -n 5 "$WORK/zuvo.log")"
fi
# `wine` execs into the Windows process itself: the PID is zuvo.exe's.
[[ $(</proc/$ZUVO_PID/comm) == zuvo.exe ]] ||
    die "process $ZUVO_PID is $(</proc/$ZUVO_PID/comm), not zuvo.exe"

sleep "$SETTLE"
measure silk "$ZUVO_PID"

for row in "${EFFECTS[@]}"; do
    read -r command name <<<"$row"
    command_zuvo "$command"
    sleep "$SETTLE"
    measure "$name ($command), pointer resting" "$ZUVO_PID"
done

command_zuvo "$MOVING_EFFECT"
start_mover
sleep "$SETTLE"
measure "planet ($MOVING_EFFECT), pointer moving" "$ZUVO_PID"
stop_mover
xdotool mousemove "$REST_X" "$REST_Y"

command_zuvo "$CMD_PAUSE"
driver wait-hidden 10000 >/dev/null || die "the overlay still shows after pause"
sleep "$SETTLE"
measure "paused ($CMD_PAUSE)" "$ZUVO_PID"

command_zuvo "$CMD_EXIT"
wait_until 30 process_ended || stop_process "$ZUVO_PID"
ZUVO_PID=""

# --- table -------------------------------------------------------------------

echo
echo "CPU in % of one core, $SECONDS_PER_CASE s a case: 'zuvo.exe' is its own process, 'X server' is"
echo "Xvfb's over the same interval."
printf '%s\n' "${ROWS[@]}" | awk -F '|' '
    BEGIN { printf "%-38s %8s %9s\n", "state", "zuvo.exe", "X server" }
    { printf "%-38s %8.2f %9.2f\n", $1, $2, $3 }'
