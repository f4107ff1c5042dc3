// Fireflies: eighteen small glowing dots drift in a loose swarm around the
// pointer. Each has a home offset of its own, wanders about it on a slow
// looping path, twinkles and drags a short two-dot trail. Two of every three
// are warm yellow, the third yellow-green. Positions and path amplitudes are
// screen pixels, so the swarm keeps its spread on every monitor, while the
// dots and glows are surface units that grow with the DPI.
#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int kFireflies = 18;

// Home offsets about the focus, screen pixels.
constexpr float kHomeSpreadX = 280.0f;
constexpr float kHomeSpreadY = 200.0f;

// Each firefly's own clock runs at 0.35 to 0.75 of the animation time.
constexpr float kPaceBase = 0.35f;
constexpr float kPaceSpread = 0.4f;

// The looping path: a phased fast wave and a slow one on each axis, sines
// across and cosines down; amplitudes in screen pixels.
struct PathWave {
    float amplitude;
    float rate;
};
constexpr PathWave kFastX = {17.0f, 1.27f};
constexpr PathWave kSlowX = {24.0f, 0.41f};
constexpr PathWave kFastY = {13.0f, 1.03f};
constexpr PathWave kSlowY = {20.0f, 0.33f};
constexpr float kPhaseY = 1.7f;  // the vertical wave runs ahead of the horizontal one

// Twinkle: brightness 0.15 to 1.
constexpr float kTwinkleRate = 2.1f;
constexpr float kDimmest = 0.15f;
constexpr float kTwinkleDepth = 0.85f;

// Trail: two dots at clock steps behind, the farther one smaller and fainter.
constexpr int kTrailDots = 2;
constexpr float kTrailStep = 0.14f;
constexpr float kTrailRadius = 1.3f;
constexpr float kTrailRadiusStep = 0.35f;
constexpr float kTrailAlpha = 0.3f;
constexpr float kTrailAlphaStep = 0.1f;

// Glow and core, surface units.
constexpr float kGlowRadius = 10.0f;
constexpr float kGlowRadiusSpread = 4.0f;
constexpr float kGlowIntensity = 0.55f;
constexpr float kCoreRadius = 1.5f;
constexpr float kCoreAlpha = 0.35f;
constexpr float kCoreAlphaSpread = 0.65f;

constexpr D2D1_COLOR_F kYellowGreen = {0.72f, 1.0f, 0.48f, 1.0f};
constexpr D2D1_COLOR_F kWarmYellow = {1.0f, 0.84f, 0.38f, 1.0f};

// Fixed per index, so the same swarm comes back every time.
struct Seeds {
    float h1;  // horizontal home offset
    float h2;  // vertical home offset
    float h3;  // pace of the own clock, glow radius
    float h4;  // phase of the path
    float h5;  // phase of the twinkle
};

Seeds SeedsOf(int i)
{
    return {ItemHash(1, i), ItemHash(2, i), ItemHash(3, i), ItemHash(4, i), ItemHash(5, i)};
}

struct Firefly {
    float homeX;  // screen pixels
    float homeY;
    float phase;
    float clock;
    float brightness;
    float glowRadius;
    D2D1_COLOR_F colour;
};

float Brightness(float clock, float twinklePhase)
{
    const float wave = 0.5f + 0.5f * std::sin(kTwinkleRate * clock + twinklePhase);
    return kDimmest + kTwinkleDepth * (wave * wave);
}

Firefly FireflyAt(const SpiderApp& app, int i)
{
    const Seeds s = SeedsOf(i);
    Firefly fly;
    fly.homeX = app.focusX + (s.h1 - 0.5f) * kHomeSpreadX;
    fly.homeY = app.focusY + (s.h2 - 0.5f) * kHomeSpreadY;
    fly.phase = kTwoPi * s.h4;
    fly.clock = (kPaceBase + kPaceSpread * s.h3) * app.animTime + fly.phase;
    fly.brightness = Brightness(fly.clock, kTwoPi * s.h5);
    fly.glowRadius = kGlowRadius + kGlowRadiusSpread * s.h3;
    fly.colour = i % 3 == 0 ? kYellowGreen : kWarmYellow;
    return fly;
}

// Where the firefly is at clock value t, as a surface point.
D2D1_POINT_2F PathPoint(const SpiderApp& app, const Firefly& fly, float t)
{
    const float x = fly.homeX + kFastX.amplitude * std::sin(kFastX.rate * t + fly.phase) +
                    kSlowX.amplitude * std::sin(kSlowX.rate * t);
    const float y = fly.homeY + kFastY.amplitude * std::cos(kFastY.rate * t + kPhaseY * fly.phase) +
                    kSlowY.amplitude * std::cos(kSlowY.rate * t);
    return SurfacePoint(app, x, y);
}

void FillDot(SpiderApp& app, D2D1_POINT_2F at, float radius, D2D1_COLOR_F colour, float alpha)
{
    const D2D1_COLOR_F dotColour = {colour.r, colour.g, colour.b, alpha};
    app.brush->SetColor(&dotColour);
    const D2D1_ELLIPSE dot = {at, radius, radius};
    app.renderTarget->FillEllipse(&dot, app.brush);
}

// The farther dot first, so the nearer one lies over it.
void DrawTrail(SpiderApp& app, const Firefly& fly)
{
    for (int k = kTrailDots; k >= 1; --k) {
        const float step = static_cast<float>(k);
        const D2D1_POINT_2F at = PathPoint(app, fly, fly.clock - kTrailStep * step);
        FillDot(app, at, kTrailRadius - kTrailRadiusStep * step, fly.colour,
                (kTrailAlpha - kTrailAlphaStep * step) * fly.brightness);
    }
}

void DrawFirefly(SpiderApp& app, const Firefly& fly)
{
    DrawTrail(app, fly);
    const D2D1_POINT_2F at = PathPoint(app, fly, fly.clock);
    DrawGlow(app, at, fly.glowRadius, fly.colour, kGlowIntensity * fly.brightness);
    FillDot(app, at, kCoreRadius, fly.colour, kCoreAlpha + kCoreAlphaSpread * fly.brightness);
}

}  // namespace

// Each firefly is drawn whole after the one before, so later ones cover
// earlier ones where they meet.
void DrawFireflies(SpiderApp& app)
{
    for (int i = 0; i < kFireflies; ++i) {
        DrawFirefly(app, FireflyAt(app, i));
    }
}
