// Holographic planet: a wire-frame globe spins about its tilted axis on the
// pointer, nine circles of latitude and six meridians, the near side bright
// cyan and the far side faint violet. A white scan line sweeps up and down
// the near side, a faint halo surrounds the globe, and a small glowing moon
// circles it on a flat orbit ellipse.
//
// The globe and the moon's path are measured in screen pixels and keep their
// size on every monitor; the halo, the drawn orbit, the moon itself and all
// line widths are surface units and grow with the DPI.

#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

constexpr float kGlobeRadius = 62.0f;  // screen pixels
constexpr float kSpinRate = 0.45f;
constexpr float kTiltCos = 0.913088918f;  // the spin axis is tilted by 0.42 rad
constexpr float kTiltSin = 0.407760441f;

constexpr int kLatitudeSteps = 4;  // circles at 0.31 rad apart, four each side of the equator
constexpr float kLatitudeSpacing = 0.31f;
constexpr int kLatitudeSegments = 26;
constexpr int kMeridianCount = 6;
constexpr int kMeridianSegments = 18;

constexpr int kScanSegments = 26;
constexpr float kScanStep = 0.241660982f;  // 2 pi / 26
constexpr float kScanReach = 1.15f;
constexpr float kScanRate = 0.8f;

constexpr float kHaloRadius = 96.1f;
constexpr float kOrbitRadiusX = 98.0f;
constexpr float kOrbitRadiusY = 34.0f;
constexpr float kMoonRate = 0.85f;
constexpr float kMoonGlowRadius = 8.0f;
constexpr float kMoonDotRadius = 2.0f;

// A line of the globe: its near and far look.
struct Shade {
    float nearBase;   // near alpha = nearBase + nearGain * depth
    float nearGain;
    float nearWidth;
    float farAlpha;
    float farWidth;
};
constexpr Shade kLatitudeShade = {0.18f, 0.45f, 1.0f, 0.07f, 0.7f};
constexpr Shade kMeridianShade = {0.15f, 0.4f, 0.9f, 0.06f, 0.9f};

