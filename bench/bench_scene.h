// A laid-out record with its surface on a fresh simulated desktop, drawn by
// our own rasteriser, by Cairo, or only recorded, for the benchmarks; and the
// registration that puts each Own run beside its Cairo run.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "geometry/layout.h"
#include "port/desktop.h"
#include "render/surface.h"

enum class Renderer { Own, Cairo, Recorder };

class BenchScene {
public:
    BenchScene(const std::vector<port::MonitorSpec>& monitors, Renderer renderer, Effect effect)
    {
        port::Reset();
        port::SetMonitors(monitors);
        HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        g_getDpiForMonitor = reinterpret_cast<GetDpiForMonitorFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
        port::SetPainter(renderer == Renderer::Cairo ? port::PainterKind::Cairo : port::PainterKind::Own);
        if (renderer == Renderer::Recorder) {
            port::SetDrawPixels(false);
            port::SetTrace(&trace_);
        }
        std::srand(3);
        void* factory = nullptr;
        D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory);
        app.factory = static_cast<ID2D1Factory*>(factory);
        app.effect = effect;
        app.effectFade = 1.0f;
        app.lockProgress = 0.5f;
        app.cursorSeen = true;
        RebuildLayout(app);
        CreateSurface(app);
        app.focusX = app.hubX;
        app.focusY = app.hubY;
    }
    BenchScene(UINT dpi, Renderer renderer, Effect effect)
        : BenchScene({{{0, 0, 3840, 2160}, dpi}}, renderer, effect)
    {
    }
    ~BenchScene()
    {
        ReleaseSurface(app);
        app.factory->Release();
        port::SetTrace(nullptr);
        g_getDpiForMonitor = nullptr;
        port::Reset();
    }
    BenchScene(const BenchScene&) = delete;
    BenchScene& operator=(const BenchScene&) = delete;

    SpiderApp app;

private:
    // Swallows the trace so only the recording itself is measured.
    class NullBuffer : public std::streambuf {
    protected:
        int_type overflow(int_type c) override { return c; }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    NullBuffer sink_;
    std::ostream trace_{&sink_};
};

// This thread's CPU time in ns, as the library's CPU column counts it, so
// that other work on the machine skews a ratio less than wall time would.
inline double ThreadCpuNs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Runs `step` once an iteration and returns the CPU time of one, in ns: the
// scene's set-up and release stay outside, as they do for the library's own
// timing.
template <typename Step>
double TimedLoop(benchmark::State& state, Step step)
{
    const double start = ThreadCpuNs();
    for (auto _ : state) {
        step();
    }
    const double spent = ThreadCpuNs() - start;
    return state.iterations() > 0 ? spent / static_cast<double>(state.iterations()) : 0.0;
}

// A benchmark body for one renderer, returning TimedLoop's figure.
using PainterBody = std::function<double(benchmark::State&, Renderer)>;

// Registers `name`/Cairo, then `name`/Own, so that the two sit together in
// a listing and the Own run, which comes second, can report "cairo/own":
// Cairo's time for the same work over ours (above 1: ours is faster). A
// filter that leaves the Cairo run out leaves the ratio out too.
inline void RegisterPainterPair(const std::string& name, const PainterBody& body)
{
    static std::map<std::string, double> cairoTimes;
    benchmark::RegisterBenchmark((name + "/Cairo").c_str(), [name, body](benchmark::State& state) {
        cairoTimes[name] = body(state, Renderer::Cairo);
    });
    benchmark::RegisterBenchmark((name + "/Own").c_str(), [name, body](benchmark::State& state) {
        const double own = body(state, Renderer::Own);
        const auto cairo = cairoTimes.find(name);
        if (cairo != cairoTimes.end() && own > 0.0) {
            state.counters["cairo/own"] = cairo->second / own;
        }
    });
}

// `name`/Recorder: the same work with the drawing calls only traced, what
// the frame costs before any pixel.
inline void RegisterRecorder(const std::string& name, const PainterBody& body)
{
    benchmark::RegisterBenchmark((name + "/Recorder").c_str(),
                                 [body](benchmark::State& state) { body(state, Renderer::Recorder); });
}
