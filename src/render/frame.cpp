#include "render/frame.h"

#include <cfloat>
#include <cmath>

#include "effects/effects.h"
#include "render/hub_marker.h"
#include "render/strands.h"
#include "render/surface.h"

namespace {

constexpr float kFadeInvisible = 0.004f;  // at or below: nothing is drawn
constexpr float kFadeOpaque = 0.998f;     // at or above: no layer needed
constexpr int kDrawAttempts = 2;          // the frame, and once more after a device loss
constexpr D2D1_COLOR_F kTransparent = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kGlowHaloAlpha = 0.14f;
constexpr float kGlowCoreAlpha = 0.55f;
constexpr int kGlowDiscs = 6;

struct HashPair {
    float step;
    float factor;
};
constexpr HashPair kHashPairs[] = {
    {12.9898f, 43758.547f}, {78.233f, 12345.679f}, {37.719f, 24634.635f}, {91.137f, 63174.28f}, {53.663f, 19473.53f},
};

void BeginFrame(SpiderApp& app)
{
    ID2D1DCRenderTarget* target = app.renderTarget;
    target->BeginDraw();
    D2D1_MATRIX_3X2_F transform = {};
    transform._11 = app.scale;
    transform._22 = app.scale;
    target->SetTransform(&transform);
    target->Clear(&kTransparent);
}

bool PushFadeLayer(SpiderApp& app)
{
    if (!(app.effectFade < kFadeOpaque) || !app.fadeLayer) {
        return false;
    }
    D2D1_LAYER_PARAMETERS parameters = {};
    parameters.contentBounds = {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
    parameters.geometricMask = nullptr;
    parameters.maskAntialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
    parameters.maskTransform._11 = 1.0f;
    parameters.maskTransform._22 = 1.0f;
    parameters.opacity = app.effectFade;
    parameters.opacityBrush = nullptr;
    parameters.layerOptions = D2D1_LAYER_OPTIONS_NONE;
    app.renderTarget->PushLayer(&parameters, app.fadeLayer);
    return true;
}

// Which function draws which effect; an unknown number shows the silk.
void DrawEffect(SpiderApp& app)
{
    switch (app.effect) {
    case Cube:
        DrawCube(app);
        break;
    case Nebula:
        DrawNebula(app);
        break;
    case Gears:
        DrawGears(app);
        break;
    case TacticalLock:
        DrawTacticalLock(app);
        break;
    case Fireflies:
        DrawFireflies(app);
        break;
    case HexShield:
        DrawHexShield(app);
        break;
    case Gyroscope:
        DrawGyroscope(app);
        break;
    case Bubbles:
        DrawBubbles(app);
        break;
    case Planet:
        DrawPlanet(app);
        break;
    default:
        DrawStrands(app);
        break;
    }
}

// A cursor effect fades in and out as a whole through one layer, and not at
// all once it is fully visible; the marker fades with it.
void DrawFadedEffect(SpiderApp& app)
{
    const bool layered = PushFadeLayer(app);
    DrawEffect(app);
    DrawHubMarker(app);
    if (layered) {
        app.renderTarget->PopLayer();
    }
}

// The EndDraw result: whether the frame is in the surface, and whether the
// device was lost with every resource.
HRESULT DrawFrame(SpiderApp& app)
{
    BeginFrame(app);
    if (app.effect == Silk) {
        DrawGrabDisc(app);
        DrawStrands(app);
        DrawHubMarker(app);
    } else if (!FrameIsEmpty(app)) {
        DrawFadedEffect(app);
    }
    const HRESULT result = app.renderTarget->EndDraw(nullptr, nullptr);
    app.surfaceDrawn = SUCCEEDED(result);
    return result;
}

bool DeviceLost(HRESULT result)
{
    return result == static_cast<HRESULT>(D2DERR_RECREATE_TARGET);
}

}  // namespace

// After a device loss the frame is drawn once more into the rebuilt surface,
// so the window never shows it empty; a second loss in a row leaves the new
// surface undrawn and unpresented until the next frame.
void RenderFrame(SpiderApp& app)
{
    for (int attempt = 0; attempt < kDrawAttempts && app.renderTarget; ++attempt) {
        if (!DeviceLost(DrawFrame(app))) {
            return;
        }
        ReleaseSurface(app);
        CreateSurface(app);
    }
}

bool FrameIsEmpty(const SpiderApp& app)
{
    return app.effect != Silk && !(app.effectFade > kFadeInvisible);
}

void DrawPolyline(SpiderApp& app, const D2D1_POINT_2F* points, uint32_t count, D2D1_COLOR_F colour, float width)
{
    app.brush->SetColor(&colour);
    for (uint32_t k = 0; k + 1 < count; ++k) {
        app.renderTarget->DrawLine(points[k], points[k + 1], app.brush, width, app.roundStroke);
    }
}

// Five faint discs stacked toward the centre and a bright core of a sixth of
// the radius.
void DrawGlow(SpiderApp& app, D2D1_POINT_2F centre, float radius, D2D1_COLOR_F colour, float intensity)
{
    for (int n = kGlowDiscs; n >= 1; --n) {
        const float alpha = (n == 1 ? kGlowCoreAlpha : kGlowHaloAlpha) * intensity;
        const D2D1_COLOR_F disc = {colour.r, colour.g, colour.b, alpha};
        app.brush->SetColor(&disc);
        const float r = static_cast<float>(n) * radius / static_cast<float>(kGlowDiscs);
        const D2D1_ELLIPSE ellipse = {centre, r, r};
        app.renderTarget->FillEllipse(&ellipse, app.brush);
    }
}

float Fract(float v)
{
    return v - std::floor(v);
}

// The sine is rounded once from double to single precision: a platform's
// single-precision sine may be a unit off in the last place, and the large
// factor k turns that unit into another seed.
float SinHash(float x, float k)
{
    const float s = static_cast<float>(std::sin(static_cast<double>(x)));
    return Fract(s * k);
}

float ItemHash(int n, int i)
{
    const HashPair& pair = kHashPairs[n - 1];
    return SinHash(pair.step * static_cast<float>(i), pair.factor);
}

D2D1_POINT_2F SurfacePoint(const SpiderApp& app, float screenX, float screenY)
{
    return {(screenX - app.windowLeft) / app.scale, (screenY - app.windowTop) / app.scale};
}
