// Popup menus as data. TrackPopupMenu hands a snapshot of the menu to the
// backend, which shows it until it closes, and posts the chosen item's
// WM_COMMAND to the owner as Windows' menu loop does.

#include <algorithm>

#include "backend.h"
#include "desktop_state.h"

namespace {

using port::detail::Desk;
using port::detail::Enter;
using port::detail::MenuEntry;

std::vector<MenuEntry>* FindMenu(HMENU menu) {
    auto found = Desk().menus.find(menu);
    return found == Desk().menus.end() ? nullptr : &found->second;
}

// True when `inner` is `outer` or is reachable through its submenus.
bool Reaches(HMENU outer, HMENU inner) {
    if (outer == inner) return true;
    const std::vector<MenuEntry>* entries = FindMenu(outer);
    if (!entries) return false;
    return std::any_of(entries->begin(), entries->end(),
                       [&](const MenuEntry& entry) { return entry.submenu && Reaches(entry.submenu, inner); });
}

std::vector<port::MenuItem> Snapshot(HMENU menu) {
    std::vector<port::MenuItem> items;
    const std::vector<MenuEntry>* entries = FindMenu(menu);
    if (!entries) return items;
    for (const MenuEntry& entry : *entries)
        items.push_back(port::MenuItem{entry.flags, entry.id, entry.label,
                                       entry.submenu ? Snapshot(entry.submenu) : std::vector<port::MenuItem>{}});
    return items;
}

// Destroys the menu and, as on Windows, every submenu attached to it.
bool DestroyTree(HMENU menu) {
    auto found = Desk().menus.find(menu);
    if (found == Desk().menus.end()) return false;
    std::vector<MenuEntry> entries = std::move(found->second);
    Desk().menus.erase(found);
    for (const MenuEntry& entry : entries)
        if (entry.submenu) DestroyTree(entry.submenu);
    return true;
}

bool IsCommand(const port::MenuItem& item) { return !(item.flags & (MF_POPUP | MF_SEPARATOR)); }

bool HasCommand(const std::vector<port::MenuItem>& items, UINT id) {
    return std::any_of(items.begin(), items.end(), [&](const port::MenuItem& item) {
        return (IsCommand(item) && item.id == id) || HasCommand(item.submenu, id);
    });
}

}  // namespace

HMENU WINAPI CreatePopupMenu() {
    if (Enter("CreatePopupMenu")) return nullptr;
    HMENU menu = static_cast<HMENU>(port::detail::NewHandle());
    Desk().menus[menu];
    return menu;
}

BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR label) {
    if (Enter("AppendMenuW") || !FindMenu(menu)) return FALSE;
    MenuEntry entry{flags, idOrSubmenu, L"", nullptr};
    if (flags & MF_POPUP) {
        entry.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
        entry.id = 0;
        // A submenu must exist and must not contain the menu it joins.
        if (!FindMenu(entry.submenu) || Reaches(entry.submenu, menu)) return FALSE;
    }
    if (!(flags & MF_SEPARATOR) && label) entry.label = label;
    FindMenu(menu)->push_back(entry);
    return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (Enter("TrackPopupMenu") || !FindMenu(menu) || !port::detail::LiveWindow(owner)) return FALSE;
    const port::ShownMenu shown{Snapshot(menu), flags, x, y, owner};
    const std::optional<UINT> chosen = port::backend::RunMenu(shown);
    // A menu whose owner went away while it was open reports nothing.
    if (!port::detail::LiveWindow(owner)) return FALSE;
    // The menu closes either way; only an item it holds is reported.
    if (chosen && HasCommand(shown.items, *chosen)) port::detail::Queue(owner, WM_COMMAND, *chosen & 0xFFFF, 0);
    return TRUE;
}

BOOL WINAPI EndMenu() {
    Enter("EndMenu");
    port::backend::CloseMenu();
    return TRUE;
}

BOOL WINAPI DestroyMenu(HMENU menu) {
    if (Enter("DestroyMenu")) return FALSE;
    return DestroyTree(menu);
}
