// Holographic cube: a wire-frame cube floats just above the pointer, tumbling
// about two axes and breathing in size. Near edges are thick and cyan, far
// edges thin and violet; a soft glow fills its middle, every corner glows, a
// squashed ring of twelve ticks circles it, and below it a projector base of
// three flat ellipses carries a dot running round the outer one. The whole
// figure flickers faintly.
#include <algorithm>
#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr D2D1_COLOR_F kCyan = {0.27f, 0.9f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kViolet = {0.6f, 0.42f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kPaleCyan = {0.82f, 1.0f, 1.0f, 1.0f};
constexpr float kTwoPi = 6.2831855f;

// Screen pixels: these keep their size on every monitor.
constexpr float kLift = 26.0f;         // cube centre above the pointer
constexpr float kHalfEdge = 50.0f;
constexpr float kBreath = 3.0f;
constexpr float kEyeDistance = 520.0f;
constexpr float kBaseDrop = 78.0f;     // base centre below the pointer
constexpr float kTickLength = 6.0f;
constexpr float kRingSquash = 0.72f;

// Surface units: these grow with the monitor's DPI.
constexpr float kBaseRadii[] = {76.0f, 54.0f, 33.0f};  // outer first
constexpr float kBaseAspect = 0.24f;
constexpr float kBaseWidth = 1.2f;
constexpr float kOrbitRadiusY = 18.24f;  // the outer base ellipse's height
constexpr float kDotRadius = 2.2f;
constexpr float kTickWidth = 1.2f;

constexpr int kCorners = 8;
constexpr int kTicks = 12;
constexpr float kNearEdge = 0.55f;  // above this nearness an edge is cyan

D2D1_COLOR_F WithAlpha(D2D1_COLOR_F colour, float alpha)
{
    return {colour.r, colour.g, colour.b, alpha};
}

void SetColour(SpiderApp& app, D2D1_COLOR_F colour)
{
    app.brush->SetColor(&colour);
}

struct Pose {
    float cx, cy;  // centre, screen pixels
    float s;       // half edge, screen pixels
    float f;       // flicker on every alpha
    float t;
};

struct Corners {
    D2D1_POINT_2F points[kCorners];  // surface units
    float depths[kCorners];          // screen pixels, larger is nearer
};

// Each corner sits at +-s on the axes picked by bits 2, 1, 0 of its index;
// it turns about the viewing axis, then about the vertical one, and is seen
// in perspective from an eye in front of the centre.
void ProjectCorners(const SpiderApp& app, const Pose& pose, Corners& corners)
{
    const float alpha = 0.52f * pose.t;
    const float beta = 0.87f * pose.t;
    const float cosA = std::cos(alpha);
    const float sinA = std::sin(alpha);
    const float cosB = std::cos(beta);
    const float sinB = std::sin(beta);
    for (int k = 0; k < kCorners; ++k) {
        const float x = (k & 4) ? pose.s : -pose.s;
        const float y = (k & 2) ? pose.s : -pose.s;
        const float z = (k & 1) ? pose.s : -pose.s;
        const float x1 = x * cosA + y * sinA;
        const float y1 = y * cosA - x * sinA;
        const float X = z * cosB + x1 * sinB;
        const float D = x1 * cosB - z * sinB;
        const float p = kEyeDistance / (kEyeDistance - D);
        corners.points[k] = SurfacePoint(app, pose.cx + X * p, pose.cy + y1 * p);
        corners.depths[k] = D;
    }
}

void DrawCentreGlow(SpiderApp& app, const Pose& pose)
{
    DrawGlow(app, SurfacePoint(app, pose.cx, pose.cy), 1.7f * pose.s, kCyan, 0.1f * pose.f);
}

void DrawBase(SpiderApp& app, const Pose& pose, D2D1_POINT_2F base)
{
    for (int i = 0; i < 3; ++i) {
        SetColour(app, WithAlpha(kCyan, (0.18f - 0.04f * static_cast<float>(i)) * pose.f));
        const float rx = kBaseRadii[i];
        const D2D1_ELLIPSE ellipse = {base, rx, kBaseAspect * rx};
        app.renderTarget->DrawEllipse(&ellipse, app.brush, kBaseWidth, app.roundStroke);
    }
}

