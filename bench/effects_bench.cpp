// Every cursor effect's frame, fully visible, at 96, 144 and 192 DPI: drawn
// by Cairo and by our own rasteriser side by side (the Own run reports
// cairo/own), and only recorded.
//   build/native/bench/zuvo_bench --benchmark_filter=Effect
#include <benchmark/benchmark.h>

#include <string>

#include "bench_scene.h"
#include "render/frame.h"

namespace {

const char* const kCursorEffectNames[] = {"Cube",      "Nebula",    "Gears",   "TacticalLock", "Fireflies",
                                          "HexShield", "Gyroscope", "Bubbles", "Planet"};
static_assert(sizeof kCursorEffectNames / sizeof kCursorEffectNames[0] == kEffectCount - 1, "every cursor effect");

double EffectFrames(benchmark::State& state, Renderer renderer, Effect effect, UINT dpi)
{
    BenchScene scene(dpi, renderer, effect);
    return TimedLoop(state, [&] {
        RenderFrame(scene.app);
        scene.app.animTime += 0.05f;
    });
}

bool RegisterEffectFrames()
{
    for (int effect = Cube; effect <= Planet; ++effect) {
        for (const UINT dpi : {96u, 144u, 192u}) {
            const std::string name =
                std::string("BM_EffectFrame/") + kCursorEffectNames[effect - Cube] + "/" + std::to_string(dpi) + "dpi";
            const PainterBody body = [effect, dpi](benchmark::State& state, Renderer renderer) {
                return EffectFrames(state, renderer, static_cast<Effect>(effect), dpi);
            };
            RegisterPainterPair(name, body);
            RegisterRecorder(name, body);
        }
    }
    return true;
}
[[maybe_unused]] const bool kRegistered = RegisterEffectFrames();

}  // namespace
