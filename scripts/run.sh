#!/usr/bin/env bash
# Builds zuvo and runs it: the native zuvo for X11 desktops, or with --wine
# zuvo.exe under Wine.
#
# With DISPLAY set: on that display until you choose Exit from its
# notification icon's menu (or, where the desktop has no notification area,
# end it as it says). Without: on a virtual display with a compositing
# manager and a tray, where it runs for a few seconds while screenshots of
# the screen are saved to out/, and is then ended through its menu's Exit.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: scripts/run.sh [--wine]" >&2
    exit 2
}
WINE_RUN=0
case $# in
    0) ;;
    1) [[ $1 == --wine ]] && WINE_RUN=1 || usage ;;
    *) usage ;;
esac

# The menu's Chinese labels need a CJK font (Wine links it to its Tahoma).
readonly CJK_FONT_PACKAGE=fonts-wqy-microhei CJK_FONT="wqy-microhei.ttc,WenQuanYi Micro Hei"

source scripts/install-deps.sh
install_missing_packages "$CJK_FONT_PACKAGE"

readonly OUT=out
mkdir -p "$OUT"

# Saves the screen as it shows, read from the virtual display's framebuffer.
shoot() {
    if session_screenshot "$OUT/$1.png"; then
        echo "saved $OUT/$1.png"
    else
        echo "run.sh: could not read the screen for $OUT/$1.png" >&2
    fi
}

zuvo_ended() { ! kill -0 "$ZUVO_PID" 2>/dev/null; }

# effect_drawn X Y: a cursor effect shows around the resting pointer at
# (X, Y), centred on it: it has come there from wherever it began.
effect_drawn() {
    local around near beyond dx dy
    around=$(probe around "$1" "$2" 200 2>/dev/null) || return 1
    read -r near beyond dx dy <<<"$(sed 's/^near=\([0-9]*\) beyond=\([0-9]*\) .*centre=\([-0-9.]*\),\([-0-9.]*\)$/\1 \2 \3 \4/' <<<"$around")"
    [[ $near =~ ^[0-9]+$ && $beyond == 0 ]] && ((near >= 200)) &&
        awk -v x="$dx" -v y="$dy" 'BEGIN { exit !(x ^ 2 + y ^ 2 <= 45 ^ 2) }'
}

# ---- native ------------------------------------------------------------------

readonly ZUVO=build/linux/zuvo

native_run_on_display() {
    echo "zuvo runs on $DISPLAY; use its notification icon's menu to exit."
    exec "$ZUVO"
}

# menu_keys SHOT KEY...: opens the icon's menu, saves a screenshot of it as
# SHOT, then walks it with the keys.
menu_keys() {
    open_menu || return 1
    shoot "$1"
    shift
    pointer key --delay 150 "$@"
}

native_run_headless() {
    session_workspace run
    session_find_python
    session_start_xvfb 1920 1080 "$WORK/xvfb.log" || {
        echo "run.sh: cannot start Xvfb: $(tail -n 3 "$WORK/xvfb.log")" >&2
        exit 1
    }
    echo "No DISPLAY: running on the virtual display $DISPLAY with xcompmgr and trayer"
    session_start_compositor || echo "run.sh: xcompmgr did not start; zuvo runs without a compositor" >&2
    session_start_tray || echo "run.sh: trayer did not start; zuvo runs without a tray" >&2

    xdotool mousemove 1200 700
    "$ZUVO" >"$OUT/zuvo.log" 2>&1 &
    ZUVO_PID=$!
    wait_until 30 overlay_mapped || echo "run.sh: zuvo did not show its window, see $OUT/zuvo.log" >&2
    local shot
    for shot in 1 2 3; do
        sleep 3
        shoot "silk-$shot"
    done
    # The effects submenu's first cursor effect, the cube, drawn around the
    # resting pointer.
    menu_keys menu-effects Down Right Down Return || echo "run.sh: no tray icon to open the menu from" >&2
    xdotool mousemove 1200 700
    wait_until 30 effect_drawn 1200 700 || echo "run.sh: no cursor effect drawn around the pointer" >&2
    shoot cube
    menu_keys menu-exit Up Return || kill "$ZUVO_PID"
    wait_until 30 zuvo_ended || echo "run.sh: zuvo still running 30 s after Exit" >&2
}

run_native() {
    cmake --preset linux
    cmake --build --preset linux -j2
    source tests/e2e/x11-session.sh
    if [[ -n ${DISPLAY:-} ]]; then
        native_run_on_display
    else
        native_run_headless
    fi
}

# ---- zuvo.exe under Wine -----------------------------------------------------

readonly ZUVO_EXE=build/windows/zuvo.exe
readonly DRIVER_EXE=build/windows/tools/driver/zuvo-driver.exe
readonly WM_RBUTTONUP=517 CMD_EXIT=1002 CMD_FIRST_EFFECT=2000

# Done only in the prefix of our own, out/wineprefix.
link_cjk_font() {
    timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d "$CJK_FONT" /f >>"$OUT/wineboot.log" 2>&1
}

wine_run_on_display() {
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

wine_run_headless() {
    session_workspace run
    session_find_python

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
    wait_until 30 effect_drawn 1200 700 || echo "run.sh: no cursor effect drawn around the pointer" >&2
    shoot cube

    driver command "$CMD_EXIT"
    wait_until 30 zuvo_ended || echo "run.sh: zuvo.exe still running 30 s after Exit" >&2
}

run_wine() {
    cmake --preset windows
    cmake --build --preset windows -j2
    source tests/e2e/wine-session.sh
    if [[ -n ${DISPLAY:-} ]]; then
        wine_run_on_display
    else
        wine_run_headless
    fi
}

if ((WINE_RUN)); then
    run_wine
else
    run_native
fi
