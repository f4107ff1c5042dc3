// Gyroscope: three nested rings tumble in perspective around the pointer like
// the gimbals of a gyroscope. The half of each ring that faces the viewer is
// cyan, bright and thick, the far half violet, faint and thin. A glowing bead
// runs round each ring, the outer ring carries 24 tick marks, and a glowing
// core with a pulse ring marks the centre. Every length is in surface units,
// so the whole figure grows with the monitor's DPI.

#include <algorithm>
#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kViewDistance = 520.0f;  // perspective: nearer points look larger

// Each ring turns about x, y and z at rates and phases that grow with its
// index j: angle = (rate + step * j) * t + phase * j.
struct Turn {
    float rate;
    float step;
    float phase;
};

constexpr int kRingCount = 3;
constexpr float kRingRadius[kRingCount] = {92.0f, 68.0f, 46.0f};
constexpr Turn kTurnX = {0.55f, 0.17f, 1.1f};
constexpr Turn kTurnY = {0.4f, 0.23f, 0.7f};
constexpr Turn kTurnZ = {0.3f, 0.11f, 1.9f};

constexpr int kRingSegments = 40;

// Ticks stand outside the outer ring; every sixth one is a long major tick.
constexpr int kTickCount = 24;
constexpr int kMajorEvery = 6;
constexpr float kTickGap = 3.0f;
constexpr float kMajorLength = 12.0f;
constexpr float kMinorLength = 6.0f;

constexpr float kBeadSpeed = 1.4f;
constexpr float kBeadSpacing = 2.1f;
constexpr float kBeadRadius = 4.0f;
constexpr float kCoreRadius = 16.0f;
constexpr float kDotRadius = 2.4f;
constexpr float kPulsePeriod = 1.4f;
constexpr float kPulseFrom = 18.0f;
constexpr float kPulseGrowth = 40.0f;