constexpr D2D1_COLOR_F kCyan = {0.27f, 0.9f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kViolet = {0.6f, 0.42f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kWhite = {0.82f, 1.0f, 1.0f, 1.0f};

D2D1_COLOR_F WithAlpha(D2D1_COLOR_F colour, float alpha)
{
    return {colour.r, colour.g, colour.b, alpha};
}

struct GlobePoint {
    D2D1_POINT_2F point;  // surface point
    float depth;          // toward the viewer after the tilt; > 0 is the near side
};

// A point of the unit sphere (x right, y down, z toward the viewer), tilted
// about the horizontal axis and drawn without perspective.
GlobePoint OnGlobe(const SpiderApp& app, float x, float y, float z)
{
    const float tiltedY = y * kTiltCos - z * kTiltSin;
    const float depth = z * kTiltCos + y * kTiltSin;
    return {SurfacePoint(app, app.focusX + kGlobeRadius * x, app.focusY + kGlobeRadius * tiltedY), depth};
}

// Each segment takes its side from the mean depth of its ends; a segment
// exactly edge-on counts as far.
void DrawGlobeLines(SpiderApp& app, const GlobePoint* points, int segments, const Shade& shade)
{
    for (int m = 0; m < segments; ++m) {
        const float d = (points[m].depth + points[m + 1].depth) * 0.5f;
        const bool isNear = d > 0.0f;
        const D2D1_COLOR_F colour = isNear ? WithAlpha(kCyan, shade.nearBase + shade.nearGain * d)
                                           : WithAlpha(kViolet, shade.farAlpha);
        app.brush->SetColor(&colour);
        app.renderTarget->DrawLine(points[m].point, points[m + 1].point, app.brush,
                                   isNear ? shade.nearWidth : shade.farWidth, app.roundStroke);
    }
}

void DrawHalo(SpiderApp& app, D2D1_POINT_2F centre)
{
    DrawGlow(app, centre, kHaloRadius, kCyan, 0.1f);
}

void DrawLatitudes(SpiderApp& app, float spin)
{
    GlobePoint points[kLatitudeSegments + 1];
    for (int n = -kLatitudeSteps; n <= kLatitudeSteps; ++n) {
        const float phi = kLatitudeSpacing * static_cast<float>(n);
        const float cosPhi = std::cos(phi);
        const float sinPhi = std::sin(phi);
        for (int k = 0; k <= kLatitudeSegments; ++k) {
            const float theta = static_cast<float>(k) * kTwoPi / static_cast<float>(kLatitudeSegments) + spin;
            points[k] = OnGlobe(app, cosPhi * std::cos(theta), sinPhi, cosPhi * std::sin(theta));
        }
        DrawGlobeLines(app, points, kLatitudeSegments, kLatitudeShade);
    }
}

// Six half-meridians 30 degrees apart, each from the upper pole to the lower
// one: half the longitudes, which the spin carries round both sides.
void DrawMeridians(SpiderApp& app, float spin)
{
    GlobePoint points[kMeridianSegments + 1];
    for (int m = 0; m < kMeridianCount; ++m) {
        const float lambda = static_cast<float>(m) * kPi / 6.0f + spin;
        const float cosLambda = std::cos(lambda);
        const float sinLambda = std::sin(lambda);
        for (int j = 0; j <= kMeridianSegments; ++j) {
            const float psi = static_cast<float>(j) * kPi / static_cast<float>(kMeridianSegments) - kPi / 2.0f;
            const float cosPsi = std::cos(psi);
            points[j] = OnGlobe(app, cosPsi * cosLambda, std::sin(psi), cosPsi * sinLambda);
        }
        DrawGlobeLines(app, points, kMeridianSegments, kMeridianShade);
    }
}

GlobePoint OnScanLine(const SpiderApp& app, float alpha, float rho)
{
    const float cosRho = std::cos(rho);
    return OnGlobe(app, std::cos(alpha) * cosRho, std::sin(rho), std::sin(alpha) * cosRho);
}

// A circle of latitude sweeping up and down, drawn only where it starts on
// the near side.
void DrawScanLine(SpiderApp& app, float spin, float t)
{
    const float rho = kScanReach * std::sin(kScanRate * t);
    const D2D1_COLOR_F colour = {kWhite.r, kWhite.g, kWhite.b, 0.45f};
    for (int n = 0; n < kScanSegments; ++n) {
        const float alpha = static_cast<float>(n) * kTwoPi / static_cast<float>(kScanSegments) + spin;
        const GlobePoint from = OnScanLine(app, alpha, rho);
        if (!(from.depth >= 0.0f)) {
            continue;
        }
        const GlobePoint to = OnScanLine(app, alpha + kScanStep, rho);
        app.brush->SetColor(&colour);
        app.renderTarget->DrawLine(from.point, to.point, app.brush, 1.6f, app.roundStroke);
    }
}

void DrawOrbit(SpiderApp& app, D2D1_POINT_2F centre)
{
    const D2D1_COLOR_F colour = {kCyan.r, kCyan.g, kCyan.b, 0.16f};
    app.brush->SetColor(&colour);
    const D2D1_ELLIPSE orbit = {centre, kOrbitRadiusX, kOrbitRadiusY};
    app.renderTarget->DrawEllipse(&orbit, app.brush, 1.0f, app.roundStroke);
}

// Drawn last, so the moon passes over the globe and never behind it.
void DrawMoon(SpiderApp& app, float t)
{
    const float angle = kMoonRate * t;
    const D2D1_POINT_2F moon = SurfacePoint(app, app.focusX + kOrbitRadiusX * std::cos(angle),
                                            app.focusY + kOrbitRadiusY * std::sin(angle));
    DrawGlow(app, moon, kMoonGlowRadius, kWhite, 0.75f);
    const D2D1_COLOR_F colour = {kWhite.r, kWhite.g, kWhite.b, 0.95f};
    app.brush->SetColor(&colour);
    const D2D1_ELLIPSE dot = {moon, kMoonDotRadius, kMoonDotRadius};
    app.renderTarget->FillEllipse(&dot, app.brush);
}

}  // namespace

void DrawPlanet(SpiderApp& app)
{
    const float t = app.animTime;
    const float spin = kSpinRate * t;
    const D2D1_POINT_2F centre = SurfacePoint(app, app.focusX, app.focusY);
    DrawHalo(app, centre);
    DrawLatitudes(app, spin);
    DrawMeridians(app, spin);
    DrawScanLine(app, spin, t);
    DrawOrbit(app, centre);
    DrawMoon(app, t);
}
