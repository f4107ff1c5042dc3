#!/usr/bin/env bash
# End-to-end run of the native zuvo's StatusNotifierItem on a private session
# bus (dbus-daemon), with a test-owned watcher and host (sni_host.py) on a
# private virtual X display with a compositing manager: the item registers,
# its properties and icon, its menu as the program builds it, choosing from
# that menu, Activate, a panel restart, Exit and SIGTERM taking the name off
# the bus, and the fallbacks: a watcher without a host next to trayer gets
# the XEmbed icon, neither gets the one line, and a watcher that comes later
# gets the item. Last, one real panel: xfce4-panel with its notification area
# shows the item, opens its menu on a right click, and an effect chosen there
# is drawn.
#
# Usage: tests/e2e/sni.sh [BUILD_DIR]      (default: build/linux)
set -uo pipefail

readonly SCREEN_W=1920 SCREEN_H=1080
readonly REST_X=960 REST_Y=540
readonly EFFECT_RADIUS=200  # px around the pointer that every effect stays within at 96 DPI
readonly PIXMAP_SIZES=(16 22 24 32 44 48 64 96 128)
readonly CMD_PAUSE=1001 CMD_EXIT=1002 CMD_RANDOM=1003 CMD_SILK=2000 CMD_CUBE=2001 CMD_NEBULA=2002

source "$(dirname "$0")/x11-session.sh"
source "$(dirname "$0")/report.sh"

native_e2e_start sni "$@"
readonly HOST="$(dirname "$0")/sni_host.py"
readonly ICON_TOOL="$BUILD_DIR/tools/icon/zuvo-icon"
session_require "$ICON_TOOL"
WATCHER_PID=""
WATCHER_LOG=""
ITEM=""

# --- tools -------------------------------------------------------------------

sni_ask() { timeout 20 "$PYTHON" "$HOST" "$@"; }

# start_bus: a private session bus for this run, exported to what starts
# after it. The services it starts (xfconfd, for the panel) take its
# environment: the run's own configuration folders, the panel's set up.
bus_up() { [[ -s $WORK/bus.address ]]; }
start_bus() {
    export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
    write_panel_config
    session_start_program "$WORK/bus.address" dbus-daemon --session --nofork --nopidfile --print-address=1
    wait_until 10 bus_up || return 1
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
}

# start_watcher LOG [OPTION...]: sni_host.py's watcher, ready once it owns
# its name.
watcher_ready() { grep -q '^watcher ready' "$WATCHER_LOG" 2>/dev/null; }
start_watcher() {
    WATCHER_LOG=$1
    shift
    session_start_program "$WATCHER_LOG" "$PYTHON" "$HOST" watcher "$@"
    WATCHER_PID=$SESSION_PROGRAM_PID
    wait_until 10 watcher_ready
}
stop_watcher() {
    session_stop_program "$WATCHER_PID"
    WATCHER_PID=""
}

# registered: the watcher took an item; sets ITEM to its bus name.
registered() {
    ITEM=$(awk '/^item / { name = $2 } END { print name }' "$WATCHER_LOG" 2>/dev/null)
    [[ -n $ITEM ]]
}
item_gone() { ! sni_ask owner "$ITEM"; }

# effect_shown: a cursor effect is drawn around the resting pointer.
effect_shown() {
    local info
    info=$(probe around "$REST_X" "$REST_Y" "$EFFECT_RADIUS" 2>/dev/null) || return 1
    (($(field "$info" near) >= 200 && $(field "$info" beyond) == 0))
}

# layout_has PATTERN: a line of the menu's layout matches (grep -E).
layout_has() {
    local layout
    layout=$(sni_ask layout "$ITEM") || return 1
    grep -qE "$1" <<<"$layout"
}

# checked_effects: the command ids of the effects the menu shows checked,
# one a line, so that two checked would show.
checked_effects() { sni_ask layout "$ITEM" | awk '$1 == 2 && $4 == "checkmark:1" { print $2 }'; }
effect_checked() { [[ $(checked_effects) == "$1" ]]; }