void DrawOrbitingDot(SpiderApp& app, const Pose& pose, D2D1_POINT_2F base)
{
    SetColour(app, WithAlpha(kPaleCyan, 0.75f * pose.f));
    const float angle = 1.6f * pose.t;
    const D2D1_POINT_2F at = {base.x + kBaseRadii[0] * std::cos(angle), base.y + kOrbitRadiusY * std::sin(angle)};
    const D2D1_ELLIPSE dot = {at, kDotRadius, kDotRadius};
    app.renderTarget->FillEllipse(&dot, app.brush);
}

// Nearer edges are brighter and thicker; the far ones fade to violet.
void DrawEdge(SpiderApp& app, const Pose& pose, const Corners& corners, int i, int j)
{
    const float mean = (corners.depths[i] + corners.depths[j]) / 2.0f;
    const float e = std::min(1.0f, std::max(0.0f, (mean / pose.s + 1.0f) / 2.0f));
    const float alpha = (0.16f + 0.72f * e) * pose.f;
    SetColour(app, e > kNearEdge ? WithAlpha(kCyan, alpha) : WithAlpha(kViolet, 0.75f * alpha));
    app.renderTarget->DrawLine(corners.points[i], corners.points[j], app.brush, 0.9f + 1.5f * e, app.roundStroke);
}

// Two corners share an edge when their indices differ in one bit.
void DrawEdges(SpiderApp& app, const Pose& pose, const Corners& corners)
{
    for (int i = 0; i < kCorners; ++i) {
        for (int b : {1, 2, 4}) {
            const int j = i ^ b;
            if (j > i) {
                DrawEdge(app, pose, corners, i, j);
            }
        }
    }
}

// Unclamped nearness: the nearest corner glows a little beyond full size.
void DrawCornerGlows(SpiderApp& app, const Pose& pose, const Corners& corners)
{
    for (int k = 0; k < kCorners; ++k) {
        const float e = (corners.depths[k] / pose.s + 1.0f) / 2.0f;
        DrawGlow(app, corners.points[k], 3.0f * e + 4.0f, kPaleCyan, (0.35f * e + 0.3f) * pose.f);
    }
}

void DrawTicks(SpiderApp& app, const Pose& pose)
{
    const float r1 = 1.75f * pose.s;
    const float r2 = r1 + kTickLength;
    for (int i = 0; i < kTicks; ++i) {
        const float fi = static_cast<float>(i);
        const float a = kTwoPi * fi / 12.0f + 0.25f * pose.t;
        const float w = std::sin(2.0f * pose.t + 1.1f * fi);
        SetColour(app, WithAlpha(kCyan, ((0.5f * w + 0.5f) * 0.26f + 0.1f) * pose.f));
        const float cosA = std::cos(a);
        const float sinA = std::sin(a);
        const D2D1_POINT_2F from = SurfacePoint(app, pose.cx + r1 * cosA, pose.cy + kRingSquash * r1 * sinA);
        const D2D1_POINT_2F to = SurfacePoint(app, pose.cx + r2 * cosA, pose.cy + kRingSquash * r2 * sinA);
        app.renderTarget->DrawLine(from, to, app.brush, kTickWidth, app.roundStroke);
    }
}

}  // namespace

void DrawCube(SpiderApp& app)
{
    const float t = app.animTime;
    Pose pose;
    pose.cx = app.focusX;
    pose.cy = app.focusY - kLift;
    pose.s = kHalfEdge + kBreath * std::sin(1.3f * t);
    pose.f = 0.86f + 0.14f * std::sin(23.0f * t) * std::sin(7.0f * t);
    pose.t = t;

    Corners corners;
    ProjectCorners(app, pose, corners);
    const D2D1_POINT_2F base = SurfacePoint(app, app.focusX, app.focusY + kBaseDrop);

    DrawCentreGlow(app, pose);
    DrawBase(app, pose, base);
    DrawOrbitingDot(app, pose, base);
    DrawEdges(app, pose, corners);
    DrawCornerGlows(app, pose, corners);
    DrawTicks(app, pose);
}
