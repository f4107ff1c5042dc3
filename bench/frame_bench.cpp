// Frame and tick costs on the simulated desktop.
//   build/native/bench/zuvo_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "geometry/layout.h"
#include "port/desktop.h"
#include "render/frame.h"
#include "render/surface.h"
#include "scene/tick.h"

namespace {

// Swallows the trace so only the recording itself is measured.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

enum class Renderer { Cairo, Recorder };

// A record laid out on one monitor of the given DPI, with its surface.
class Scene {
public:
    Scene(UINT dpi, Renderer renderer, Effect effect)
    {
        port::Reset();
        port::SetMonitors({{{0, 0, 3840, 2160}, dpi}});
        HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        g_getDpiForMonitor = reinterpret_cast<GetDpiForMonitorFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
        if (renderer == Renderer::Recorder) {
            port::SetDrawPixels(false);
            port::SetTrace(&trace_);
        }
        void* factory = nullptr;
        D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory);
        app.factory = static_cast<ID2D1Factory*>(factory);
        app.effect = effect;
        app.effectFade = 1.0f;
        RebuildLayout(app);
        CreateSurface(app);
    }
    ~Scene()
    {
        ReleaseSurface(app);
        app.factory->Release();
        port::SetTrace(nullptr);
        g_getDpiForMonitor = nullptr;
        port::Reset();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SpiderApp app;

private:
    NullBuffer sink_;
    std::ostream trace_{&sink_};
};

void BM_RenderFrame(benchmark::State& state, Renderer renderer)
{
    Scene scene(static_cast<UINT>(state.range(0)), renderer, Silk);
    for (auto _ : state) {
        RenderFrame(scene.app);
        scene.app.animTime += 0.05f;
    }
}
BENCHMARK_CAPTURE(BM_RenderFrame, Cairo, Renderer::Cairo)->Arg(96)->Arg(192);
BENCHMARK_CAPTURE(BM_RenderFrame, Recorder, Renderer::Recorder)->Arg(96)->Arg(192);

// The tick's own work: clock, pointer, placement, ramps, DPI check; with
// the surface released the frame returns at once.
void BM_OnTick(benchmark::State& state)
{
    Scene scene(96, Renderer::Cairo, static_cast<Effect>(state.range(0)));
    ReleaseSurface(scene.app);
    for (auto _ : state) {
        port::SetClock(port::Now() + 50);
        OnTick(scene.app);
    }
}
BENCHMARK(BM_OnTick)->Arg(Silk)->Arg(Cube);

// The tick with its frame drawn by Cairo (no window, so nothing presented).
void BM_OnTickWithFrame(benchmark::State& state)
{
    Scene scene(96, Renderer::Cairo, Silk);
    for (auto _ : state) {
        port::SetClock(port::Now() + 50);
        OnTick(scene.app);
    }
}
BENCHMARK(BM_OnTickWithFrame);

}  // namespace