# rest_pointer: the pointer moves away and comes back to rest.
rest_pointer() {
    pointer mousemove $((REST_X + 300)) $((REST_Y + 200))
    pointer mousemove "$REST_X" "$REST_Y"
}

start_item() {
    start_zuvo "$WORK/$1.log"
    if wait_until 20 overlay_mapped && wait_until 10 registered; then
        return 0
    fi
    return 1
}

# One panel along the top with the notification area alone in it.
write_panel_config() {
    local folder="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    mkdir -p "$folder"
    cat >"$folder/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
EOF
}

# The panel's strip along the top as the screen shows it, and where in it
# the icon art's cyan is: "COUNT X Y", its pixels' count and centre.
readonly PANEL_STRIP=1920x40+0+0
panel_cyan() {
    session_screenshot "$WORK/panel.png" || return 1
    convert "$WORK/panel.png" -crop "$PANEL_STRIP" +repage -depth 8 txt:- |
        awk -F'[,: ()]+' 'NR > 1 && $3 < 100 && $4 > 130 && $5 > 160 { n++; sx += $1; sy += $2 }
                          END { if (n) printf "%d %d %d\n", n, sx / n, sy / n; else print "0 0 0" }'
}
icon_in_panel() {
    local count
    read -r count _ <<<"$(panel_cyan)"
    ((count >= 20))
}

# The ids of the windows shown at the top level; a menu adds one.
shown_windows() {
    local id
    for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ { print $1 }'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
    done | sort
}
new_window_shown() { [[ -n $(comm -13 <(echo "$1") <(shown_windows)) ]]; }
panel_watching() { sni_ask owner org.kde.StatusNotifierWatcher; }

# --- checks ------------------------------------------------------------------

