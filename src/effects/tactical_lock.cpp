// Tactical lock-on: a targeting reticle around the pointer. Three arcs and a
// ring of ticks turn around it, four brackets sit on the diagonals, a
// crosshair with an open centre marks it and a radar line sweeps with a
// fading trail. While the pointer rests the reticle locks on: the brackets
// close in, cyan turns to orange, the arcs slow down, a ring pulses outward
// once a second, the brackets get dots, and once locked an orange light
// throbs at the centre. Every length is in surface units about the focus, so
// the whole reticle grows with the monitor's DPI.
#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// The lock blends every element in a straight line from cyan (0.27, 0.9, 1.0)
// unlocked to orange locked; the centre light is orange alone.
constexpr D2D1_COLOR_F kUnlocked = {0.27f, 0.9f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kLockShift = {0.73f, -0.2f, -0.74f, 0.0f};  // per unit of lock
constexpr D2D1_COLOR_F kLightColour = {1.0f, 0.7f, 0.26f, 1.0f};

// Arcs: three 1.25 rad segments, spinning fast while unlocked, slowly locked.
constexpr int kArcs = 3;
constexpr int kArcPoints = 17;
constexpr float kArcRadius = 112.0f;
constexpr float kArcLength = 1.25f;
constexpr float kArcSpinLocked = 0.55f;
constexpr float kArcSpinExtra = 1.5f;  // added while unlocked
constexpr float kArcAlpha = 0.45f;
constexpr float kArcWidth = 2.4f;

// Tick ring: 24 ticks turning backwards, every sixth a major one.
struct TickKind {
    float inner;
    float alpha;
    float width;
};
constexpr int kTicks = 24;
constexpr int kMajorEvery = 6;
constexpr float kTickOuter = 86.0f;
constexpr float kTickSpin = 0.9f;
constexpr TickKind kMajorTick = {75.0f, 0.55f, 2.0f};
constexpr TickKind kMinorTick = {80.0f, 0.24f, 1.2f};

// Brackets: four 0.72 rad arcs on the diagonals that close in as the lock
// grows.
constexpr int kBrackets = 4;
constexpr int kBracketPoints = 13;
constexpr float kBracketOpen = 74.0f;
constexpr float kBracketClosing = 16.0f;
constexpr float kBracketHalfSpan = 0.36f;
constexpr float kBracketSpan = 0.72f;
constexpr float kBracketSpin = 0.22f;
constexpr float kBracketAlpha = 0.3f;
constexpr float kBracketAlphaLocked = 0.55f;  // added at full lock
constexpr float kBracketWidth = 3.2f;

// Crosshair: four arms from 11 to 34, the centre left open.
constexpr float kCrossInner = 11.0f;
constexpr float kCrossOuter = 34.0f;
constexpr float kCrossAlpha = 0.62f;
constexpr float kCrossWidth = 1.6f;

// Radar sweep: a bright leading line and a trail fanning out behind it.
constexpr int kSweepLines = 10;
constexpr float kSweepLength = 110.0f;
constexpr float kSweepSpeed = 1.5f;
constexpr float kSweepStep = 0.05f;
constexpr float kSweepAlpha = 0.16f;
constexpr float kSweepWidth = 1.5f;

// Lock signs: the pulse ring and the bracket dots once any lock shows, the
// centre light once it is complete.
constexpr float kLockShown = 0.02f;
constexpr float kLockComplete = 0.98f;
constexpr float kPulseFrom = 58.0f;
constexpr float kPulseGrowth = 62.0f;
constexpr float kPulseAlpha = 0.35f;
constexpr float kPulseWidth = 1.6f;
constexpr float kDotRadius = 2.4f;
constexpr float kDotAlpha = 0.9f;
constexpr float kLightRadius = 12.0f;
constexpr float kLightIntensity = 0.28f;
constexpr float kLightRate = 8.0f;

D2D1_COLOR_F LockColour(float lock, float alpha)
{
    return {kUnlocked.r + kLockShift.r * lock, kUnlocked.g + kLockShift.g * lock, kUnlocked.b + kLockShift.b * lock,
            alpha};
}

D2D1_POINT_2F OnCircle(D2D1_POINT_2F c, float radius, float angle)
{
    return {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)};
}

void Line(SpiderApp& app, D2D1_POINT_2F from, D2D1_POINT_2F to, D2D1_COLOR_F colour, float width)
{
    app.brush->SetColor(&colour);
    app.renderTarget->DrawLine(from, to, app.brush, width, app.roundStroke);
}

// The spin rate times the whole time, not an accumulated angle: a change of
// lock gives the arcs a quick extra turn.
void DrawArcs(SpiderApp& app, D2D1_POINT_2F c, float lock, float t)
{
    const float spin = (kArcSpinLocked + kArcSpinExtra * (1.0f - lock)) * t;
    D2D1_POINT_2F points[kArcPoints];
    for (int j = 0; j < kArcs; ++j) {
        const float start = kTwoPi * static_cast<float>(j) / 3.0f + spin;
        for (int k = 0; k < kArcPoints; ++k) {
            points[k] = OnCircle(c, kArcRadius, start + kArcLength * static_cast<float>(k) / 16.0f);
        }
        DrawPolyline(app, points, kArcPoints, LockColour(lock, kArcAlpha), kArcWidth);
    }
}

