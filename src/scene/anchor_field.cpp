/*
 * Scatters random anchors over the desktop and finds those near the focus point, all in screen
 * pixels. RebuildAnchorField derives the number of anchors from the desktop's area and places each
 * on a monitor drawn by area, or anywhere on the virtual screen if no monitor area is known.
 * UpdateNeighbours then stores indices into app.anchors, nearest first, and keeps them until the
 * focus has moved far enough. Replacing the anchors makes those indices stale, so the neighbour
 * list has to be emptied along with them.
 */
#include "scene/anchor_field.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/layout.h"

namespace {

constexpr double kVirtualAreaPerAnchor = 6000.0;
constexpr long kMinVirtualAnchors = 350;
constexpr long kMaxVirtualAnchors = 1400;
constexpr double kMonitorAreaPerAnchor = 4000.0;
constexpr long kMinMonitorAnchors = 400;
constexpr long kMaxMonitorAnchors = 2000;
constexpr float kRefreshDistance = 40.0f;
constexpr float kNeighbourRadius = 210.0f;
constexpr size_t kMaxNeighbours = 40;
constexpr float kTwoPi = 6.2831855f;

// A 1920 x 1080 desktop at 4000 per anchor gives 518.4, rounded to 518; at 6000 it gives 346,
// which the virtual minimum lifts to 350.
long CountFor(double area, double areaPerAnchor, long low, long high)
{
    const long count = std::lround(area / areaPerAnchor);
    return std::max(low, std::min(high, count));
}

// Each monitor's area in 96-DPI pixels, so a monitor at 200 % counts with a
// quarter of its physical pixels.
std::vector<double> MonitorAreas(const SpiderApp& app, double& total)
{
    std::vector<double> areas;
    areas.reserve(app.monitors.size());
    total = 0.0;
    for (const MonitorRect& m : app.monitors) {
        // Without the per-monitor DPI function, physical pixels are counted as they are.
        float s = 1.0f;
        if (g_getDpiForMonitor) {
            const float cx = static_cast<float>(m.left + m.right) * 0.5f;
            const float cy = static_cast<float>(m.top + m.bottom) * 0.5f;
            s = ScaleForDpi(DpiAt(cx, cy));
        }
        const double area = (static_cast<double>(m.right - m.left) / s) * (static_cast<double>(m.bottom - m.top) / s);
        // Areas keep the order of app.monitors, since DrawMonitor uses one index for both.
        areas.push_back(area);
        total += area;
    }
    return areas;
}

// A monitor drawn in proportion to its area; rounding that leaves some
// remainder picks the last one.
const MonitorRect& DrawMonitor(const SpiderApp& app, const std::vector<double>& areas, double total)
{
    // With areas 300 and 100, a draw of 0.8 starts at 320; subtracting 300 leaves 20, subtracting
    // 100 goes below zero, and the second monitor is picked.
    double r = static_cast<double>(UniformDraw()) * total;
    for (size_t m = 0; m < areas.size(); ++m) {
        r -= areas[m];
        if (r <= 0.0) {
            return app.monitors[m];
        }
    }
    return app.monitors.back();
}

Anchor ScatterOnMonitor(const MonitorRect& m)
{
    Anchor anchor = {};
    const float u1 = UniformDraw();
    const float u2 = UniformDraw();
    anchor.x = static_cast<float>(m.left) + static_cast<float>(m.right - m.left) * u1;
    anchor.y = static_cast<float>(m.top) + static_cast<float>(m.bottom - m.top) * u2;
    return anchor;
}

Anchor ScatterOnVirtualScreen(const SpiderApp& app)
{
    Anchor anchor = {};
    // The virtual screen's origin is negative when a monitor lies left of or above the primary
    // one, so it must be added to the draw.
    const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN);
    anchor.x = static_cast<float>(x0) + UniformDraw() * static_cast<float>(app.virtualWidth);
    const int y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
    anchor.y = static_cast<float>(y0) + UniformDraw() * static_cast<float>(app.virtualHeight);
    return anchor;
}

}  // namespace

void RebuildAnchorField(SpiderApp& app)
{
    // Widening before the multiplication keeps the product out of 32-bit integer range limits.
    const double virtualArea = static_cast<double>(app.virtualWidth) * static_cast<double>(app.virtualHeight);
    long count = CountFor(virtualArea, kVirtualAreaPerAnchor, kMinVirtualAnchors, kMaxVirtualAnchors);
    double total = 0.0;
    const std::vector<double> areas = MonitorAreas(app, total);
    // False when there are no monitors or their areas add up to nothing; the count and the scatter
    // then both use the virtual screen.
    const bool byMonitor = total > 0.0;
    if (byMonitor) {
        count = CountFor(total, kMonitorAreaPerAnchor, kMinMonitorAnchors, kMaxMonitorAnchors);
    }
    if (app.anchors.capacity() < static_cast<size_t>(count)) {
        app.anchors.reserve(static_cast<size_t>(count));
    }
    // Anchors are appended to whatever the list already holds; emptying it first is up to the
    // caller.
    for (long i = 0; i < count; ++i) {
        Anchor anchor = (byMonitor && !app.monitors.empty()) ? ScatterOnMonitor(DrawMonitor(app, areas, total))
                                                             : ScatterOnVirtualScreen(app);
        // Size falls in 0.35 to 1, phase within one full turn and weight in 0.55 to 1.25, so
        // neighbouring strands swing out of step and by different amounts.
        anchor.size = 0.35f + 0.65f * UniformDraw();
        anchor.phase = kTwoPi * UniformDraw();
        anchor.weight = 0.55f + 0.7f * UniformDraw();
        app.anchors.push_back(anchor);
    }
}

void UpdateNeighbours(SpiderApp& app)
{
    const float fx = app.focusX;
    const float fy = app.focusY;
    // An empty list always leads to a new search, so clearing it is the way to force one.
    // Otherwise the focus must have moved 40 pixels times the scale, or 60 at scale 1.5; comparing
    // squares avoids the root.
    if (!app.neighbours.empty()) {
        const float dx = fx - app.neighbourOriginX;
        const float dy = fy - app.neighbourOriginY;
        const float refresh = kRefreshDistance * app.scale;
        if (dx * dx + dy * dy < refresh * refresh) {
            return;
        }
    }
    app.neighbourOriginX = fx;
    app.neighbourOriginY = fy;
    app.neighbours.clear();

    const float radius = kNeighbourRadius * app.scale;
    const float reach = radius * radius;
    // Squared distance and anchor index; the distance comes first as the sort key.
    std::vector<std::pair<float, int32_t>> candidates;
    for (size_t i = 0; i < app.anchors.size(); ++i) {
        const float dx = app.anchors[i].x - fx;
        const float dy = app.anchors[i].y - fy;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= reach) {
            candidates.emplace_back(d2, static_cast<int32_t>(i));
        }
    }
    const size_t kept = std::min(kMaxNeighbours, candidates.size());
    // Only the nearest 40 need to be in order, so the rest stay unsorted. Anchors at equal
    // distance may come out in either order.
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    // StrandIntensity dims strands by their position in this list, so the sorted order must
    // survive the copy.
    for (size_t i = 0; i < kept; ++i) {
        app.neighbours.push_back(candidates[i].second);
    }
}