check_properties() {
    local props expected line missing=()
    props=$(sni_ask props "$ITEM" 2>&1)
    expected=(Category=ApplicationStatus Id=zuvo Title=zuvo Status=Active WindowId.type=i ItemIsMenu=False
        Menu=/MenuBar Menu.type=o "IconPixmap=${#PIXMAP_SIZES[@]}" "ToolTip=zuvo：桌面动效（蛛丝可按住拖动）")
    for line in "${expected[@]}"; do
        grep -qxF "$line" <<<"$props" || missing+=("$line")
    done
    if ((${#missing[@]} == 0)); then
        pass "the item's properties: category, id, title, status, WindowId typed i, not a menu, its menu, tip and icon"
    else
        fail "the item's properties: category, id, title, status, WindowId typed i, not a menu, its menu, tip and icon" \
            "missing: ${missing[*]}" "$props"
    fi
}

check_pixmaps() {
    local size differ=()
    mkdir -p "$WORK/pixmaps"
    sni_ask pixmaps "$ITEM" "$WORK/pixmaps" >/dev/null
    for size in "${PIXMAP_SIZES[@]}"; do
        if ! "$ICON_TOOL" --png "$size" "$WORK/icon-$size.png" ||
            ! convert "$WORK/icon-$size.png" -depth 8 "rgba:$WORK/icon-$size.rgba" ||
            ! cmp -s "$WORK/icon-$size.rgba" "$WORK/pixmaps/$size.rgba"; then
            differ+=("$size")
        fi
    done
    if ((${#differ[@]} == 0)); then
        pass "each IconPixmap (${PIXMAP_SIZES[*]} px) is the icon art's PNG at that size, pixel for pixel"
    else
        fail "each IconPixmap (${PIXMAP_SIZES[*]} px) is the icon art's PNG at that size, pixel for pixel" \
            "differ: ${differ[*]}"
    fi
}

# The menu as the program builds it: depth, id, type, check mark, label.
expected_layout() {
    cat <<'EOF'
0 0 standard - 
1 1 standard - 动效：蛛丝
2 2000 standard checkmark:1 蛛丝
2 2001 standard - 全息立方
2 2002 standard - 星云
2 2003 standard - 齿轮
2 2004 standard - 战术锁定
2 2005 standard - 萤火虫
2 2006 standard - 六棱护盾
2 2007 standard - 陀螺仪
2 2008 standard - 气泡
2 2009 standard - 全息行星
1 1003 standard - 随机切换动效
1 2 separator - 
1 1001 standard - 暂停动效
1 3 separator - 
1 1004 standard - zuvo.app
1 1002 standard - 退出
EOF
}

check_layout() {
    local layout
    layout=$(sni_ask layout "$ITEM" 2>&1)
    if [[ $layout == "$(expected_layout)" ]]; then
        pass "the menu's layout has the program's items and labels, only the silk checked"
    else
        fail "the menu's layout has the program's items and labels, only the silk checked" \
            "$(diff <(expected_layout) <(echo "$layout"))"
    fi
    # Xfce's panel asks AboutToShowGroup instead.
    layout=$(sni_ask layout-group "$ITEM" 2>&1)
    if [[ $layout == "$(expected_layout)" ]]; then
        pass "after AboutToShowGroup the layout is the same"
    else
        fail "after AboutToShowGroup the layout is the same" "$layout"
    fi
}

check_random_switch() {
    local checked
    sni_ask click "$ITEM" "$CMD_RANDOM"
    rest_pointer
    if wait_until 20 effect_shown; then
        checked=$(checked_effects)
        if [[ $checked =~ ^20[0-9][0-9]$ && $checked != "$CMD_SILK" ]] &&
            layout_has "^1 $CMD_RANDOM standard checkmark:1 "; then
            pass "after random switching drew effect $checked, the menu shows it checked and random switching on"
        else
            fail "after random switching drew an effect, the menu shows it checked and random switching on" \
                "checked: $checked" "$(sni_ask layout "$ITEM" 2>&1)"
        fi
    else
        fail "random switching chosen from the bus menu draws an effect around the resting pointer" \
            "$(probe around "$REST_X" "$REST_Y" "$EFFECT_RADIUS" 2>&1)"
    fi
}

# Another effect than random switching drew: the cube, or else the nebula.
check_choose_effect() {
    local target=$CMD_CUBE changes
    [[ $(checked_effects) != "$CMD_CUBE" ]] || target=$CMD_NEBULA
    changes=$(sni_ask click-and-watch "$ITEM" "$target" 2>&1)
    rest_pointer
    if wait_until 10 effect_checked "$target" && wait_until 20 effect_shown &&
        ! layout_has "^1 $CMD_RANDOM standard checkmark:1 "; then
        pass "choosing effect $target from the bus menu draws it, checked alone, and ends random switching"
    else
        fail "choosing effect $target from the bus menu draws it, checked alone, and ends random switching" \
            "$(sni_ask layout "$ITEM" 2>&1)"
    fi
    # Hosts that keep the menu learn of the change: the new effect's check
    # mark and the title are new, random switching's check mark goes.
    if grep -qE "^updated .*\b$target\b" <<<"$changes" &&
        grep -qE "^removed .*\b$CMD_RANDOM:toggle-type,toggle-state" <<<"$changes"; then
        pass "ItemsPropertiesUpdated tells hosts of the new check mark and removes the old ones"
    else
        fail "ItemsPropertiesUpdated tells hosts of the new check mark and removes the old ones" "$changes"
    fi
}

check_pause_from_menu() {
    sni_ask click "$ITEM" "$CMD_PAUSE"
    if wait_until 10 overlay_unmapped && layout_has "^1 $CMD_PAUSE standard - 恢复动效$"; then
        pass "Pause from the bus menu hides the overlay, and the menu then offers to resume"
    else
        fail "Pause from the bus menu hides the overlay, and the menu then offers to resume" \
            "$(overlay_info)" "$(sni_ask layout "$ITEM" 2>&1)"
    fi
    sni_ask click "$ITEM" "$CMD_PAUSE"
    check "Resume from the bus menu shows the overlay again" wait_until 10 overlay_mapped
}

# For hosts without a menu of their own (swaybar): the GTK menu, at the
# point asked.
check_context_menu() {
    local menu x y width height
    sni_ask context "$ITEM" 500 400
    if wait_until 10 menu_shown; then
        menu=$(tray_windows menu)
        read -r x y width height <<<"$(tr -d 'a-z=' <<<"$menu")"
        # Its bottom-left corner at the point, as the program asks.
        if ((x == 500 && y + height >= 398 && y + height <= 402)); then
            pass "ContextMenu(500, 400) opens the menu with its bottom-left corner there ($menu)"
        else
            fail "ContextMenu(500, 400) opens the menu with its bottom-left corner there" "$menu"
        fi
        pointer key Escape
        check "the menu ContextMenu opened closes on Escape" wait_until 10 menu_closed
    else
        fail "ContextMenu(500, 400) opens the menu with its bottom-left corner there" "$(cat "$WORK/first.log")"
    fi
}

# Hosts send one Activate for a double click, or one for each of its clicks.
check_activate() {
    sni_ask activate "$ITEM" 1 0
    if wait_until 10 overlay_unmapped; then
        pass "an Activate pauses: the overlay is hidden"
    else
        fail "an Activate pauses: the overlay is hidden" "$(overlay_info)"
    fi
    # Past the desktop's double-click time (GTK's 400 ms), so this pair is
    # not taken with the first.
    sleep 1
    sni_ask activate "$ITEM" 2 80
    if wait_until 10 overlay_mapped; then
        # A second toggle would hide it again at once.
        sleep 1
        if overlay_mapped; then
            pass "two Activates 80 ms apart resume once: the overlay shows and stays"
        else
            fail "two Activates 80 ms apart resume once: the overlay shows and stays" "$(overlay_info)"
        fi
    else
        fail "two Activates 80 ms apart resume once: the overlay shows and stays" "$(overlay_info)"
    fi
}

check_watcher_restart() {
    stop_watcher
    ITEM=""
    if ! start_watcher "$WORK/watcher2.log"; then
        fail "a restarted watcher gets the item again" "$(cat "$WORK/watcher2.log")"
        return
    fi
    if wait_until 10 registered; then
        pass "a watcher stopped and started again gets the item again ($ITEM)"
    else
        fail "a watcher stopped and started again gets the item again" "$(cat "$WATCHER_LOG")"
    fi
}

check_exit_from_menu() {
    local name=$ITEM
    sni_ask click "$ITEM" "$CMD_EXIT"
    if ended_with 0 && wait_until 10 item_gone; then
        pass "Exit from the bus menu ends zuvo with 0 and its name leaves the bus ($name)"
    else
        fail "Exit from the bus menu ends zuvo with 0 and its name leaves the bus" "$ENDED"
    fi
}

check_sigterm() {
    if ! start_item sigterm; then
        fail "SIGTERM takes the item's name off the bus" "$(cat "$WORK/sigterm.log")"
        return
    fi
    kill -TERM "$ZUVO_PID"
    if ended_with 0 && wait_until 10 item_gone; then
        pass "SIGTERM ends zuvo with 0 and its name leaves the bus"
    else
        fail "SIGTERM ends zuvo with 0 and its name leaves the bus" "$ENDED"
    fi
}

# A watcher whose panel shows no items must not swallow the icon.
check_no_host_with_trayer() {
    stop_watcher
    start_watcher "$WORK/watcher-no-host.log" --no-host
    if ! session_start_tray; then
        fail "trayer runs" "$(cat "$WORK/trayer.log")"
        return
    fi
    start_zuvo "$WORK/no-host.log"
    if wait_until 20 overlay_mapped && wait_until 15 tray_docked && ! registered; then
        pass "with a watcher but no host, and trayer, the icon is the XEmbed one in trayer"
    else
        fail "with a watcher but no host, and trayer, the icon is the XEmbed one in trayer" \
            "$(cat "$WATCHER_LOG")" "$(tray_icon)"
    fi
    stop_process "$ZUVO_PID"
    ZUVO_PID=""
    session_stop_program "$SESSION_TRAY_PID"
    stop_watcher
}

said_no_tray() { grep -q 'no notification area' "$WORK/neither.log"; }

check_neither_then_watcher() {
    start_zuvo "$WORK/neither.log"
    if wait_until 20 overlay_mapped && wait_until 10 said_no_tray &&
        [[ $(grep -c 'no notification area' "$WORK/neither.log") == 1 ]]; then
        pass "with neither a watcher nor a tray zuvo runs on and says so in one line"
    else
        fail "with neither a watcher nor a tray zuvo runs on and says so in one line" "$(cat "$WORK/neither.log")"
    fi
    start_watcher "$WORK/watcher-later.log"
    if wait_until 15 registered; then
        pass "a watcher that starts later gets the item"
    else
        fail "a watcher that starts later gets the item" "$(cat "$WATCHER_LOG")"
    fi
    stop_process "$ZUVO_PID"
    ZUVO_PID=""
}

check_xfce_panel() {
    local before x y count windows
    session_start_program "$WORK/panel.log" xfce4-panel --disable-wm-check
    if ! wait_until 30 panel_watching; then
        fail "xfce4-panel runs with its notification area" "$(cat "$WORK/panel.log")"
        return
    fi
    read -r before _ <<<"$(panel_cyan)"
    start_zuvo "$WORK/xfce.log"
    ITEM="org.kde.StatusNotifierItem-$ZUVO_PID-1"
    if wait_until 20 overlay_mapped && wait_until 20 icon_in_panel && ((before == 0)); then
        read -r count x y <<<"$(panel_cyan)"
        pass "xfce4-panel shows zuvo's item in its notification area ($count icon pixels around $x,$y)"
    else
        fail "xfce4-panel shows zuvo's item in its notification area" "cyan before: $before, now: $(panel_cyan)" \
            "$(cat "$WORK/xfce.log")"
        session_screenshot "$ARTIFACTS/xfce-panel.png"
        return
    fi
    windows=$(shown_windows)
    pointer mousemove "$x" "$y" click 3
    if wait_until 10 new_window_shown "$windows"; then
        pass "a right click on the icon in xfce4-panel opens its menu"
        session_screenshot "$ARTIFACTS/xfce-menu.png"
    else
        fail "a right click on the icon in xfce4-panel opens its menu"
        session_screenshot "$ARTIFACTS/xfce-menu-failed.png"
        return
    fi
    # The effects submenu first; its second item is the cube.
    pointer key --delay 150 Down Right Down Return
    rest_pointer
    if wait_until 10 effect_checked "$CMD_CUBE" && wait_until 20 effect_shown; then
        pass "the cube chosen from the menu in xfce4-panel is drawn around the resting pointer"
    else
        fail "the cube chosen from the menu in xfce4-panel is drawn around the resting pointer" \
            "$(sni_ask layout "$ITEM" 2>&1)"
    fi
    stop_process "$ZUVO_PID"
    ZUVO_PID=""
}

# --- run ---------------------------------------------------------------------

echo "# zuvo's StatusNotifierItem end-to-end: $ZUVO"
session_open_display "$SCREEN_W" "$SCREEN_H"
open_compositor
if start_bus; then
    pass "a private session bus runs"
else
    fail "a private session bus runs" "$(cat "$WORK/bus.address")"
    finish
fi
if ! start_watcher "$WORK/watcher.log"; then
    fail "the test's watcher owns its name" "$(cat "$WORK/watcher.log")"
    finish
fi
pointer mousemove "$REST_X" "$REST_Y"
if start_item first; then
    pass "zuvo registers its item with the watcher by the time the overlay shows ($ITEM)"
else
    fail "zuvo registers its item with the watcher by the time the overlay shows" "$(cat "$WORK/first.log")" \
        "$(cat "$WATCHER_LOG")"
    finish
fi

check_properties
check_pixmaps
check_layout
check_random_switch
check_choose_effect
check_pause_from_menu
check_context_menu
check_activate
check_watcher_restart
check_exit_from_menu
check_sigterm
check_no_host_with_trayer
check_neither_then_watcher
stop_watcher
check_xfce_panel
finish