void DrawTicks(SpiderApp& app, D2D1_POINT_2F c, float lock, float t)
{
    for (int i = 0; i < kTicks; ++i) {
        const float angle = kTwoPi * static_cast<float>(i) / 24.0f - kTickSpin * t;
        const TickKind& kind = i % kMajorEvery == 0 ? kMajorTick : kMinorTick;
        Line(app, OnCircle(c, kTickOuter, angle), OnCircle(c, kind.inner, angle), LockColour(lock, kind.alpha),
             kind.width);
    }
}

float BracketRadius(float lock)
{
    return kBracketOpen - kBracketClosing * lock;
}

float BracketAngle(int m, float t)
{
    return kTwoPi * static_cast<float>(m) / 4.0f + kPi / 4.0f + kBracketSpin * t;
}

void DrawBrackets(SpiderApp& app, D2D1_POINT_2F c, float lock, float t)
{
    const float radius = BracketRadius(lock);
    D2D1_POINT_2F points[kBracketPoints];
    for (int m = 0; m < kBrackets; ++m) {
        const float middle = BracketAngle(m, t);
        for (int k = 0; k < kBracketPoints; ++k) {
            points[k] = OnCircle(c, radius, middle - kBracketHalfSpan + kBracketSpan * static_cast<float>(k) / 12.0f);
        }
        DrawPolyline(app, points, kBracketPoints, LockColour(lock, kBracketAlpha + kBracketAlphaLocked * lock),
                     kBracketWidth);
    }
}

void DrawCrosshair(SpiderApp& app, D2D1_POINT_2F c, float lock)
{
    const D2D1_COLOR_F colour = LockColour(lock, kCrossAlpha);
    Line(app, {c.x - kCrossOuter, c.y}, {c.x - kCrossInner, c.y}, colour, kCrossWidth);
    Line(app, {c.x + kCrossInner, c.y}, {c.x + kCrossOuter, c.y}, colour, kCrossWidth);
    Line(app, {c.x, c.y - kCrossOuter}, {c.x, c.y - kCrossInner}, colour, kCrossWidth);
    Line(app, {c.x, c.y + kCrossInner}, {c.x, c.y + kCrossOuter}, colour, kCrossWidth);
}

void DrawSweep(SpiderApp& app, D2D1_POINT_2F c, float lock, float t)
{
    const float leading = kSweepSpeed * t;
    for (int k = 0; k < kSweepLines; ++k) {
        const float alpha = kSweepAlpha * (1.0f - static_cast<float>(k) / 10.0f);
        const float angle = leading - kSweepStep * static_cast<float>(k);
        Line(app, c, OnCircle(c, kSweepLength, angle), LockColour(lock, alpha), kSweepWidth);
    }
}

// Grows from 58 to 120 each second and fades as it grows.
void DrawPulse(SpiderApp& app, D2D1_POINT_2F c, float lock, float t)
{
    const float p = std::fmod(t, 1.0f);
    const D2D1_COLOR_F colour = LockColour(lock, kPulseAlpha * lock * (1.0f - p));
    app.brush->SetColor(&colour);
    const float radius = kPulseFrom + kPulseGrowth * p;
    const D2D1_ELLIPSE ring = {c, radius, radius};
    app.renderTarget->DrawEllipse(&ring, app.brush, kPulseWidth, app.roundStroke);
}

// One dot in the middle of each bracket.
void DrawBracketDots(SpiderApp& app, D2D1_POINT_2F c, float lock, float t)
{
    const D2D1_COLOR_F colour = LockColour(lock, kDotAlpha * lock);
    app.brush->SetColor(&colour);
    const float radius = BracketRadius(lock);
    for (int m = 0; m < kBrackets; ++m) {
        const D2D1_ELLIPSE dot = {OnCircle(c, radius, BracketAngle(m, t)), kDotRadius, kDotRadius};
        app.renderTarget->FillEllipse(&dot, app.brush);
    }
}

void DrawCentreLight(SpiderApp& app, D2D1_POINT_2F c, float t)
{
    const float intensity = kLightIntensity * (0.5f + 0.5f * std::sin(kLightRate * t));
    DrawGlow(app, c, kLightRadius, kLightColour, intensity);
}

}  // namespace

void DrawTacticalLock(SpiderApp& app)
{
    const D2D1_POINT_2F c = SurfacePoint(app, app.focusX, app.focusY);
    const float lock = app.lockProgress;
    const float t = app.animTime;
    DrawArcs(app, c, lock, t);
    DrawTicks(app, c, lock, t);
    DrawBrackets(app, c, lock, t);
    DrawCrosshair(app, c, lock);
    DrawSweep(app, c, lock, t);
    if (lock > kLockShown) {
        DrawPulse(app, c, lock, t);
        DrawBracketDots(app, c, lock, t);
        if (lock > kLockComplete) {
            DrawCentreLight(app, c, t);
        }
    }
}
