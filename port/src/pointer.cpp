// Pointer input: mouse capture, the cursor, and the routing of queued
// pointer input through the hit test to a window or to the desktop below.

#include <algorithm>

#include "backend.h"
#include "desktop_state.h"

namespace port::detail {

namespace {

// Front to back: top-most windows above the others, and within each band a
// later window above an earlier one.
std::vector<HWND> ZOrder() {
    std::vector<HWND> order;
    for (bool topmost : {true, false})
        for (auto window = Desk().windows.rbegin(); window != Desk().windows.rend(); ++window)
            if ((*window)->state.topmost == topmost) order.push_back((*window)->state.hwnd);
    return order;
}

bool Covers(const WindowState& state, POINT point) {
    return state.visible && point.x >= state.x && point.x < state.x + state.width && point.y >= state.y &&
           point.y < state.y + state.height;
}

// A layered window lets the mouse through wholly when it is also
// WS_EX_TRANSPARENT, and elsewhere where its presented pixel is fully
// transparent; without a presented picture it shows nothing at all.
bool LetsThrough(const WindowState& state, POINT point) {
    if (!(state.exStyle & WS_EX_LAYERED)) return false;
    if (state.exStyle & WS_EX_TRANSPARENT) return true;
    if (state.pixels.size() != static_cast<size_t>(state.width) * static_cast<size_t>(state.height)) return true;
    const size_t at = static_cast<size_t>(point.y - state.y) * state.width + (point.x - state.x);
    return (state.pixels[at] >> 24) == 0;
}

LPARAM ScreenPoint(POINT point) { return MAKELPARAM(point.x, point.y); }

LPARAM ClientPoint(HWND hwnd, POINT point) {
    const WindowState& state = LiveWindow(hwnd)->state;
    return MAKELPARAM(point.x - state.x, point.y - state.y);
}

// The window that takes input at the point, asking each candidate's
// WM_NCHITTEST from the top down. HTTRANSPARENT passes the input on only to
// windows of the same thread, as on the real desktop: every simulated window
// is of one thread, but the desktop below belongs to other programs, so
// input passed on that way and taken by no window is lost.
struct HitResult {
    HWND window;        // null when no window takes it
    bool lostOnTheWay;  // a window answered HTTRANSPARENT and none below took it
};

HitResult WindowAt(POINT point) {
    bool passedOn = false;
    for (HWND hwnd : ZOrder()) {
        const Window* window = LiveWindow(hwnd);
        if (!window || !Covers(window->state, point) || LetsThrough(window->state, point)) continue;
        if (CallWindow(hwnd, WM_NCHITTEST, 0, ScreenPoint(point)) == HTTRANSPARENT) {
            passedOn = true;
            continue;
        }
        if (LiveWindow(hwnd)) return {hwnd, false};
    }
    return {nullptr, passedOn};
}

void Activate(HWND hwnd, UINT message) {
    const LRESULT answer = CallWindow(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(hwnd),
                                      MAKELPARAM(HTCLIENT, message));
    const Window* window = LiveWindow(hwnd);
    if (window && answer != MA_NOACTIVATE && !(window->state.exStyle & WS_EX_NOACTIVATE)) Desk().foreground = hwnd;
}

}  // namespace

void QueueInput(UINT message, POINT point, bool buttonDown) {
    Desktop& desk = Desk();
    desk.pointer = point;
    const WPARAM keys = buttonDown ? MK_LBUTTON : 0;
    desk.queue.emplace_back(MSG{nullptr, message, keys, 0, static_cast<DWORD>(desk.now), point}, true);
}

bool RouteInput(const MSG& input, MSG* routed) {
    HWND target = LiveWindow(Desk().capture) ? Desk().capture : nullptr;
    if (!target) {
        const HitResult hit = WindowAt(input.pt);
        target = hit.window;
        if (!target) {
            if (!hit.lostOnTheWay) backend::InputToDesktop(input);
            return false;
        }
        if (input.message == WM_LBUTTONDOWN) Activate(target, input.message);
        CallWindow(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, input.message));
        if (!LiveWindow(target)) return false;
    }
    *routed = input;
    routed->hwnd = target;
    routed->lParam = ClientPoint(target, input.pt);
    return true;
}

void DropCapture(HWND hwnd) {
    if (Desk().capture != hwnd) return;
    Desk().capture = nullptr;
    backend::Ungrab();
}

void ApplyCursor(HCURSOR cursor) {
    Desk().cursor = cursor;
    backend::ShowCursor(cursor);
}

}  // namespace port::detail

using port::detail::CallWindow;
using port::detail::Desk;
using port::detail::Enter;
using port::detail::LiveWindow;

// ---- capture and cursor -------------------------------------------------------

// The window losing the capture is told, with the window taking it (or 0).
HWND WINAPI SetCapture(HWND hwnd) {
    Enter("SetCapture");
    if (!LiveWindow(hwnd)) return nullptr;
    HWND previous = LiveWindow(Desk().capture) ? Desk().capture : nullptr;
    Desk().capture = hwnd;
    port::backend::Grab(hwnd);
    if (previous && previous != hwnd) CallWindow(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL WINAPI ReleaseCapture() {
    Enter("ReleaseCapture");
    HWND previous = Desk().capture;
    Desk().capture = nullptr;
    port::backend::Ungrab();
    if (previous) CallWindow(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture() {
    Enter("GetCapture");
    return Desk().capture;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    Enter("SetCursor");
    HCURSOR previous = Desk().cursor;
    port::detail::ApplyCursor(cursor);
    return previous;
}
