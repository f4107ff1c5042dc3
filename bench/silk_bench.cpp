// The silk effect's costs: a full frame of strands, the neighbour query and
// the scatter of the anchor field.
//   build/native/bench/zuvo_bench --benchmark_filter='Silk|Neighbour|AnchorField'
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ostream>
#include <streambuf>

#include "geometry/layout.h"
#include "port/desktop.h"
#include "render/frame.h"
#include "render/surface.h"
#include "scene/anchor_field.h"

namespace {

class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Two 3840x2160 monitors at 96 DPI: the full 2000 anchors.
class SilkScene {
public:
    explicit SilkScene(bool recorder)
    {
        port::Reset();
        port::SetMonitors({{{0, 0, 3840, 2160}, 96}, {{3840, 0, 7680, 2160}, 96}});
        if (recorder) {
            port::SetDrawPixels(false);
            port::SetTrace(&trace_);
        }
        std::srand(3);
        void* factory = nullptr;
        D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory);
        app.factory = static_cast<ID2D1Factory*>(factory);
        RebuildLayout(app);
        CreateSurface(app);
        app.focusX = app.hubX;
        app.focusY = app.hubY;
    }
    ~SilkScene()
    {
        ReleaseSurface(app);
        app.factory->Release();
        port::SetTrace(nullptr);
        port::Reset();
    }
    SilkScene(const SilkScene&) = delete;
    SilkScene& operator=(const SilkScene&) = delete;

    // Exactly 40 neighbours around the focus, from the field's own anchors.
    void FortyNeighbours()
    {
        app.neighbours.clear();
        for (int32_t i = 0; i < 40; ++i) {
            app.anchors[static_cast<size_t>(i)].x = app.focusX + static_cast<float>(i * 7 % 360) - 180.0f;
            app.anchors[static_cast<size_t>(i)].y = app.focusY + static_cast<float>(i * 13 % 300) - 150.0f;
            app.neighbours.push_back(i);
        }
    }

    SpiderApp app;

private:
    NullBuffer sink_;
    std::ostream trace_{&sink_};
};

void BM_SilkFrame(benchmark::State& state, bool recorder)
{
    SilkScene scene(recorder);
    scene.FortyNeighbours();
    for (auto _ : state) {
        RenderFrame(scene.app);
        scene.app.animTime += 0.05f;
    }
}
BENCHMARK_CAPTURE(BM_SilkFrame, Cairo, false);
BENCHMARK_CAPTURE(BM_SilkFrame, Recorder, true);

// A full recomputation each time: the focus jumps beyond the refresh distance.
void BM_UpdateNeighbours(benchmark::State& state)
{
    SilkScene scene(true);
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
    SilkScene scene(true);
    for (auto _ : state) {
        scene.app.anchors.clear();
        RebuildAnchorField(scene.app);
        benchmark::DoNotOptimize(scene.app.anchors.data());
    }
    state.counters["anchors"] = static_cast<double>(scene.app.anchors.size());
}
BENCHMARK(BM_RebuildAnchorField);

}  // namespace
