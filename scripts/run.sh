#!/usr/bin/env bash
# Builds zuvo.exe and runs it under Wine.
#
# With DISPLAY set: on that display, in the Wine prefix $WINEPREFIX (default
# out/wineprefix), until you choose Exit from its notification icon's menu.
# Without: on a virtual display, where it runs for a few seconds while
# screenshots are saved to out/, and is then ended through its Exit command.
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# != 0)); then
    echo "usage: scripts/run.sh (no arguments)" >&2
    exit 2
fi

# The menu's Chinese labels need a CJK font that Wine can link to its Tahoma.
readonly CJK_FONT_PACKAGE=fonts-wqy-microhei CJK_FONT="wqy-microhei.ttc,WenQuanYi Micro Hei"

source scripts/install-deps.sh
install_missing_packages "$CJK_FONT_PACKAGE"

cmake --preset windows
cmake --build --preset windows -j2

readonly ZUVO_EXE=build/windows/zuvo.exe
readonly DRIVER_EXE=build/windows/tools/driver/zuvo-driver.exe
readonly OUT=out
readonly WM_RBUTTONUP=517 CMD_EXIT=1002 CMD_FIRST_EFFECT=2000
mkdir -p "$OUT"
source tests/e2e/wine-session.sh

# Done only in the prefix of our own, out/wineprefix.
link_cjk_font() {
    timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d "$CJK_FONT" /f >>"$OUT/wineboot.log" 2>&1
}

run_on_display() {
    local own=0
    [[ -n ${WINEPREFIX:-} ]] || own=1
    session_prepare_prefix "${WINEPREFIX:-$PWD/$OUT/wineprefix}" "$OUT/wineboot.log" || {
        echo "run.sh: cannot prepare the Wine prefix $WINEPREFIX, see $OUT/wineboot.log" >&2
        exit 1
    }
    ((own == 0)) || link_cjk_font
    echo "zuvo runs on $DISPLAY; use its notification icon's menu to exit."
    exec wine "$ZUVO_EXE"
}

# Saves the whole screen and the overlay's own pixels (with their alpha).
shoot() {
    session_screenshot "$OUT/$1.png"
    local id
    id=$(xwininfo -name zuvo 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    if [[ -n $id ]]; then
        xwd -id "$id" -silent 2>/dev/null | convert xwd:- "png:$OUT/$1-overlay.png" 2>/dev/null || true
    fi
    echo "saved $OUT/$1.png"
}

run_headless() {
    session_workspace run

    session_start_xvfb 1920 1080 "$WORK/xvfb.log" || {
        echo "run.sh: cannot start Xvfb: $(tail -n 3 "$WORK/xvfb.log")" >&2
        exit 1
    }
    echo "No DISPLAY: running on the virtual display $DISPLAY"
    session_prepare_prefix "$PWD/$OUT/wineprefix" "$OUT/wineboot.log" persistent || {
        echo "run.sh: cannot prepare the Wine prefix, see $OUT/wineboot.log" >&2
        exit 1
    }
    link_cjk_font

    xdotool mousemove 1200 700
    wine "$ZUVO_EXE" >"$OUT/zuvo.log" 2>&1 &
    ZUVO_PID=$!
    driver wait-visible 60000 || {
        echo "run.sh: zuvo.exe did not show its window, see $OUT/zuvo.log" >&2
        exit 1
    }
    local shot
    for shot in 1 2 3; do
        sleep 3
        shoot "silk-$shot"
    done
    if session_open_menu "$WM_RBUTTONUP" >/dev/null 2>&1; then
        shoot menu
        driver close-menu || true
    fi
    # Effect 1, the cube, drawn around the resting pointer.
    driver command $((CMD_FIRST_EFFECT + 1))
    sleep 4
    shoot cube

    driver command "$CMD_EXIT"
    wait_until 30 zuvo_ended || echo "run.sh: zuvo.exe still running 30 s after Exit" >&2
}

zuvo_ended() { ! kill -0 "$ZUVO_PID" 2>/dev/null; }

if [[ -n ${DISPLAY:-} ]]; then
    run_on_display
else
    run_headless
fi
