// Cost of turning a 1920x1080 frame into the Shape rectangles, done for
// every frame the X11 backend shows without a compositor, and of redoing
// only the part a frame changed.
//   build/native/bench/zuvo_bench --benchmark_filter=AlphaShape
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "x11/alpha_shape.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Discs of the given radius on a 160-pixel grid, opaque inside and fading
// through a halo, as effect sprites leave the surface.
std::vector<uint32_t> Sprites(int radius)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x % 160 - 80;
            const int dy = y % 160 - 80;
            const int d2 = dx * dx + dy * dy;
            if (d2 <= radius * radius) {
                pixels[static_cast<size_t>(y) * kWidth + x] = 0xffffffffu;
            } else if (d2 <= (radius + 8) * (radius + 8)) {
                pixels[static_cast<size_t>(y) * kWidth + x] = 0x40404040u;
            }
        }
    }
    return pixels;
}

void Shape(benchmark::State& state, const std::vector<uint32_t>& pixels, uint8_t minAlpha)
{
    std::vector<port::x11::ShapeRect> rects;
    for (auto _ : state) {
        port::x11::AlphaShapeInto(rects, pixels.data(), kWidth, kHeight, minAlpha);
        benchmark::DoNotOptimize(rects.data());
    }
    state.counters["rects"] = static_cast<double>(rects.size());
}

void BM_AlphaShape(benchmark::State& state, uint8_t minAlpha)
{
    Shape(state, Sprites(static_cast<int>(state.range(0))), minAlpha);
}
BENCHMARK_CAPTURE(BM_AlphaShape, Input, port::x11::kInputAlpha)->Arg(4)->Arg(20)->Arg(60);
BENCHMARK_CAPTURE(BM_AlphaShape, Opaque, port::x11::kOpaqueAlpha)->Arg(4)->Arg(20)->Arg(60);

// Nothing drawn, as between effects.
void BM_AlphaShapeClear(benchmark::State& state)
{
    Shape(state, std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight, 0), port::x11::kInputAlpha);
}
BENCHMARK(BM_AlphaShapeClear);

// A square of the given side in the middle changed, as when the renderer
// reports what a frame drew around the pointer: the part's shown and clear
// rectangles.
void BM_AlphaShapeChange(benchmark::State& state)
{
    const std::vector<uint32_t> pixels = Sprites(20);
    const int side = static_cast<int>(state.range(0));
    const port::x11::ShapeRect area{(kWidth - side) / 2, (kHeight - side) / 2, side, side};
    port::x11::ShapeChange change;
    for (auto _ : state) {
        port::x11::AlphaShapeChangeInto(change, pixels.data(), kWidth, kHeight, area, port::x11::kInputAlpha);
        benchmark::DoNotOptimize(change.shown.data());
        benchmark::DoNotOptimize(change.clear.data());
    }
    state.counters["rects"] = static_cast<double>(change.shown.size() + change.clear.size());
}
BENCHMARK(BM_AlphaShapeChange)->Arg(64)->Arg(400)->Arg(1080);

}  // namespace
