// Frame and tick costs on the simulated desktop, drawn by our own rasteriser
// as the program draws; the empty frame and the whole tick also by Cairo.
//   build/native/bench/zuvo_bench --benchmark_filter='RenderFrame|OnTick'
#include <benchmark/benchmark.h>

#include <string>

#include "bench_scene.h"
#include "render/frame.h"
#include "scene/tick.h"

namespace {

// An empty silk frame (no neighbours yet): clear, transform and hub marker.
double EmptyFrames(benchmark::State& state, Renderer renderer, UINT dpi)
{
    BenchScene scene(dpi, renderer, Silk);
    return TimedLoop(state, [&] {
        RenderFrame(scene.app);
        scene.app.animTime += 0.05f;
    });
}

// The whole tick with its frame drawn (no window, so nothing presented).
double TicksWithFrame(benchmark::State& state, Renderer renderer)
{
    BenchScene scene(96, renderer, Silk);
    return TimedLoop(state, [&] {
        port::SetClock(port::Now() + 50);
        OnTick(scene.app);
    });
}

bool RegisterFrames()
{
    for (const UINT dpi : {96u, 192u}) {
        const std::string name = "BM_RenderFrame/" + std::to_string(dpi) + "dpi";
        const PainterBody body = [dpi](benchmark::State& state, Renderer renderer) {
            return EmptyFrames(state, renderer, dpi);
        };
        RegisterPainterPair(name, body);
        RegisterRecorder(name, body);
    }
    RegisterPainterPair("BM_OnTickWithFrame", TicksWithFrame);
    return true;
}
[[maybe_unused]] const bool kRegistered = RegisterFrames();

// The tick's own work: clock, pointer, hub, placement, ramps, DPI check and
// the neighbour query; no surface can be built, so no frame is drawn.
void BM_OnTick(benchmark::State& state)
{
    BenchScene scene(96, Renderer::Own, static_cast<Effect>(state.range(0)));
    ReleaseSurface(scene.app);
    port::Fail("CreateDIBSection");
    for (auto _ : state) {
        port::SetClock(port::Now() + 50);
        OnTick(scene.app);
    }
}
BENCHMARK(BM_OnTick)->Arg(Silk)->Arg(Cube);

HWND CreateLayeredWindow()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = port::Instance();
    windowClass.lpszClassName = L"ZuvoBenchWindow";
    RegisterClassExW(&windowClass);  // already there on a later run
    return CreateWindowExW(WS_EX_LAYERED, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 560, 427, nullptr, nullptr,
                           port::Instance(), nullptr);
}

// A cursor effect faded out under a pointer that keeps moving, over a window
// that takes the presents. Arg 1: the window already shows the empty frame,
// so the tick skips drawing and presenting; arg 0: the record is made to
// forget that before every tick, so each one draws and presents the clear.
class MovingPointer {
public:
    // 40 px a tick, back and forth across the middle of the monitor.
    void TickOn(SpiderApp& app)
    {
        step_ = (x_ + step_ > 3400 || x_ + step_ < 400) ? -step_ : step_;
        x_ += step_;
        port::SetPointer(x_, 1080);
        port::SetClock(port::Now() + 50);
        OnTick(app);
    }

private:
    int x_ = 1920;
    int step_ = 40;
};

void BM_OnTickFadedOut(benchmark::State& state)
{
    const bool windowShowsEmpty = state.range(0) != 0;
    BenchScene scene(96, Renderer::Own, Cube);
    scene.app.hwnd = CreateLayeredWindow();
    MovingPointer pointer;
    for (int n = 0; n < 4; ++n) {  // until the effect has faded out and the empty frame is shown
        pointer.TickOn(scene.app);
    }
    for (auto _ : state) {
        if (!windowShowsEmpty) {
            scene.app.windowShowsEmpty = false;
        }
        pointer.TickOn(scene.app);
    }
    if (!scene.app.windowShowsEmpty) {
        state.SkipWithError("the window does not show the empty frame: the effect did not fade out");
    }
    DestroyWindow(scene.app.hwnd);
}
BENCHMARK(BM_OnTickFadedOut)->Arg(1)->Arg(0);

}  // namespace
