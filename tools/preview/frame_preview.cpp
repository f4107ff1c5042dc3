/*
 * Draws a single frame from a hand-filled SpiderApp record and hands back its pixels. FramePreview
 * reserves the outputs, resets the port, fills the record and calls DrawFrame, then writes the
 * PNG, closes the trace and commits. DrawFrame creates the factory and surface, renders with the
 * trace hooks in place and copies the pixels out before its guard releases both.
 */
#include "frame_preview.h"

#include <cstdio>
#include <cstring>

#include "outputs.h"
#include "png_writer.h"
#include "render/frame.h"
#include "render/surface.h"

namespace preview {
namespace {

// The record's factory and surface, released on every way out.
struct FrameResources {
    SpiderApp& app;
    ~FrameResources()
    {
        ReleaseSurface(app);
        if (app.factory) {
            app.factory->Release();
            app.factory = nullptr;
        }
    }
};

void SetFields(SpiderApp& app, const FrameOptions& options)
{
    app.effect = options.effect;
    app.animTime = options.time;
    app.focusX = options.focusX;
    app.focusY = options.focusY;
    app.windowLeft = options.originX;
    app.windowTop = options.originY;
    app.scale = options.scale;
    app.lockProgress = options.lock;
    app.effectFade = options.fade;
    app.dragTension = options.drag;
    app.cursorSeen = true;
    app.surfaceWidth = options.width;
    app.surfaceHeight = options.height;
}

void CreateResources(SpiderApp& app)
{
    void* factory = nullptr;
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory))) {
        throw RunError("cannot create the Direct2D factory");
    }
    app.factory = static_cast<ID2D1Factory*>(factory);
    CreateSurface(app);
    // CreateSurface's outcome is read from the record: both the render target and the pixel memory
    // have to be there, since one is drawn on and the other copied from.
    if (!app.renderTarget || !app.dibBits) {
        throw RunError("cannot create a " + std::to_string(app.surfaceWidth) + "x" +
                       std::to_string(app.surfaceHeight) + " surface");
    }
}

// The trace gets the frame's header before its BeginDraw line.
class TraceHooks {
public:
    TraceHooks(std::ostream* trace, const SpiderApp& app)
    {
        port::SetTrace(trace);
        if (trace) {
            // The hook keeps a reference to the record, so the record has to outlive it; the
            // destructor takes the hook out again.
            port::SetBeginDrawHook([trace, &app] {
                char header[96];
                std::snprintf(header, sizeof header, "frame 1 tick 0 animTime %.9g\n",
                              static_cast<double>(app.animTime));
                *trace << header;
            });
        }
    }
    TraceHooks(const TraceHooks&) = delete;
    TraceHooks& operator=(const TraceHooks&) = delete;
    ~TraceHooks()
    {
        port::SetBeginDrawHook(nullptr);
        port::SetTrace(nullptr);
    }
};

std::vector<uint32_t> SurfacePixels(const SpiderApp& app)
{
    // The sides are widened before multiplying. A 560x427 surface gives 239,120 pixels, copied as
    // 956,480 bytes in one block, which relies on rows without padding.
    std::vector<uint32_t> pixels(static_cast<size_t>(app.surfaceWidth) * static_cast<size_t>(app.surfaceHeight));
    std::memcpy(pixels.data(), app.dibBits, pixels.size() * sizeof(uint32_t));
    return pixels;
}

}  // namespace

std::vector<uint32_t> DrawFrame(SpiderApp& app, std::ostream* trace)
{
    // Set up before anything is created, so that a throw halfway through CreateResources still
    // releases what exists.
    FrameResources resources{app};
    CreateResources(app);
    {
        TraceHooks hooks(trace, app);
        RenderFrame(app);
    }
    return SurfacePixels(app);
}

void FramePreview(const FrameOptions& options)
{
    Outputs outputs;
    TraceFile trace(outputs, options.trace);
    const std::string pngPath = options.png.empty() ? "" : outputs.Reserve(options.png);

    port::Reset();
    port::SetPainter(options.painter);
    SpiderApp app;
    SetFields(app, options);
    const std::vector<uint32_t> pixels = DrawFrame(app, trace.Stream());

    if (!pngPath.empty()) {
        WritePng(pngPath, options.width, options.height, pixels.data());
    }
    // The trace has to be complete before Commit gives the outputs their final names.
    trace.Close();
    outputs.Commit();
}

}  // namespace preview
