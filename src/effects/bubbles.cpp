// Bubbles: fourteen soap bubbles rise from just below the pointer to well
// above it, swaying a little from side to side. Each has a faint tinted body,
// an iridescent rim of a cyan and a violet arc, a white highlight, and fades
// in at the bottom and out at the top of its rise; in the last stretch a ring
// expands from it as it pops, and it starts again at the bottom.
//
// Where a bubble is (its lane, its rise, its sway) is measured in screen
// pixels and keeps its size on every monitor; how large it is and how thick
// its lines are is measured in surface units and grows with the DPI.

#include <cmath>

#include "effects/effects.h"
#include "render/frame.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kBubbleCount = 14;

// Rise, in cycles a second and screen pixels.
constexpr float kSlowestRise = 0.16f;
constexpr float kRiseSpread = 0.14f;
constexpr float kHiddenBelow = 0.01f;  // envelope under which a bubble is skipped
constexpr float kStartBelow = 74.0f;
constexpr float kRiseHeight = 190.0f;
constexpr float kLaneSpread = 220.0f;
constexpr float kSway = 7.0f;

constexpr float kSmallest = 6.0f;
constexpr float kSizeSpread = 17.0f;

// Rim arcs: nine points over 1.8 rad on either side; the highlight arc seven
// points over the upper left at 0.76 of the radius.
constexpr int kArcPoints = 9;
constexpr float kArcSpan = 1.8f;
constexpr float kCyanArcFrom = -0.7f;
constexpr float kVioletArcFrom = 2.3f;
constexpr int kHighlightPoints = 7;
constexpr float kHighlightFrom = 3.55f;
constexpr float kHighlightTo = 4.55f;
constexpr float kHighlightReach = 0.76f;
constexpr float kDotAngle = 3.9f;
constexpr float kDotReach = 0.68f;
constexpr float kDotRadius = 1.5f;

constexpr float kPopFrom = 0.94f;  // share of the rise after which the bubble pops
constexpr float kPopSpan = 0.06f;
constexpr float kPopGrowth = 0.45f;

