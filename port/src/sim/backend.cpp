// The simulated desktop behind the seam: its clock is virtual and moves only
// when a test says so, its pointer is where a test put it, nothing is drawn
// on a screen, and what other processes, the desktop below, the menu loop and
// the shell would do is recorded for tests to read.

#include <algorithm>

#include "backend.h"
#include "sim_state.h"

namespace port::sim {

SimDesktop& Sim() {
    static SimDesktop sim;
    return sim;
}

}  // namespace port::sim

namespace port::backend {

using detail::Desk;
using sim::Sim;

ULONGLONG Now() { return Desk().now; }

// The idle hook drives the run: it applies events, advances the clock and
// posts messages. Nothing after it means the run is stuck, so it ends.
bool WaitForMessages(HWND hwnd, UINT filterMin, UINT filterMax) {
    auto hook = Sim().idleHook;  // a copy: the hook may replace itself
    if (hook) hook();
    return detail::HasQueued(hwnd, filterMin, filterMax);
}

bool ReadPointer(POINT* point) {
    *point = Desk().pointer;
    return true;
}

// The desktop shows the arrow and takes the buttons.
void InputToDesktop(const MSG& input) {
    Desk().cursor = detail::ArrowCursor();
    if (input.message == WM_LBUTTONDOWN || input.message == WM_LBUTTONUP)
        Sim().desktopClicks.push_back(DesktopClick{input.pt.x, input.pt.y, input.message == WM_LBUTTONDOWN});
}

void Grab(HWND) {}
void Ungrab() {}
void ShowCursor(HCURSOR) {}

void WindowChanged(const WindowState&) {}
void WindowGone(HWND) {}
void Present(const WindowState&) {}

// A name is held elsewhere when another process holds it, or when this one
// already has a handle to it.
LockState OpenLock(HANDLE, const std::wstring& name) {
    if (name.empty()) return LockState::Held;
    const auto& mutexes = Desk().mutexes;
    const bool ours = std::any_of(mutexes.begin(), mutexes.end(), [&](const auto& mutex) { return mutex.second == name; });
    return ours || Sim().heldMutexes.count(name) > 0 ? LockState::HeldElsewhere : LockState::Held;
}

void CloseLock(HANDLE) {}

// There is no menu loop: the menu is open for the length of the hook, and
// picks what a test chose beforehand.
std::optional<UINT> RunMenu(const ShownMenu& menu) {
    Sim().shownMenus.push_back(menu);
    if (std::function<void()> hook = Sim().menuOpenHook) hook();
    std::optional<UINT> chosen = Sim().chosenItem;
    Sim().chosenItem.reset();
    return chosen;
}

void CloseMenu() {}

bool ShowIcon(const NotifyIcon&) { return true; }
void RemoveIcon(const NotifyIcon&) {}

bool OpenDocument(const std::wstring& verb, const std::wstring& file) {
    Sim().shellExecuted.push_back(verb + L" " + file);
    return true;
}

}  // namespace port::backend