constexpr D2D1_COLOR_F kNear = {0.27f, 0.9f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kFar = {0.6f, 0.42f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kPale = {0.82f, 1.0f, 1.0f, 1.0f};

// One ring's size and pose for this frame: the sines and cosines of its three
// turns, taken once.
struct Ring {
    D2D1_POINT_2F centre;
    float radius;
    float cosA, sinA;
    float cosB, sinB;
    float cosC, sinC;
};

struct RingPoint {
    D2D1_POINT_2F point;
    float depth;  // z / radius: +1 nearest the viewer, -1 farthest
};

float Angle(const Turn& turn, float j, float t)
{
    return (turn.rate + turn.step * j) * t + turn.phase * j;
}

Ring PoseRing(D2D1_POINT_2F centre, int j, float t)
{
    const float fj = static_cast<float>(j);
    const float a = Angle(kTurnX, fj, t);
    const float b = Angle(kTurnY, fj, t);
    const float c = Angle(kTurnZ, fj, t);
    return {centre, kRingRadius[j], std::cos(a), std::sin(a), std::cos(b), std::sin(b), std::cos(c), std::sin(c)};
}

// The point of the ring's own plane at angle theta and distance rho from its
// centre, turned about x, then y, then z, and seen in perspective.
RingPoint Project(const Ring& ring, float theta, float rho)
{
    const float x0 = rho * std::cos(theta);
    const float y0 = rho * std::sin(theta);
    const float x1 = x0;
    const float y1 = y0 * ring.cosA;
    const float z1 = y0 * ring.sinA;
    const float x2 = x1 * ring.cosB + z1 * ring.sinB;
    const float z2 = z1 * ring.cosB - x1 * ring.sinB;
    const float x3 = x2 * ring.cosC - y1 * ring.sinC;
    const float y3 = x2 * ring.sinC + y1 * ring.cosC;
    const float f = kViewDistance / (kViewDistance - z2);
    return {{ring.centre.x + x3 * f, ring.centre.y + y3 * f}, z2 / ring.radius};
}

// Nearness w of a segment from the mean depth of its ends: 0 farthest, 1
// nearest. The near half is cyan and brighter; the colour flips abruptly
// where the ring crosses the screen plane while the width changes smoothly.
void DrawRingSegment(SpiderApp& app, const RingPoint& from, const RingPoint& to)
{
    float w = ((from.depth + to.depth) * 0.5f + 1.0f) * 0.5f;
    w = std::min(std::max(w, 0.0f), 1.0f);
    const float shade = 0.12f + 0.55f * w;
    const D2D1_COLOR_F colour = w > 0.5f ? D2D1_COLOR_F{kNear.r, kNear.g, kNear.b, shade}
                                         : D2D1_COLOR_F{kFar.r, kFar.g, kFar.b, 0.85f * shade};
    app.brush->SetColor(&colour);
    app.renderTarget->DrawLine(from.point, to.point, app.brush, 0.9f + 1.1f * w, app.roundStroke);
}

void DrawRingLines(SpiderApp& app, const Ring& ring)
{
    RingPoint points[kRingSegments + 1];
    for (int k = 0; k <= kRingSegments; ++k) {
        const float theta = static_cast<float>(k) * kTwoPi / static_cast<float>(kRingSegments);
        points[k] = Project(ring, theta, ring.radius);
    }
    for (int m = 0; m < kRingSegments; ++m) {
        DrawRingSegment(app, points[m], points[m + 1]);
    }
}

// The tick's shade takes the outer end's depth over the ring's radius, not
// the tick's, so it runs a little past the ring's own range.
void DrawTicks(SpiderApp& app, const Ring& ring)
{
    for (int n = 0; n < kTickCount; ++n) {
        const float theta = static_cast<float>(n) * kTwoPi / static_cast<float>(kTickCount);
        const bool major = n % kMajorEvery == 0;
        const float length = major ? kMajorLength : kMinorLength;
        const RingPoint inner = Project(ring, theta, ring.radius + kTickGap);
        const RingPoint outer = Project(ring, theta, ring.radius + length);
        const float k = 0.1f + 0.45f * (outer.depth + 1.0f) * 0.5f;
        const D2D1_COLOR_F colour = {kNear.r, kNear.g, kNear.b, major ? k : 0.55f * k};
        app.brush->SetColor(&colour);
        app.renderTarget->DrawLine(inner.point, outer.point, app.brush, major ? 1.5f : 1.0f, app.roundStroke);
    }
}

void DrawBead(SpiderApp& app, const Ring& ring, int j, float t)
{
    const float theta = kBeadSpeed * t + kBeadSpacing * static_cast<float>(j);
    DrawGlow(app, Project(ring, theta, ring.radius).point, kBeadRadius, kPale, 0.75f);
}

void DrawCore(SpiderApp& app, D2D1_POINT_2F centre)
{
    DrawGlow(app, centre, kCoreRadius, kNear, 0.55f);
    const D2D1_COLOR_F dot = {kPale.r, kPale.g, kPale.b, 0.95f};
    app.brush->SetColor(&dot);
    const D2D1_ELLIPSE disc = {centre, kDotRadius, kDotRadius};
    app.renderTarget->FillEllipse(&disc, app.brush);
}

// A ring grows from the core and fades out, once every 1.4 s.
void DrawPulse(SpiderApp& app, D2D1_POINT_2F centre, float t)
{
    const float p = std::fmod(t, kPulsePeriod) / kPulsePeriod;
    const D2D1_COLOR_F colour = {kNear.r, kNear.g, kNear.b, 0.2f * (1.0f - p)};
    app.brush->SetColor(&colour);
    const float radius = kPulseFrom + kPulseGrowth * p;
    const D2D1_ELLIPSE ring = {centre, radius, radius};
    app.renderTarget->DrawEllipse(&ring, app.brush, 1.2f, app.roundStroke);
}

}  // namespace

void DrawGyroscope(SpiderApp& app)
{
    const float t = app.animTime;
    const D2D1_POINT_2F centre = SurfacePoint(app, app.focusX, app.focusY);
    for (int j = 0; j < kRingCount; ++j) {
        const Ring ring = PoseRing(centre, j, t);
        DrawRingLines(app, ring);
        if (j == 0) {
            DrawTicks(app, ring);
        }
        DrawBead(app, ring, j, t);
    }
    DrawCore(app, centre);
    DrawPulse(app, centre, t);
}
