// Monitors, the virtual-screen metrics and the pointer position, from the
// layout the backend last reported.

#include <algorithm>
#include <cstdint>

#include "backend.h"
#include "desktop_state.h"

namespace {

using port::detail::Desk;
using port::detail::Enter;

// Left, top, width and height of the virtual screen.
RECT VirtualScreen() {
    const auto& desk = Desk();
    // An override is already stored as left, top, width and height, so it is returned without
    // conversion and the monitors are ignored.
    if (desk.virtualScreen) return *desk.virtualScreen;
    if (desk.monitors.empty()) return RECT{0, 0, 0, 0};
    // Starting from a real monitor rather than from zeros keeps the origin out of the box when no
    // monitor covers it.
    RECT box = desk.monitors.front().rect;
    for (const auto& monitor : desk.monitors) {
        box.left = std::min(box.left, monitor.rect.left);
        box.top = std::min(box.top, monitor.rect.top);
        box.right = std::max(box.right, monitor.rect.right);
        box.bottom = std::max(box.bottom, monitor.rect.bottom);
    }
    // Edges become sizes here. Monitors {0, 0, 1920, 1080} and {-1280, 0, 0, 1024} have the box
    // {-1280, 0, 1920, 1080} and return {-1280, 0, 3200, 1080}.
    return RECT{box.left, box.top, box.right - box.left, box.bottom - box.top};
}

// Right and bottom are exclusive, so of two monitors meeting at x = 1920 only the right-hand one
// contains that column.
bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Distance along one axis from v to the pixels first..last-exclusive.
int64_t AxisDistance(LONG v, LONG first, LONG lastExclusive) {
    // For 0..1920 the last pixel is 1919, so v = 1920 is at distance 1 and v = -5 at distance 5.
    // The max keeps an empty range from ending before it starts. The operands are widened before
    // subtracting so the difference cannot overflow a LONG.
    LONG last = std::max(first, lastExclusive - 1);
    if (v < first) return static_cast<int64_t>(first) - v;
    if (v > last) return static_cast<int64_t>(v) - last;
    return 0;
}

// Squares order the monitors just as true distances would, so no root is needed.
int64_t SquaredDistance(const RECT& rect, POINT point) {
    int64_t dx = AxisDistance(point.x, rect.left, rect.right);
    int64_t dy = AxisDistance(point.y, rect.top, rect.bottom);
    return dx * dx + dy * dy;
}

// Monitor containing the point, else the nearest one (the first of equals).
int NearestMonitor(POINT point) {
    const auto& monitors = Desk().monitors;
    int nearest = -1;
    int64_t best = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        int64_t distance = SquaredDistance(monitors[i].rect, point);
        // The first monitor is taken whatever its distance, because best holds no real value yet.
        // With no monitors the result stays -1, which callers must rule out before indexing.
        if (nearest < 0 || distance < best) {
            nearest = static_cast<int>(i);
            best = distance;
        }
    }
    return nearest;
}

// The result is built in a local first, so out may point at one of the inputs, as it does in
// EnumDisplayMonitors(). Rectangles that only touch do not intersect, and out is then left alone.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

// The small icon grows with the system DPI, which is the primary monitor's
// (96 when the desktop has none or reports 0).
int SmallIconSize() {
    constexpr int kSmallIconAt96 = 16;
    const auto& monitors = Desk().monitors;
    const int64_t dpi = monitors.empty() || monitors.front().dpi == 0 ? 96 : monitors.front().dpi;
    // Adding 48, half of 96, rounds to the nearest pixel: at 100 dpi, 1600 + 48 = 1648, and 1648 /
    // 96 gives 17 where plain division would give 16.
    return static_cast<int>((kSmallIconAt96 * dpi + 48) / 96);
}

}  // namespace

int WINAPI GetSystemMetrics(int index) {
    // The result is ignored: an injected fault is used up but does not alter the metric.
    Enter("GetSystemMetrics");
    RECT screen = VirtualScreen();
    switch (index) {
        case SM_XVIRTUALSCREEN:
            return screen.left;
        case SM_YVIRTUALSCREEN:
            return screen.top;
        case SM_CXVIRTUALSCREEN:
            // VirtualScreen() keeps the width in right and the height in bottom, so nothing is
            // subtracted here.
            return screen.right;
        case SM_CYVIRTUALSCREEN:
            return screen.bottom;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return SmallIconSize();
        default:
            return 0;
    }
}

BOOL WINAPI EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC callback, LPARAM data) {
    if (Enter("EnumDisplayMonitors") || !callback) return FALSE;
    // Copies: the callback may change the layout.
    const std::vector<port::MonitorSpec> monitors = Desk().monitors;
    // Handles are copied along with the monitors so the pairs still match if the callback replaces
    // the layout; the remaining old handles are then unknown to GetMonitorInfoW().
    const std::vector<HMONITOR> handles = Desk().monitorHandles;
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT rect = monitors[i].rect;
        // With a clip, the callback receives only the visible part of the monitor, and monitors
        // wholly outside are skipped.
        if (clip && !Intersect(rect, *clip, &rect)) continue;
        if (!callback(handles[i], nullptr, &rect, data)) break;
    }
    return TRUE;
}

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    // 40 is the size of MONITORINFO on Windows; nothing else is accepted here.
    if (Enter("GetMonitorInfoW") || !info || info->cbSize != 40) return FALSE;
    int index = port::detail::MonitorIndex(monitor);
    if (index < 0) return FALSE;
    info->rcMonitor = Desk().monitors[index].rect;
    // No space is set aside for a taskbar, so the work area equals the full monitor.
    info->rcWork = info->rcMonitor;
    // The first monitor in the list is the primary one, as SmallIconSize() and MonitorFromPoint()
    // also assume.
    info->dwFlags = index == 0 ? 1 : 0;  // MONITORINFOF_PRIMARY
    return TRUE;
}

HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags) {
    if (Enter("MonitorFromPoint")) return nullptr;
    const auto& desk = Desk();
    // The flags matter only for a point outside every monitor; where monitors overlap, the first
    // listed wins.
    for (size_t i = 0; i < desk.monitors.size(); ++i)
        if (Contains(desk.monitors[i].rect, point)) return desk.monitorHandles[i];
    // This must come before the switch, since NearestMonitor() would return -1 and front() needs
    // an element.
    if (desk.monitors.empty()) return nullptr;
    switch (flags) {
        case MONITOR_DEFAULTTONEAREST:
            return desk.monitorHandles[NearestMonitor(point)];
        case 1:  // MONITOR_DEFAULTTOPRIMARY
            return desk.monitorHandles.front();
        default:  // MONITOR_DEFAULTTONULL
            return nullptr;
    }
}

BOOL WINAPI GetCursorPos(POINT* point) {
    if (Enter("GetCursorPos") || !point) return FALSE;
    return port::backend::ReadPointer(point);
}
