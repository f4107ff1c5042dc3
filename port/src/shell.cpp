// Shell services: the notification area's icons as records, which the
// backend shows, and ShellExecuteW, which the backend's handler opens.

#include <algorithm>

#include "backend.h"
#include "desktop_state.h"

namespace {

using port::detail::Desk;
using port::detail::Enter;

// Returned by ShellExecuteW: above 32 means success.
constexpr uintptr_t kExecuted = 42;
constexpr uintptr_t kNotFound = 2;  // SE_ERR_FNF

// An icon is known by its window and id together. The iterator points into the desktop's own list,
// so adding or erasing an icon can invalidate it.
std::vector<port::NotifyIcon>::iterator FindIcon(HWND hwnd, UINT id) {
    auto& icons = Desk().notifyIcons;
    return std::find_if(icons.begin(), icons.end(),
                        [&](const port::NotifyIcon& icon) { return icon.hwnd == hwnd && icon.id == id; });
}

// The tip as the shell keeps it: at most the buffer, always terminated.
std::wstring CopyTip(const NOTIFYICONDATAW& data) {
    const WCHAR* tip = data.szTip;
    constexpr size_t kCapacity = sizeof(data.szTip) / sizeof(data.szTip[0]);
    // The search stops one short of the buffer's end, so a tip with no terminator is cut to
    // kCapacity - 1 characters instead of being read past the array.
    return std::wstring(tip, std::find(tip, tip + kCapacity - 1, L'\0'));
}

BOOL AddIcon(const NOTIFYICONDATAW& data) {
    // A second icon with the same window and id is refused, which keeps FindIcon's answer unique.
    if (FindIcon(data.hWnd, data.uID) != Desk().notifyIcons.end()) return FALSE;
    // Members whose flag is not set keep these empty values, whatever the caller left in the
    // structure.
    port::NotifyIcon icon{data.hWnd, data.uID, data.uFlags, 0, nullptr, L""};
    if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
    if (data.uFlags & NIF_TIP) icon.tip = CopyTip(data);
    // The record joins the list only once the backend has shown it, so a failure leaves the list
    // as it was.
    if (!port::backend::ShowIcon(icon)) return FALSE;
    Desk().notifyIcons.push_back(icon);
    return TRUE;
}

BOOL ModifyIcon(const NOTIFYICONDATAW& data) {
    auto icon = FindIcon(data.hWnd, data.uID);
    if (icon == Desk().notifyIcons.end()) return FALSE;
    // The changes go into a copy, so when the backend refuses them the stored record stays whole.
    port::NotifyIcon changed = *icon;
    if (data.uFlags & NIF_MESSAGE) changed.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) changed.icon = data.hIcon;
    if (data.uFlags & NIF_TIP) changed.tip = CopyTip(data);
    // Flags accumulate: an icon added with NIF_ICON and modified with NIF_TIP ends up with both,
    // since the earlier icon is still in force.
    changed.flags |= data.uFlags;
    if (!port::backend::ShowIcon(changed)) return FALSE;
    *icon = changed;
    return TRUE;
}

BOOL DeleteIcon(const NOTIFYICONDATAW& data) {
    auto icon = FindIcon(data.hWnd, data.uID);
    if (icon == Desk().notifyIcons.end()) return FALSE;
    // Copied first because erase destroys the record, and the backend still needs it afterwards.
    const port::NotifyIcon removed = *icon;
    Desk().notifyIcons.erase(icon);
    port::backend::RemoveIcon(removed);
    return TRUE;
}

}  // namespace

BOOL WINAPI Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    // Enter comes first, so a call with null data is still logged and still uses up a pending
    // fault.
    if (Enter("Shell_NotifyIconW") || !data) return FALSE;
    switch (message) {
        case NIM_ADD:
            return AddIcon(*data);
        case NIM_MODIFY:
            return ModifyIcon(*data);
        case NIM_DELETE:
            return DeleteIcon(*data);
        default:
            return FALSE;
    }
}

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
    if (Enter("ShellExecuteW") || !file) return reinterpret_cast<HINSTANCE>(kNotFound);
    // No verb means the default one, which is "open".
    const bool opened = port::backend::OpenDocument(verb ? verb : L"open", file);
    // Callers compare the result with 32: kExecuted (42) reads as success and kNotFound (2) as an
    // error.
    return reinterpret_cast<HINSTANCE>(opened ? kExecuted : kNotFound);
}
