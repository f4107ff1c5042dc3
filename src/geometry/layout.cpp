/*
 * Measures the desktop and fits the overlay to it. A rebuild runs in one direction: metrics and
 * monitors first, then the point to build around, the DPI and scale there, the surface size, and
 * last the window's place. Results pass through fields of SpiderApp, so a later step relies on
 * what an earlier one stored. The old surface is released, and anchors and neighbours are emptied,
 * before the anchor field is rebuilt.
 */
#include "geometry/layout.h"

#include <cmath>

#include "geometry/placement.h"
#include "render/surface.h"
#include "scene/anchor_field.h"

namespace {

constexpr int32_t kBaseSurfaceWidth = 560;
constexpr int32_t kBaseSurfaceHeight = 427;
constexpr int32_t kFallbackVirtualWidth = 1280;
constexpr int32_t kFallbackVirtualHeight = 720;
constexpr int32_t kDefaultDpi = 96;
constexpr float kScaleFloor = 0.5f;
constexpr float kNoNeighbourOrigin = -9999.0f;
// Size in bytes of a plain MONITORINFO; GetMonitorInfoW needs cbSize filled in before the call.
constexpr DWORD kMonitorInfoSize = 40;
constexpr int kEffectiveDpi = 0;

struct VirtualScreen {
    int x0;
    int y0;
    float centreX;
    float centreY;
};

// Reads the four metrics and stores the size with its fallbacks.
VirtualScreen ReadVirtualScreen(SpiderApp& app)
{
    const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int cx = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int cy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    app.virtualWidth = cx > 0 ? cx : kFallbackVirtualWidth;
    app.virtualHeight = cy > 0 ? cy : kFallbackVirtualHeight;
    // Halved in whole pixels: x0 = -1920 and cx = 3840 put the centre at 0, while a missing width
    // gives a half of 640.
    const int halfWidth = cx > 0 ? cx / 2 : kFallbackVirtualWidth / 2;
    const int halfHeight = cy > 0 ? cy / 2 : kFallbackVirtualHeight / 2;
    return {x0, y0, static_cast<float>(x0 + halfWidth), static_cast<float>(y0 + halfHeight)};
}

// The point the layout is built around: the pointer in a cursor effect, the
// (confined) hub in the silk effect.
void ChooseLayoutPoint(SpiderApp& app, const VirtualScreen& screen, float& x, float& y)
{
    if (app.effect != Silk) {
        POINT pointer;
        if (GetCursorPos(&pointer)) {
            x = static_cast<float>(pointer.x);
            y = static_cast<float>(pointer.y);
        } else {
            x = screen.centreX;
            y = screen.centreY;
        }
        // The pointer seeds the hub only once; a hub already placed keeps its position.
        if (!app.hubPlaced) {
            app.hubX = x;
            app.hubY = y;
            app.hubPlaced = true;
        }
        return;
    }
    if (!app.hubPlaced) {
        app.hubX = screen.centreX;
        app.hubY = screen.centreY;
        app.hubPlaced = true;
    }
    // Repeated on each Silk rebuild, since a hub kept from before may now lie outside the
    // monitors.
    ConfineHub(app);
    x = app.hubX;
    y = app.hubY;
}

}  // namespace

void RebuildLayout(SpiderApp& app)
{
    const VirtualScreen screen = ReadVirtualScreen(app);
    RefreshMonitors(app);

    float x = 0;
    float y = 0;
    ChooseLayoutPoint(app, screen, x, y);

    // The function pointer may be null; 96 DPI and scale 1 then stand in.
    if (g_getDpiForMonitor) {
        app.dpi = DpiAt(x, y);
        app.scale = ScaleForDpi(app.dpi);
    } else {
        app.dpi = kDefaultDpi;
        app.scale = 1.0f;
    }
    const SurfaceSize size = SurfaceSizeFor(app, app.scale);
    app.surfaceWidth = size.width;
    app.surfaceHeight = size.height;

    ReleaseSurface(app);

    app.anchors.clear();
    app.neighbours.clear();
    app.neighbourOriginX = kNoNeighbourOrigin;
    app.neighbourOriginY = kNoNeighbourOrigin;
    RebuildAnchorField(app);

    // Forced, because the old origin may belong to another surface size and the band test could
    // keep it.
    PlaceWindow(app, x, y, true);
}

void RefreshMonitors(SpiderApp& app)
{
    app.monitors.clear();
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&app.monitors));
    // With nothing enumerated, the whole virtual screen counts as one monitor, so the list is not
    // left empty.
    if (app.monitors.empty()) {
        const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int cx = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        const int cy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        app.monitors.push_back({x0, y0, x0 + cx, y0 + cy});
    }
}

// Called back for each monitor, with data holding the vector's address. A monitor whose info can't
// be read is skipped; TRUE keeps the enumeration going.
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data)
{
    auto* monitors = reinterpret_cast<std::vector<MonitorRect>*>(data);
    MONITORINFO info = {};
    info.cbSize = kMonitorInfoSize;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        monitors->push_back({r.left, r.top, r.right, r.bottom});
    }
    return TRUE;
}

// Calls g_getDpiForMonitor untested, so the caller must check it first, as RebuildLayout does. A
// point off the monitors takes the nearest one's DPI.
int32_t DpiAt(float x, float y)
{
    const POINT point = {static_cast<LONG>(x), static_cast<LONG>(y)};
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (!monitor) {
        return kDefaultDpi;
    }
    UINT dpiX = kDefaultDpi;
    UINT dpiY = kDefaultDpi;
    if (FAILED(g_getDpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY)) || dpiX == 0) {
        return kDefaultDpi;
    }
    return static_cast<int32_t>(dpiX);
}

// 144 DPI gives 1.5; anything below 48 DPI is held at 0.5.
float ScaleForDpi(int32_t dpi)
{
    const float scale = static_cast<float>(dpi) / 96.0f;
    return scale < kScaleFloor ? kScaleFloor : scale;
}

// Needs the virtual size stored first. Scale 1.5 gives 840 by 641, as lround takes 640.5 up; each
// side is capped separately.
SurfaceSize SurfaceSizeFor(const SpiderApp& app, float scale)
{
    int32_t width = static_cast<int32_t>(std::lround(kBaseSurfaceWidth * scale));
    int32_t height = static_cast<int32_t>(std::lround(kBaseSurfaceHeight * scale));
    if (width > app.virtualWidth) {
        width = app.virtualWidth;
    }
    if (height > app.virtualHeight) {
        height = app.virtualHeight;
    }
    return {width, height};
}