constexpr D2D1_COLOR_F kCyan = {0.27f, 0.9f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kViolet = {0.6f, 0.42f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kWhite = {0.82f, 1.0f, 1.0f, 1.0f};

struct Bubble {
    D2D1_POINT_2F centre;  // surface point
    float radius;
    float life;            // L: share of the rise, 0 to 1
    float envelope;        // e: fades in and out over the rise
    D2D1_COLOR_F body;
};

D2D1_COLOR_F WithAlpha(D2D1_COLOR_F colour, float alpha)
{
    return {colour.r, colour.g, colour.b, alpha};
}

// Where bubble i is in its rise and on the surface at time t; false while it
// is too faint to draw.
bool PlaceBubble(const SpiderApp& app, int i, float t, Bubble* bubble)
{
    // Per-bubble seeds, the same bubbles every time: rise speed, start of
    // the cycle, size, lane.
    const float h1 = ItemHash(1, i);
    const float h2 = ItemHash(2, i);
    const float h3 = ItemHash(3, i);
    const float h4 = ItemHash(4, i);
    const float life = std::fmod((kSlowestRise + kRiseSpread * h1) * t + h2, 1.0f);
    const float envelope = std::sin(kPi * life);
    if (envelope <= kHiddenBelow) {
        return false;
    }
    const float x = app.focusX + kLaneSpread * (h4 - 0.5f) + kSway * std::sin(0.9f * t + 1.7f * static_cast<float>(i));
    const float y = app.focusY + kStartBelow - kRiseHeight * life;
    bubble->centre = SurfacePoint(app, x, y);
    bubble->radius = kSmallest + kSizeSpread * h3;
    bubble->life = life;
    bubble->envelope = envelope;
    bubble->body = i % 2 == 0 ? kCyan : kViolet;
    return true;
}

void FillDisc(SpiderApp& app, D2D1_POINT_2F centre, float radius, D2D1_COLOR_F colour)
{
    app.brush->SetColor(&colour);
    const D2D1_ELLIPSE disc = {centre, radius, radius};
    app.renderTarget->FillEllipse(&disc, app.brush);
}

void DrawCircle(SpiderApp& app, D2D1_POINT_2F centre, float radius, float width, D2D1_COLOR_F colour)
{
    app.brush->SetColor(&colour);
    const D2D1_ELLIPSE circle = {centre, radius, radius};
    app.renderTarget->DrawEllipse(&circle, app.brush, width, app.roundStroke);
}

// Three stacked discs make the middle of the body denser.
void DrawBody(SpiderApp& app, const Bubble& b)
{
    const float e = b.envelope;
    FillDisc(app, b.centre, b.radius, WithAlpha(b.body, 0.04f * e));
    FillDisc(app, b.centre, 2.0f * b.radius / 3.0f, WithAlpha(b.body, 0.04f * e));
    FillDisc(app, b.centre, b.radius / 3.0f, WithAlpha(b.body, 0.068f * e));
}

// Nine points from angle `from` over the arc span, on the bubble's edge.
void DrawRimArc(SpiderApp& app, const Bubble& b, float from, D2D1_COLOR_F colour)
{
    D2D1_POINT_2F points[kArcPoints];
    for (int k = 0; k < kArcPoints; ++k) {
        const float phi = static_cast<float>(k) * kArcSpan * 0.125f + from;
        points[k] = {b.centre.x + b.radius * std::cos(phi), b.centre.y + b.radius * std::sin(phi)};
    }
    DrawPolyline(app, points, kArcPoints, WithAlpha(colour, 0.42f * b.envelope), 1.7f);
}

// A soft violet glow under an iridescent rim: cyan on the right, violet on
// the left, and a white outline over both.
void DrawRim(SpiderApp& app, const Bubble& b)
{
    DrawCircle(app, b.centre, b.radius, 2.8f, WithAlpha(kViolet, 0.22f * b.envelope));
    DrawRimArc(app, b, kCyanArcFrom, kCyan);
    DrawRimArc(app, b, kVioletArcFrom, kViolet);
    DrawCircle(app, b.centre, b.radius, 1.0f, WithAlpha(kWhite, 0.32f + 0.3f * b.envelope));
}

// An arc from the left to the top of the bubble, and a dot inside it.
void DrawHighlight(SpiderApp& app, const Bubble& b)
{
    const float span = kHighlightTo - kHighlightFrom;
    const float reach = kHighlightReach * b.radius;
    D2D1_POINT_2F points[kHighlightPoints];
    for (int k = 0; k < kHighlightPoints; ++k) {
        const float phi = kHighlightFrom + static_cast<float>(k) * span / 6.0f;
        points[k] = {b.centre.x + reach * std::cos(phi), b.centre.y + reach * std::sin(phi)};
    }
    DrawPolyline(app, points, kHighlightPoints, WithAlpha(kWhite, 0.55f * b.envelope), 1.3f);

    const D2D1_POINT_2F dot = {b.centre.x + b.radius * std::cos(kDotAngle) * kDotReach,
                               b.centre.y + b.radius * std::sin(kDotAngle) * kDotReach};
    FillDisc(app, dot, kDotRadius, WithAlpha(kWhite, 0.7f * b.envelope));
}

// In the last stretch of the rise a ring grows to 1.45 radii and fades out.
void DrawPop(SpiderApp& app, const Bubble& b)
{
    if (!(b.life > kPopFrom)) {
        return;
    }
    const float q = (b.life - kPopFrom) / kPopSpan;
    DrawCircle(app, b.centre, (1.0f + kPopGrowth * q) * b.radius, 1.1f, WithAlpha(kWhite, 0.4f * (1.0f - q)));
}

}  // namespace

// Later bubbles paint over earlier ones where their lanes cross.
void DrawBubbles(SpiderApp& app)
{
    const float t = app.animTime;
    for (int i = 0; i < kBubbleCount; ++i) {
        Bubble bubble;
        if (!PlaceBubble(app, i, t, &bubble)) {
            continue;
        }
        DrawBody(app, bubble);
        DrawRim(app, bubble);
        DrawHighlight(app, bubble);
        DrawPop(app, bubble);
    }
}
