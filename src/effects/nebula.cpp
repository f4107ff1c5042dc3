// Nebula: a small galaxy around the pointer. Six soft gas clouds (magenta,
// violet and blue) circle slowly on a flattened orbit, fifty-four stars
// twinkle in a disc, four four-pointed sparkles drift on a slow spiral, and
// at the centre a bright star with long cross-shaped rays pulses.
#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr D2D1_COLOR_F kPaleCyan = {0.82f, 1.0f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kCloudColours[] = {
    {0.85f, 0.3f, 0.85f, 1.0f},  // magenta
    {0.42f, 0.34f, 1.0f, 1.0f},  // violet
    {0.25f, 0.75f, 1.0f, 1.0f},  // blue
};
constexpr float kTwoPi = 6.2831855f;

constexpr int kClouds = 6;
constexpr int kCloudLayers = 9;  // nested ellipses per cloud, largest first
constexpr float kCloudAlpha = 0.034f;
constexpr float kCloudAspect = 0.86f;
constexpr float kOrbitSquash = 0.72f;

constexpr int kStars = 54;
constexpr int kSparkles = 4;
constexpr float kSparkleSquash = 0.8f;
constexpr float kSparkleGlowRadius = 2.6f;  // surface units
constexpr float kLineWidth = 0.9f;          // surface units

// The central star, in surface units.
constexpr float kCoreGlowRadius = 30.0f;
constexpr float kRayHalfWidth = 48.0f;
constexpr float kRayHalfHeight = 30.0f;
constexpr float kCoreDotRadius = 2.2f;
constexpr float kCoreDotAlpha = 0.92f;

D2D1_COLOR_F WithAlpha(D2D1_COLOR_F colour, float alpha)
{
    return {colour.r, colour.g, colour.b, alpha};
}

void SetColour(SpiderApp& app, D2D1_COLOR_F colour)
{
    app.brush->SetColor(&colour);
}

void FillCircle(SpiderApp& app, D2D1_POINT_2F centre, float radius)
{
    const D2D1_ELLIPSE circle = {centre, radius, radius};
    app.renderTarget->FillEllipse(&circle, app.brush);
}

// A horizontal and a vertical line through the centre.
void DrawCross(SpiderApp& app, D2D1_POINT_2F c, float halfWidth, float halfHeight)
{
    app.renderTarget->DrawLine({c.x - halfWidth, c.y}, {c.x + halfWidth, c.y}, app.brush, kLineWidth,
                               app.roundStroke);
    app.renderTarget->DrawLine({c.x, c.y - halfHeight}, {c.x, c.y + halfHeight}, app.brush, kLineWidth,
                               app.roundStroke);
}

// Nine faint nested ellipses, largest first, add up to a cloud densest at
// its middle. Each cloud turns a little faster than the one before.
void DrawCloud(SpiderApp& app, int i, float t)
{
    const float fi = static_cast<float>(i);
    const float r = 38.0f + 26.0f * std::sin(2.1f * fi) + 14.0f * std::sin(0.35f * t + 1.3f * fi);
    const float theta =
        kTwoPi * fi / 6.0f + 0.45f * std::sin(0.23f * t + 1.7f * fi) + (1.0f + 0.15f * fi) * 0.1f * t;
    const D2D1_POINT_2F centre =
        SurfacePoint(app, app.focusX + r * std::cos(theta), app.focusY + kOrbitSquash * r * std::sin(theta));
    const float size = 44.0f + 20.0f * std::sin(3.7f * fi + 0.2f * t);
    const D2D1_COLOR_F colour = kCloudColours[i % 3];
    for (int k = kCloudLayers; k >= 1; --k) {
        const float fk = static_cast<float>(k);
        SetColour(app, WithAlpha(colour, kCloudAlpha * (1.0f - 0.45f * fk / 9.0f)));
        const float rx = fk * size / 9.0f;
        const D2D1_ELLIPSE ellipse = {centre, rx, kCloudAspect * rx};
        app.renderTarget->FillEllipse(&ellipse, app.brush);
    }
}

// Every star's place comes from its index alone, so the field never changes;
// only the twinkle follows time.
void DrawStar(SpiderApp& app, int i, float t)
{
    const float fi = static_cast<float>(i);
    const float h1 = ItemHash(1, i);
    const float h2 = ItemHash(2, i);
    const float d = 26.0f + 128.0f * h2;
    const float theta = kTwoPi * h1;
    const D2D1_POINT_2F at = SurfacePoint(app, app.focusX + d * std::cos(theta), app.focusY + d * std::sin(theta));
    const float alpha = 0.18f + 0.7f * (0.5f + 0.5f * std::sin((1.2f + 2.4f * h1) * t + 1.7f * fi));
    SetColour(app, WithAlpha(kPaleCyan, alpha));
    FillCircle(app, at, 0.7f + 1.1f * h2);
}

void DrawSparkle(SpiderApp& app, int i, float t)
{
    const float fi = static_cast<float>(i);
    const float phi = 1.7f * fi + 0.12f * t;
    const float rho = 58.0f + 32.0f * fi;
    const D2D1_POINT_2F s =
        SurfacePoint(app, app.focusX + rho * std::cos(phi), app.focusY + kSparkleSquash * rho * std::sin(phi));
    const float w = 0.5f + 0.5f * std::sin(1.9f * t + 2.3f * fi);
    const float arm = 5.0f + 5.0f * w;
    SetColour(app, WithAlpha(kPaleCyan, 0.3f + 0.45f * w));
    DrawCross(app, s, arm, arm);
    DrawGlow(app, s, kSparkleGlowRadius, kPaleCyan, 0.55f * w);
}

void DrawCentralStar(SpiderApp& app, float t)
{
    const D2D1_POINT_2F c = SurfacePoint(app, app.focusX, app.focusY);
    const float q = 0.65f + 0.35f * std::sin(1.3f * t);
    DrawGlow(app, c, kCoreGlowRadius, kPaleCyan, 0.3f * q);
    SetColour(app, WithAlpha(kPaleCyan, 0.45f * q));
    DrawCross(app, c, kRayHalfWidth, kRayHalfHeight);
    SetColour(app, WithAlpha(kPaleCyan, kCoreDotAlpha));
    FillCircle(app, c, kCoreDotRadius);
}

}  // namespace

void DrawNebula(SpiderApp& app)
{
    const float t = app.animTime;
    for (int i = 0; i < kClouds; ++i) {
        DrawCloud(app, i, t);
    }
    for (int i = 0; i < kStars; ++i) {
        DrawStar(app, i, t);
    }
    for (int i = 0; i < kSparkles; ++i) {
        DrawSparkle(app, i, t);
    }
    DrawCentralStar(app, t);
}
