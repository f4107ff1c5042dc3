// What one drawing call costs on an effect's 560 x 427 surface at 96 DPI,
// at the sizes the effects use: the unit the effect frames are made of.
// Cairo and our own rasteriser side by side; the Own run reports cairo/own.
//   build/native/bench/zuvo_bench --benchmark_filter=Primitive
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench_scene.h"
#include "render/frame.h"

namespace {

// Times single drawing calls, one table row at a time. Each row pairs a name with a callable, and
// registration turns it into a Cairo run and an Own run of that same callable. A run builds its
// own scene, sets the brush colour, opens one draw and repeats the call inside it, so set-up,
// BeginDraw and EndDraw stay out of the figure. The table has to stand above the registration
// constant, since both are initialised in that order and registration walks the finished table.
constexpr D2D1_POINT_2F kCentre = {280.0f, 213.0f};
constexpr D2D1_COLOR_F kCyan = {0.3f, 0.9f, 1.0f, 0.4f};

using Primitive = std::function<void(SpiderApp&)>;

double Primitives(benchmark::State& state, Renderer renderer, const Primitive& draw)
{
    BenchScene scene(96, renderer, Cube);
    SpiderApp& app = scene.app;
    app.brush->SetColor(&kCyan);
    app.renderTarget->BeginDraw();
    // The calls pile up on the same pixels with nothing cleared between them, so from the second
    // iteration on they blend over earlier paint.
    const double perCall = TimedLoop(state, [&] { draw(app); });
    app.renderTarget->EndDraw(nullptr, nullptr);
    return perCall;
}

// `length` is the horizontal run, not the drawn length: 60 ends at (340, 231), about 62.6 px away.
// The slope keeps the edges off the pixel grid.
void Line(SpiderApp& app, float length, float width)
{
    const D2D1_POINT_2F end = {kCentre.x + length, kCentre.y + 0.3f * length};
    app.renderTarget->DrawLine(kCentre, end, app.brush, width, app.roundStroke);
}

void Disc(SpiderApp& app, float radius)
{
    const D2D1_ELLIPSE disc = {kCentre, radius, radius};
    app.renderTarget->FillEllipse(&disc, app.brush);
}

void Ring(SpiderApp& app, float radius)
{
    const D2D1_ELLIPSE ring = {kCentre, radius, radius};
    app.renderTarget->DrawEllipse(&ring, app.brush, 1.0f, app.roundStroke);
}

struct PrimitiveRow {
    const char* name;
    Primitive draw;
};

const PrimitiveRow kPrimitives[] = {
    {"Line10px", [](SpiderApp& app) { Line(app, 10.0f, 1.0f); }},
    {"Line60px", [](SpiderApp& app) { Line(app, 60.0f, 1.2f); }},
    {"Line200px", [](SpiderApp& app) { Line(app, 200.0f, 1.5f); }},
    {"Disc3px", [](SpiderApp& app) { Disc(app, 3.0f); }},
    {"Disc20px", [](SpiderApp& app) { Disc(app, 20.0f); }},
    {"Disc80px", [](SpiderApp& app) { Disc(app, 80.0f); }},
    {"Ring20px", [](SpiderApp& app) { Ring(app, 20.0f); }},
    {"Ring100px", [](SpiderApp& app) { Ring(app, 100.0f); }},
    // Six discs, the largest of this radius.
    {"Glow12px", [](SpiderApp& app) { DrawGlow(app, kCentre, 12.0f, kCyan, 0.8f); }},
    {"Glow60px", [](SpiderApp& app) { DrawGlow(app, kCentre, 60.0f, kCyan, 0.8f); }},
    {"Clear",
     [](SpiderApp& app) {
         const D2D1_COLOR_F none = {0.0f, 0.0f, 0.0f, 0.0f};
         app.renderTarget->Clear(&none);
     }},
    {"EmptyLayer",
     [](SpiderApp& app) {
         // Zeroed, so there is no mask and no opacity brush; with nothing drawn between push and
         // pop, only the layer's own cost is left.
         D2D1_LAYER_PARAMETERS parameters = {};
         parameters.opacity = 0.5f;
         app.renderTarget->PushLayer(&parameters, app.fadeLayer);
         app.renderTarget->PopLayer();
     }},
};

bool RegisterPrimitives()
{
    for (const PrimitiveRow& row : kPrimitives) {
        // The lambda keeps a reference into the table, which is still valid when the benchmark
        // runs later because the table has static storage.
        const Primitive& draw = row.draw;
        RegisterPainterPair(std::string("BM_Primitive/") + row.name,
                            [&draw](benchmark::State& state, Renderer renderer) {
                                return Primitives(state, renderer, draw);
                            });
    }
    return true;
}
[[maybe_unused]] const bool kRegistered = RegisterPrimitives();

}  // namespace
