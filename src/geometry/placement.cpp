/*
 * Decides where the overlay window sits and keeps the hub on a monitor. PlaceWindow leaves the
 * origin alone while the point stays in the middle band on both axes; otherwise it centres the
 * surface on the point and clamps it to the virtual screen. It only stores the origin, and needs
 * the surface and virtual sizes set beforehand. ConfineHub works apart from this, on the hub
 * alone.
 */
#include "geometry/placement.h"

namespace {

constexpr float kBandLow = 0.28f;
constexpr float kBandHigh = 0.72f;
constexpr float kMonitorInset = 4.0f;
constexpr DWORD kMonitorInfoSize = 40;

// For an extent of 560 the band runs from 156.8 to 403.2, limits excluded.
bool InsideBand(float offset, float extent)
{
    return kBandLow * extent < offset && offset < kBandHigh * extent;
}

float ClampOrigin(float value, int low, int virtualExtent, int surfaceExtent)
{
    // A 560 surface on a 1920 desktop starting at 0 may go up to 1360; one as large as the desktop
    // is pinned to low.
    const int high = virtualExtent > surfaceExtent ? low + (virtualExtent - surfaceExtent) : low;
    if (value < static_cast<float>(low)) {
        value = static_cast<float>(low);
    }
    if (value > static_cast<float>(high)) {
        value = static_cast<float>(high);
    }
    return value;
}

// A monitor too small for the inset on one axis is used whole on that axis.
void InsetRange(LONG low, LONG high, float& from, float& to)
{
    from = static_cast<float>(low) + kMonitorInset;
    to = static_cast<float>(high) - kMonitorInset;
    // 0 to 1920 becomes 4 to 1916, but 0 to 6 would cross over as 4 to 2 and so stays 0 to 6.
    if (!(from <= to)) {
        from = static_cast<float>(low);
        to = static_cast<float>(high);
    }
}

float ClampInto(float value, float from, float to)
{
    if (value < from) {
        return from;
    }
    if (value > to) {
        return to;
    }
    return value;
}

}  // namespace

void PlaceWindow(SpiderApp& app, float x, float y, bool force)
{
    const float width = static_cast<float>(app.surfaceWidth);
    const float height = static_cast<float>(app.surfaceHeight);
    if (!force && InsideBand(x - app.windowLeft, width) && InsideBand(y - app.windowTop, height)) {
        return;
    }
    const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const float left = x - 0.5f * width;
    const float top = y - 0.5f * height;
    app.windowLeft = ClampOrigin(left, x0, app.virtualWidth, app.surfaceWidth);
    app.windowTop = ClampOrigin(top, y0, app.virtualHeight, app.surfaceHeight);
}

void ConfineHub(SpiderApp& app)
{
    const POINT point = {static_cast<LONG>(app.hubX), static_cast<LONG>(app.hubY)};
    // A hub off the monitors is pulled onto the nearest one; if the lookup fails, it stays where
    // it is.
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (!monitor) {
        return;
    }
    MONITORINFO info = {};
    info.cbSize = kMonitorInfoSize;
    if (!GetMonitorInfoW(monitor, &info)) {
        return;
    }
    float left, right, top, bottom;
    InsetRange(info.rcMonitor.left, info.rcMonitor.right, left, right);
    InsetRange(info.rcMonitor.top, info.rcMonitor.bottom, top, bottom);
    app.hubX = ClampInto(app.hubX, left, right);
    app.hubY = ClampInto(app.hubY, top, bottom);
}
