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
