// The silk effect's costs: a full frame of 40 strands at rest and during a
// drag, drawn by Cairo and by our own rasteriser side by side (the Own run
// reports cairo/own) and only recorded; the neighbour query and the scatter
// of the anchor field. On two 3840x2160 monitors.
//   build/native/bench/zuvo_bench --benchmark_filter='Silk|Neighbour|AnchorField'
#include <benchmark/benchmark.h>

#include <string>

#include "bench_scene.h"
#include "geometry/placement.h"
#include "render/frame.h"
#include "scene/anchor_field.h"

namespace {

std::vector<port::MonitorSpec> TwoUhd(UINT dpi)
{
    return {{{0, 0, 3840, 2160}, dpi}, {{3840, 0, 7680, 2160}, dpi}};
}
const std::vector<port::MonitorSpec> kTwoUhd = TwoUhd(96);

// Exactly 40 neighbours around the focus, from the field's own anchors,
// spread as far as the neighbour query reaches at this scale.
void UseFortyNeighbours(SpiderApp& app)
{
    app.neighbours.clear();
    for (int32_t i = 0; i < 40; ++i) {
        app.anchors[static_cast<size_t>(i)].x = app.focusX + app.scale * static_cast<float>(i * 7 % 360 - 180);
        app.anchors[static_cast<size_t>(i)].y = app.focusY + app.scale * static_cast<float>(i * 13 % 300 - 150);
        app.neighbours.push_back(i);
    }
}

// The hub grabbed and held away from where its neighbours were chosen, just
// short of the distance at which they would be chosen again: every strand
// stretched or slackened, sagging, brightened and widened, the rings shown.
void HoldHubAway(SpiderApp& app)
{
    app.dragging = true;
    app.dragTension = 1.0f;
    app.hubX += 30.0f * app.scale;
    app.hubY -= 20.0f * app.scale;
    app.focusX = app.hubX;
    app.focusY = app.hubY;
    PlaceWindow(app, app.hubX, app.hubY, false);
}

double SilkFrames(benchmark::State& state, Renderer renderer, UINT dpi, bool dragged)
{
    BenchScene scene(TwoUhd(dpi), renderer, Silk);
    UseFortyNeighbours(scene.app);
    if (dragged) {
        HoldHubAway(scene.app);
    }
    return TimedLoop(state, [&] {
        RenderFrame(scene.app);
        scene.app.animTime += 0.05f;
    });
}

bool RegisterSilkFrames()
{
    for (const bool dragged : {false, true}) {
        for (const UINT dpi : {96u, 192u}) {
            const std::string name =
                std::string("BM_SilkFrame/") + (dragged ? "Drag" : "Rest") + "/" + std::to_string(dpi) + "dpi";
            const PainterBody body = [dpi, dragged](benchmark::State& state, Renderer renderer) {
                return SilkFrames(state, renderer, dpi, dragged);
            };
            RegisterPainterPair(name, body);
            RegisterRecorder(name, body);
        }
    }
    return true;
}
[[maybe_unused]] const bool kRegistered = RegisterSilkFrames();

// A full recomputation each time: the focus jumps beyond the refresh distance.
void BM_UpdateNeighbours(benchmark::State& state)
{
    BenchScene scene(kTwoUhd, Renderer::Recorder, Silk);
    float step = 50.0f;
    for (auto _ : state) {
        scene.app.focusX += step;
        step = -step;
        UpdateNeighbours(scene.app);
        benchmark::DoNotOptimize(scene.app.neighbours.data());
    }
    state.counters["anchors"] = static_cast<double>(scene.app.anchors.size());
}
BENCHMARK(BM_UpdateNeighbours);

void BM_RebuildAnchorField(benchmark::State& state)
{
    BenchScene scene(kTwoUhd, Renderer::Recorder, Silk);
    for (auto _ : state) {
        scene.app.anchors.clear();
        RebuildAnchorField(scene.app);
        benchmark::DoNotOptimize(scene.app.anchors.data());
    }
    state.counters["anchors"] = static_cast<double>(scene.app.anchors.size());
}
BENCHMARK(BM_RebuildAnchorField);

}  // namespace
