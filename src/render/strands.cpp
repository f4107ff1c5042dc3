/*
 * Draws the silk in surface units. For each index in app.neighbours, DrawStrands paints a dot at
 * the anchor, samples a wavy curve into a point buffer reused by the strands, turns it into a
 * short-lived path geometry and strokes that twice, as a wide halo and a gradient core. The far
 * end comes from HubEnd, so the strands share the marker's lift and sway. The order of the
 * neighbour list sets the brightness, so it has to stay nearest first. Drawing must happen between
 * BeginDraw and EndDraw.
 */
#include "render/strands.h"

#include <algorithm>
#include <cmath>

#include "render/frame.h"
#include "render/hub_marker.h"

namespace {

// 25 points make 24 segments; StrandPoints divides by 24 so that the last point lands exactly on
// the hub end, and the two numbers must change together.
constexpr int kStrandPoints = 25;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kShortestStrand = 2.0f;
constexpr float kWaveSpeed = 1.35f;
constexpr float kSagDepth = 22.0f;
constexpr float kIntensityFalloff = 68.0f;
constexpr D2D1_COLOR_F kStrandColour = {70.0f / 255.0f, 230.0f / 255.0f, 1.0f, 1.0f};

D2D1_COLOR_F StrandColour(float alpha)
{
    return {kStrandColour.r, kStrandColour.g, kStrandColour.b, alpha};
}

void DrawDot(SpiderApp& app, D2D1_POINT_2F at, float size)
{
    const D2D1_COLOR_F colour = StrandColour(std::min(1.0f, 0.2f + 0.18f * size));
    app.strandBrush->SetColor(&colour);
    const float radius = 0.7f + 0.55f * size;
    const D2D1_ELLIPSE dot = {at, radius, radius};
    app.renderTarget->FillEllipse(&dot, app.strandBrush);
}

// From the anchor A to the hub end H: the straight line, displaced sideways
// by a travelling wave that vanishes at both ends, sagging while dragged.
void StrandPoints(const SpiderApp& app, const Anchor& anchor, D2D1_POINT_2F a, D2D1_POINT_2F h, float length,
                  D2D1_POINT_2F* points)
{
    const float d = app.dragTension;
    const D2D1_POINT_2F along = {h.x - a.x, h.y - a.y};
    // A fifth of the length, capped at 40 units from a length of 200 on, and halved at full
    // tension: length 100 at tension 0.5 gives 0.75 * 20 = 15.
    const float amp = (1.0f - 0.5f * d) * std::min(0.2f * length, 40.0f);
    // The strand's direction turned a quarter and scaled to unit length. It divides by length,
    // which DrawStrands keeps at kShortestStrand or more.
    const D2D1_POINT_2F normal = {-along.y / length, along.x / length};
    for (int k = 0; k < kStrandPoints; ++k) {
        const float t = static_cast<float>(k) / 24.0f;
        // Zero at the anchor, one halfway and practically zero at the hub, which pins both ends
        // for the wave and the sag alike.
        const float e = std::sin(kPi * t);
        const float w = std::sin(kTwoPi * t + anchor.phase + kWaveSpeed * app.animTime) * anchor.weight * e *
                        (1.0f - 0.55f * d);
        points[k] = {a.x + t * along.x + w * amp * normal.x, a.y + t * along.y + w * amp * normal.y + kSagDepth * d * e};
    }
}

// One open figure through the points; null when the platform refuses.
ID2D1PathGeometry* BuildGeometry(SpiderApp& app, const D2D1_POINT_2F* points)
{
    // The caller owns the returned geometry and must release it; on a failed Open it is released
    // here. The sink has to be closed before Direct2D can draw the geometry.
    ID2D1PathGeometry* geometry = nullptr;
    if (FAILED(app.factory->CreatePathGeometry(&geometry)) || !geometry) {
        return nullptr;
    }
    ID2D1GeometrySink* sink = nullptr;
    if (FAILED(geometry->Open(&sink)) || !sink) {
        geometry->Release();
        return nullptr;
    }
    sink->BeginFigure(points[0], D2D1_FIGURE_BEGIN_HOLLOW);
    for (int k = 1; k < kStrandPoints; ++k) {
        sink->AddLine(points[k]);
    }
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    sink->Close();
    sink->Release();
    return geometry;
}

// Nearer and larger anchors give brighter strands; dragging brightens all.
float StrandIntensity(size_t position, float size, float d)
{
    // Position 34 with size 1 and no drag gives (1 - 34/68) * 1 * 1 = 0.5. Position 0 with size 1
    // at full tension would give 1.3, hence the clamp.
    const float intensity =
        (1.0f - static_cast<float>(position) / kIntensityFalloff) * (0.55f + 0.45f * size) * (1.0f + 0.3f * d);
    return std::max(0.0f, std::min(1.0f, intensity));
}

void StrokeStrand(SpiderApp& app, ID2D1PathGeometry* geometry, const D2D1_POINT_2F* points, float intensity,
                  float width)
{
    const D2D1_COLOR_F halo = StrandColour(0.14f * intensity);
    app.brush->SetColor(&halo);
    app.renderTarget->DrawGeometry(geometry, app.brush, 2.1f * width, app.roundStroke);

    // Intensity 0.5 picks level 5; intensity 1.0 would give 10, one past the end, and is held at
    // 9.
    const int level = std::max(0, std::min(kStrandGradientCount - 1, static_cast<int>(10.0f * intensity)));
    ID2D1LinearGradientBrush* gradient = app.strandGradients[level];
    if (!gradient) {
        return;
    }
    // Strands of the same level share one gradient brush, so its ends are moved to this strand
    // before each stroke: red at the anchor, green at the hub.
    gradient->SetStartPoint(points[0]);
    gradient->SetEndPoint(points[kStrandPoints - 1]);
    app.renderTarget->DrawGeometry(geometry, gradient, width, app.roundStroke);
}

}  // namespace

void DrawStrands(SpiderApp& app)
{
    if (app.neighbours.empty()) {
        return;
    }
    const float d = app.dragTension;
    const D2D1_POINT_2F hub = HubEnd(app);
    D2D1_POINT_2F points[kStrandPoints];
    for (size_t position = 0; position < app.neighbours.size(); ++position) {
        const Anchor& anchor = app.anchors[static_cast<size_t>(app.neighbours[position])];
        const D2D1_POINT_2F a = SurfacePoint(app, anchor.x, anchor.y);
        DrawDot(app, a, anchor.size);
        const float dx = hub.x - a.x;
        const float dy = hub.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The anchor's dot is already drawn; skipping here also keeps StrandPoints from dividing
        // by a length near zero.
        if (length < kShortestStrand) {
            continue;
        }
        StrandPoints(app, anchor, a, hub, length, points);
        ID2D1PathGeometry* geometry = BuildGeometry(app, points);
        if (!geometry) {
            continue;
        }
        StrokeStrand(app, geometry, points, StrandIntensity(position, anchor.size, d), 0.8f + 0.65f * anchor.size + 0.3f * d);
        geometry->Release();
    }
}
