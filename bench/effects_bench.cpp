// Every cursor effect's frame, fully visible, at 96 and 192 DPI, drawn by
// Cairo and only recorded.
//   build/native/bench/zuvo_bench --benchmark_filter=Effect
#include <benchmark/benchmark.h>

#include "bench_scene.h"
#include "render/frame.h"

namespace {

void BM_EffectFrame(benchmark::State& state, Renderer renderer)
{
    const auto effect = static_cast<Effect>(state.range(0));
    BenchScene scene(static_cast<UINT>(state.range(1)), renderer, effect);
    for (auto _ : state) {
        RenderFrame(scene.app);
        scene.app.animTime += 0.05f;
    }
}

void EffectsAtTwoDpis(benchmark::internal::Benchmark* benchmark)
{
    for (int effect = Cube; effect <= Planet; ++effect) {
        for (const int dpi : {96, 192}) {
            benchmark->Args({effect, dpi});
        }
    }
}
BENCHMARK_CAPTURE(BM_EffectFrame, Own, Renderer::Own)->Apply(EffectsAtTwoDpis);
BENCHMARK_CAPTURE(BM_EffectFrame, Cairo, Renderer::Cairo)->Apply(EffectsAtTwoDpis);
BENCHMARK_CAPTURE(BM_EffectFrame, Recorder, Renderer::Recorder)->Apply(EffectsAtTwoDpis);

}  // namespace
