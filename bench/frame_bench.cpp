// Frame and tick costs on the simulated desktop.
//   build/native/bench/zuvo_bench --benchmark_filter='RenderFrame|OnTick'
#include <benchmark/benchmark.h>

#include "bench_scene.h"
#include "render/frame.h"
#include "scene/tick.h"

namespace {

// An empty silk frame (no neighbours yet): clear, transform and hub marker.
void BM_RenderFrame(benchmark::State& state, Renderer renderer)
{
    BenchScene scene(static_cast<UINT>(state.range(0)), renderer, Silk);
    for (auto _ : state) {
        RenderFrame(scene.app);
        scene.app.animTime += 0.05f;
    }
}
BENCHMARK_CAPTURE(BM_RenderFrame, Cairo, Renderer::Cairo)->Arg(96)->Arg(192);
BENCHMARK_CAPTURE(BM_RenderFrame, Recorder, Renderer::Recorder)->Arg(96)->Arg(192);

// The tick's own work: clock, pointer, hub, placement, ramps, DPI check and
// the neighbour query; with the surface released the frame returns at once.
void BM_OnTick(benchmark::State& state)
{
    BenchScene scene(96, Renderer::Cairo, static_cast<Effect>(state.range(0)));
    ReleaseSurface(scene.app);
    for (auto _ : state) {
        port::SetClock(port::Now() + 50);
        OnTick(scene.app);
    }
}
BENCHMARK(BM_OnTick)->Arg(Silk)->Arg(Cube);

// The whole tick with its frame drawn by Cairo (no window, so nothing presented).
void BM_OnTickWithFrame(benchmark::State& state)
{
    BenchScene scene(96, Renderer::Cairo, Silk);
    for (auto _ : state) {
        port::SetClock(port::Now() + 50);
        OnTick(scene.app);
    }
}
BENCHMARK(BM_OnTickWithFrame);

}  // namespace
