#include "render/hub_marker.h"

#include <cmath>

#include "render/frame.h"

namespace {

constexpr float kRingsFrom = 0.01f;  // drag tension above which the rings show
constexpr D2D1_COLOR_F kInnerRing = {0.27f, 0.9f, 1.0f, 0.3f};
constexpr D2D1_COLOR_F kOuterRing = {0.82f, 1.0f, 1.0f, 0.22f};
constexpr D2D1_COLOR_F kGrabDisc = {96.0f / 255.0f, 1.0f, 160.0f / 255.0f, 1.0f / 255.0f};
// Screen pixels beyond the grab radius, so that every pixel holding a
// grabbable point is covered well enough to keep its one step of alpha: a
// pixel's centre lies up to 0.71 px from its grabbable corner, and the window
// sits at its position truncated to whole pixels, up to one more pixel off.
constexpr float kGrabDiscMargin = 2.0f;

void DrawRings(SpiderApp& app, D2D1_POINT_2F centre, float d, float t)
{
    const D2D1_COLOR_F inner = {kInnerRing.r, kInnerRing.g, kInnerRing.b, kInnerRing.a * d};
    app.brush->SetColor(&inner);
    const D2D1_ELLIPSE innerRing = {centre, 9.0f, 9.0f};
    app.renderTarget->DrawEllipse(&innerRing, app.brush, 1.0f, app.roundStroke);

    const D2D1_COLOR_F outer = {kOuterRing.r, kOuterRing.g, kOuterRing.b, kOuterRing.a * d};
    app.brush->SetColor(&outer);
    const D2D1_ELLIPSE outerRing = {centre, 14.0f + 1.6f * d * std::sin(5.0f * t), 14.0f};
    app.renderTarget->DrawEllipse(&outerRing, app.brush, 0.8f, app.roundStroke);
}

}  // namespace

D2D1_POINT_2F HubEnd(const SpiderApp& app)
{
    const float d = app.dragTension;
    const D2D1_POINT_2F focus = SurfacePoint(app, app.focusX, app.focusY);
    return {focus.x + 2.2f * d * std::sin(2.6f * app.animTime), focus.y - 6.0f * d};
}

void DrawHubMarker(SpiderApp& app)
{
    // Around the pointer the marker waits until the pointer has been read.
    if (!app.cursorSeen && app.effect != Silk) {
        return;
    }
    const float d = app.dragTension;
    const D2D1_POINT_2F centre = HubEnd(app);
    if (d > kRingsFrom) {
        DrawRings(app, centre, d, app.animTime);
    }
    const float haloRadius = 5.0f + 1.2f * d;
    const D2D1_ELLIPSE halo = {centre, haloRadius, haloRadius};
    app.renderTarget->FillEllipse(&halo, app.haloBrush);
    const D2D1_ELLIPSE core = {centre, 1.9f + 0.5f * d, 2.2f + 1.4f * d};
    app.renderTarget->FillEllipse(&core, app.coreBrush);
}

bool HubGrabbable(const SpiderApp& app)
{
    return app.effect == Silk && !app.paused && app.hubPlaced;
}

void DrawGrabDisc(SpiderApp& app)
{
    if (!HubGrabbable(app)) {
        return;
    }
    const float radius = kGrabRadius + kGrabDiscMargin / app.scale;
    const D2D1_ELLIPSE disc = {SurfacePoint(app, app.hubX, app.hubY), radius, radius};
    app.brush->SetColor(&kGrabDisc);
    app.renderTarget->FillEllipse(&disc, app.brush);
}
