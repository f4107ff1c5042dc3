// What one drawing call costs the Cairo renderer on an effect's 560 x 427
// surface at 96 DPI, at the sizes the effects use: the unit the effect
// frames are made of.
//   build/native/bench/zuvo_bench --benchmark_filter=Primitive
#include <benchmark/benchmark.h>

#include <functional>

#include "bench_scene.h"
#include "render/frame.h"

namespace {

constexpr D2D1_POINT_2F kCentre = {280.0f, 213.0f};
constexpr D2D1_COLOR_F kCyan = {0.3f, 0.9f, 1.0f, 0.4f};

using Primitive = std::function<void(SpiderApp&)>;

void BM_Primitive(benchmark::State& state, Primitive draw)
{
    BenchScene scene(96, Renderer::Cairo, Cube);
    SpiderApp& app = scene.app;
    app.brush->SetColor(&kCyan);
    app.renderTarget->BeginDraw();
    for (auto _ : state) {
        draw(app);
    }
    app.renderTarget->EndDraw(nullptr, nullptr);
}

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

BENCHMARK_CAPTURE(BM_Primitive, Line10px, [](SpiderApp& app) { Line(app, 10.0f, 1.0f); });
BENCHMARK_CAPTURE(BM_Primitive, Line60px, [](SpiderApp& app) { Line(app, 60.0f, 1.2f); });
BENCHMARK_CAPTURE(BM_Primitive, Line200px, [](SpiderApp& app) { Line(app, 200.0f, 1.5f); });
BENCHMARK_CAPTURE(BM_Primitive, Disc3px, [](SpiderApp& app) { Disc(app, 3.0f); });
BENCHMARK_CAPTURE(BM_Primitive, Disc20px, [](SpiderApp& app) { Disc(app, 20.0f); });
BENCHMARK_CAPTURE(BM_Primitive, Disc80px, [](SpiderApp& app) { Disc(app, 80.0f); });
BENCHMARK_CAPTURE(BM_Primitive, Ring20px, [](SpiderApp& app) { Ring(app, 20.0f); });
BENCHMARK_CAPTURE(BM_Primitive, Ring100px, [](SpiderApp& app) { Ring(app, 100.0f); });
// Six discs, the largest of this radius.
BENCHMARK_CAPTURE(BM_Primitive, Glow12px, [](SpiderApp& app) { DrawGlow(app, kCentre, 12.0f, kCyan, 0.8f); });
BENCHMARK_CAPTURE(BM_Primitive, Glow60px, [](SpiderApp& app) { DrawGlow(app, kCentre, 60.0f, kCyan, 0.8f); });
BENCHMARK_CAPTURE(BM_Primitive, Clear, [](SpiderApp& app) {
    const D2D1_COLOR_F none = {0.0f, 0.0f, 0.0f, 0.0f};
    app.renderTarget->Clear(&none);
});
BENCHMARK_CAPTURE(BM_Primitive, EmptyLayer, [](SpiderApp& app) {
    D2D1_LAYER_PARAMETERS parameters = {};
    parameters.opacity = 0.5f;
    app.renderTarget->PushLayer(&parameters, app.fadeLayer);
    app.renderTarget->PopLayer();
});

}  // namespace
