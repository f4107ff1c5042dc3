// Hexagonal shield: a round shield of 55 hexagonal cells centred on the
// pointer. The cells are faint cyan outlines; a bright ring sweeps outward
// over and over, lighting and thickening each cell as it passes, and single
// cells sparkle at moments of their own. A faint circle bounds the shield
// and a larger hexagon with glowing corners turns slowly around it. Every
// length is in surface units about the focus, so the shield grows with the
// monitor's DPI.
#include <algorithm>
#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSqrt3 = 1.7320508f;

// Cells: a hexagon grid with corners pointing left and right, outlines drawn
// at 92 % of the cell size so neighbours keep a gap.
constexpr int kGridQ = 5;  // q runs from -5 to 5
constexpr int kGridR = 6;  // r runs from -6 to 6
constexpr float kCellSize = 23.0f;
constexpr float kOutlineShrink = 0.92f;
constexpr float kOutlineCorner0 = 21.16f;  // 0.92 x 23, straight to the right
constexpr float kShieldRadius = 158.2f;  // cells farther out are not drawn
constexpr float kCellAlpha = 0.07f;
constexpr float kCellWidth = 0.8f;
constexpr float kWidthPerAlpha = 2.0f;  // lit cells are thicker too

// The sweeping ring: out at 160 units/s, back to the centre at 210.
constexpr float kSweepSpeed = 160.0f;
constexpr float kSweepPeriod = 210.0f;
constexpr float kSweepHalfWidth = 30.0f;
constexpr float kSweepAlpha = 0.42f;

// Sparkle: each cell flares briefly once every 2 pi / 2.6 s.
constexpr float kSparkleRate = 2.6f;
constexpr float kSparkleFrom = 0.85f;
constexpr float kSparkleRange = 0.15f;
constexpr float kSparklePeak = 0.28f;

// The bounding circle, and the turning hexagon whose corners lie on it.
constexpr float kBoundRadius = 172.0f;
constexpr float kBoundWidth = 1.0f;
constexpr float kTurnRate = 0.12f;
constexpr float kTurningWidth = 2.0f;
constexpr float kCornerGlowRadius = 4.0f;
constexpr float kCornerGlowIntensity = 0.55f;

constexpr D2D1_COLOR_F kBoundColour = {0.27f, 0.9f, 1.0f, 0.06f};
constexpr D2D1_COLOR_F kCellColour = {0.27f, 0.9f, 1.0f, 1.0f};  // alpha per cell
constexpr D2D1_COLOR_F kTurningColour = {0.27f, 0.9f, 1.0f, 0.3f};
constexpr D2D1_COLOR_F kCornerGlowColour = {0.82f, 1.0f, 1.0f, 1.0f};

// Six corners and the first again, to close the figure.
constexpr int kHexPoints = 7;

float SweepRadius(float t)
{
    return std::fmod(kSweepSpeed * t, kSweepPeriod);
}

void DrawBoundingCircle(SpiderApp& app, D2D1_POINT_2F c)
{
    app.brush->SetColor(&kBoundColour);
    const D2D1_ELLIPSE circle = {c, kBoundRadius, kBoundRadius};
    app.renderTarget->DrawEllipse(&circle, app.brush, kBoundWidth, app.roundStroke);
}

// Full light on the ring, none 30 units before or behind it.
float SweepLight(float distance, float sweep)
{
    return std::max(0.0f, 1.0f - std::fabs(distance - sweep) / kSweepHalfWidth);
}

float Sparkle(float seed, float t)
{
    const float p = std::sin(kSparkleRate * t + kTwoPi * seed);
    return p > kSparkleFrom ? (p - kSparkleFrom) / kSparkleRange * kSparklePeak : 0.0f;
}

void DrawCellOutline(SpiderApp& app, D2D1_POINT_2F centre, float alpha)
{
    D2D1_POINT_2F corners[kHexPoints];
    corners[0] = {centre.x + kOutlineCorner0, centre.y};
    for (int k = 1; k < 6; ++k) {
        const float angle = static_cast<float>(k) * kTwoPi / 6.0f;
        corners[k] = {centre.x + kCellSize * std::cos(angle) * kOutlineShrink,
                      centre.y + kCellSize * std::sin(angle) * kOutlineShrink};
    }
    corners[6] = corners[0];
    const D2D1_COLOR_F colour = {kCellColour.r, kCellColour.g, kCellColour.b, alpha};
    DrawPolyline(app, corners, kHexPoints, colour, kCellWidth + kWidthPerAlpha * alpha);
}

// One grid cell, skipped when its centre lies outside the shield.
void DrawCell(SpiderApp& app, D2D1_POINT_2F c, int q, int r, float sweep, float t)
{
    const float qf = static_cast<float>(q);
    const float rf = static_cast<float>(r);
    const float ox = qf * kCellSize * 1.5f;
    const float oy = (rf + 0.5f * qf) * kCellSize * kSqrt3;
    const float distance = std::sqrt(ox * ox + oy * oy);
    if (distance > kShieldRadius) {
        return;
    }
    const float seed = SinHash(12.9898f * qf + 78.233f * rf, 43758.547f);
    const float alpha = kCellAlpha + kSweepAlpha * SweepLight(distance, sweep) + Sparkle(seed, t);
    DrawCellOutline(app, {c.x + ox, c.y + oy}, alpha);
}

void DrawCells(SpiderApp& app, D2D1_POINT_2F c, float t)
{
    const float sweep = SweepRadius(t);
    for (int q = -kGridQ; q <= kGridQ; ++q) {
        for (int r = -kGridR; r <= kGridR; ++r) {
            DrawCell(app, c, q, r, sweep, t);
        }
    }
}

// One turn in about 52 s; the glows sit on its corners, drawn after it.
void DrawTurningHexagon(SpiderApp& app, D2D1_POINT_2F c, float t)
{
    D2D1_POINT_2F corners[kHexPoints];
    for (int k = 0; k < 6; ++k) {
        const float angle = static_cast<float>(k) * kTwoPi / 6.0f + kTurnRate * t;
        corners[k] = {c.x + kBoundRadius * std::cos(angle), c.y + kBoundRadius * std::sin(angle)};
    }
    corners[6] = corners[0];
    DrawPolyline(app, corners, kHexPoints, kTurningColour, kTurningWidth);
    for (int k = 0; k < 6; ++k) {
        DrawGlow(app, corners[k], kCornerGlowRadius, kCornerGlowColour, kCornerGlowIntensity);
    }
}

}  // namespace

void DrawHexShield(SpiderApp& app)
{
    const D2D1_POINT_2F c = SurfacePoint(app, app.focusX, app.focusY);
    DrawBoundingCircle(app, c);
    DrawCells(app, c, app.animTime);
    DrawTurningHexagon(app, c, app.animTime);
}
