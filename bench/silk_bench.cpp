// The silk effect's costs: a full frame of strands, the neighbour query and
// the scatter of the anchor field, on two 3840x2160 monitors (2000 anchors).
//   build/native/bench/zuvo_bench --benchmark_filter='Silk|Neighbour|AnchorField'
#include <benchmark/benchmark.h>

#include "bench_scene.h"
#include "render/frame.h"
#include "scene/anchor_field.h"

namespace {

const std::vector<port::MonitorSpec> kTwoUhd = {{{0, 0, 3840, 2160}, 96}, {{3840, 0, 7680, 2160}, 96}};

// Exactly 40 neighbours around the focus, from the field's own anchors.
void UseFortyNeighbours(SpiderApp& app)
{
    app.neighbours.clear();
    for (int32_t i = 0; i < 40; ++i) {
        app.anchors[static_cast<size_t>(i)].x = app.focusX + static_cast<float>(i * 7 % 360) - 180.0f;
        app.anchors[static_cast<size_t>(i)].y = app.focusY + static_cast<float>(i * 13 % 300) - 150.0f;
        app.neighbours.push_back(i);
    }
}

void BM_SilkFrame(benchmark::State& state, Renderer renderer)
{
    BenchScene scene(kTwoUhd, renderer, Silk);
    UseFortyNeighbours(scene.app);
    for (auto _ : state) {
        RenderFrame(scene.app);
        scene.app.animTime += 0.05f;
    }
}
BENCHMARK_CAPTURE(BM_SilkFrame, Own, Renderer::Own);
BENCHMARK_CAPTURE(BM_SilkFrame, Cairo, Renderer::Cairo);
BENCHMARK_CAPTURE(BM_SilkFrame, Recorder, Renderer::Recorder);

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
