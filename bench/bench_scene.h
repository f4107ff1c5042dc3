// A laid-out record with its surface on a fresh simulated desktop, drawn by
// our own rasteriser, by Cairo, or only recorded, for the benchmarks.
#pragma once

#include <cstdlib>
#include <ostream>
#include <streambuf>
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
