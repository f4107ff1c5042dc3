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

# The icon's window docked in trayer: a child of trayer's window.
tray_icon() { xwininfo -root -tree 2>/dev/null | grep -F '("zuvo" "Zuvo")' | grep -v '10x10+10+10' | head -n 1; }
tray_docked() { [[ -n $(tray_icon) ]]; }
tray_empty() { [[ -z $(tray_icon) ]]; }
# click_icon BUTTON [REPEAT]: clicks the icon's centre.
click_icon() {
    local geometry w h x y
    geometry=$(tray_icon | grep -o '[0-9]*x[0-9]*+-\?[0-9]*+-\?[0-9]*  *+-\?[0-9]*+-\?[0-9]*$' | awk '{ print $1, $2 }')
    read -r size absolute <<<"$geometry"
    w=${size%%x*}
    h=${size#*x}
    h=${h%%+*}
    x=$(cut -d+ -f2 <<<"$absolute")
    y=$(cut -d+ -f3 <<<"$absolute")
    pointer mousemove $((x + w / 2)) $((y + h / 2)) click --repeat "${2:-1}" --delay 80 "$1"
}
# GTK's popup menus are override-redirect windows of the process's class.
menu_shown() { xwininfo -root -children 2>/dev/null | grep -F '("zuvo" "Zuvo")' | grep -vq '10x10+10+10'; }
menu_closed() { ! menu_shown; }
# open_menu: a right click on the icon until the menu shows (the tray takes
# a moment to hand the first clicks on).
open_menu() {
    local try
    for try in 1 2 3; do
        click_icon 3
        wait_until 5 menu_shown && return 0
    done
    return 1
}
# choose KEY...: opens the menu and walks it with the keys; the last one
# (Return) chooses.
choose() {
    open_menu || return 1
    sleep 0.3
    pointer key --delay 120 "$@"
    wait_until 5 menu_closed
}
