// Gears: two cyan line-drawn gears at the pointer, a large one with 16 teeth
// and a small one with 10 below and to the right of it, turning against each
// other as meshing gears do, with an orange light pulsing between their
// centres.
#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr D2D1_COLOR_F kCyan = {0.27f, 0.9f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kPaleCyan = {0.82f, 1.0f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kOrange = {1.0f, 0.7f, 0.26f, 1.0f};
constexpr float kTwoPi = 6.2831855f;

// The pair lies along the direction at this angle below the horizontal.
// Offsets along it are screen pixels.
constexpr float kAxisAngle = 0.62f;
constexpr float kLargeBack = 9.0f;       // large gear's centre behind the pointer
constexpr float kCentreDistance = 71.0f; // the two radii added: the rims touch
constexpr float kLightOffset = 35.5f;    // halfway between the centres

constexpr float kLargeTurnRate = 0.85f;  // radians a second

struct GearLook {
    float radius;    // surface units
    int teeth;
    float turnRate;  // radians a second
    float alpha;
};

// Meshing gears turn at the inverse ratio of their radii, the other way.
constexpr GearLook kLarge = {44.0f, 16, kLargeTurnRate, 0.55f};
constexpr GearLook kSmall = {27.0f, 10, -(44.0f / 27.0f) * kLargeTurnRate, 0.45f};

// Surface units: these grow with the monitor's DPI.
constexpr float kToothLength = 5.5f;
constexpr float kToothWidth = 3.4f;
constexpr float kRimWidth = 1.5f;
constexpr int kSpokes = 5;
constexpr float kSpokeTwist = 0.3f;
constexpr float kSpokeInner = 0.28f;  // times the radius
constexpr float kSpokeOuter = 0.8f;
constexpr float kSpokeWidth = 2.6f;
constexpr float kHubRadius = 0.3f;    // times the radius
constexpr float kHubWidth = 1.3f;
constexpr float kAxleRadius = 2.2f;
constexpr float kLightRadius = 8.0f;

D2D1_COLOR_F WithAlpha(D2D1_COLOR_F colour, float alpha)
{
    return {colour.r, colour.g, colour.b, alpha};
}

void SetColour(SpiderApp& app, D2D1_COLOR_F colour)
{
    app.brush->SetColor(&colour);
}

// The point at distance r from c in the direction of angle.
D2D1_POINT_2F Along(D2D1_POINT_2F c, float r, float cosA, float sinA)
{
    return {c.x + r * cosA, c.y + r * sinA};
}

void DrawCircle(SpiderApp& app, D2D1_POINT_2F c, float radius, float width)
{
    const D2D1_ELLIPSE circle = {c, radius, radius};
    app.renderTarget->DrawEllipse(&circle, app.brush, width, app.roundStroke);
}

// Round caps make each tooth a short rounded bar standing on the rim.
void DrawTeeth(SpiderApp& app, D2D1_POINT_2F c, float radius, int teeth, float angle, float alpha)
{
    for (int k = 0; k < teeth; ++k) {
        const float theta = kTwoPi * static_cast<float>(k) / static_cast<float>(teeth) + angle;
        const float cosT = std::cos(theta);
        const float sinT = std::sin(theta);
        SetColour(app, WithAlpha(kCyan, 0.95f * alpha));
        app.renderTarget->DrawLine(Along(c, radius, cosT, sinT), Along(c, radius + kToothLength, cosT, sinT),
                                   app.brush, kToothWidth, app.roundStroke);
    }
}

void DrawSpokes(SpiderApp& app, D2D1_POINT_2F c, float radius, float angle, float alpha)
{
    for (int k = 0; k < kSpokes; ++k) {
        const float phi = kTwoPi * static_cast<float>(k) / static_cast<float>(kSpokes) + angle + kSpokeTwist;
        const float cosP = std::cos(phi);
        const float sinP = std::sin(phi);
        SetColour(app, WithAlpha(kCyan, 0.45f * alpha));
        app.renderTarget->DrawLine(Along(c, kSpokeInner * radius, cosP, sinP),
                                   Along(c, kSpokeOuter * radius, cosP, sinP), app.brush, kSpokeWidth,
                                   app.roundStroke);
    }
}

// One gear about the screen point (cx, cy), turned by angle; alpha fades
// the whole gear.
void DrawGear(SpiderApp& app, float cx, float cy, float radius, int teeth, float angle, float alpha)
{
    const D2D1_POINT_2F c = SurfacePoint(app, cx, cy);
    DrawTeeth(app, c, radius, teeth, angle, alpha);
    SetColour(app, WithAlpha(kCyan, 0.65f * alpha));
    DrawCircle(app, c, radius, kRimWidth);
    DrawSpokes(app, c, radius, angle, alpha);
    SetColour(app, WithAlpha(kCyan, 0.8f * alpha));
    DrawCircle(app, c, kHubRadius * radius, kHubWidth);
    SetColour(app, WithAlpha(kPaleCyan, alpha));
    const D2D1_ELLIPSE axle = {c, kAxleRadius, kAxleRadius};
    app.renderTarget->FillEllipse(&axle, app.brush);
}

void DrawLook(SpiderApp& app, float cx, float cy, const GearLook& look, float t)
{
    DrawGear(app, cx, cy, look.radius, look.teeth, look.turnRate * t, look.alpha);
}

}  // namespace

void DrawGears(SpiderApp& app)
{
    const float t = app.animTime;
    const float ux = std::cos(kAxisAngle);
    const float uy = std::sin(kAxisAngle);
    const float ax = app.focusX - kLargeBack * ux;
    const float ay = app.focusY - kLargeBack * uy;
    DrawLook(app, ax, ay, kLarge, t);
    DrawLook(app, ax + kCentreDistance * ux, ay + kCentreDistance * uy, kSmall, t);
    // Three pulses a second.
    const float glow = 0.22f + 0.25f * (0.5f + 0.5f * std::sin(6.0f * t));
    DrawGlow(app, SurfacePoint(app, ax + kLightOffset * ux, ay + kLightOffset * uy), kLightRadius, kOrange, glow);
}
