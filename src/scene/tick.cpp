#include "scene/tick.h"

#include <cmath>
#include <cstdlib>

#include "app/pointer.h"
#include "geometry/layout.h"
#include "geometry/placement.h"
#include "render/frame.h"
#include "render/surface.h"
#include "scene/anchor_field.h"
#include "scene/wander.h"

namespace {

constexpr float kMaxStep = 0.05f;
constexpr float kFocusFollow = 0.3f;
constexpr float kSpeedFollow = 0.35f;
constexpr float kLockRestSpeed = 28.0f;
constexpr float kLockRise = 0.6f;
constexpr float kLockFall = 0.3f;
constexpr float kFadeRestSpeed = 24.0f;
constexpr float kFadeRise = 0.18f;
constexpr float kFadeFall = 0.12f;
constexpr float kTensionRateDragging = 10.0f;
constexpr float kTensionRateReleased = 6.0f;
constexpr float kTensionSnap = 0.001f;
constexpr int32_t kDefaultDpi = 96;

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A step longer than the timer period, or one that did not advance, counts
// as one period.
float AdvanceClock(SpiderApp& app)
{
    const uint64_t now = GetTickCount64();
    const float elapsed = static_cast<float>(now - app.lastTickMs) / 1000.0f;
    app.lastTickMs = now;
    const float dt = (elapsed > 0.0f && elapsed <= kMaxStep) ? elapsed : kMaxStep;
    app.animTime += dt;
    return dt;
}

bool ReadPointer(SpiderApp& app)
{
    POINT pointer;
    if (!GetCursorPos(&pointer)) {
        return false;
    }
    app.cursorX = static_cast<float>(pointer.x);
    app.cursorY = static_cast<float>(pointer.y);
    if (!app.cursorSeen) {
        app.cursorSeen = true;
        app.focusX = app.cursorX;
        app.focusY = app.cursorY;
    }
    return true;
}

// The window follows the raw pointer while the effect is drawn at a focus
// point that trails it; in the silk effect both follow the hub.
void MoveFocus(SpiderApp& app, bool pointerRead, float dt)
{
    if (app.effect != Silk) {
        if (pointerRead) {
            PlaceWindow(app, app.cursorX, app.cursorY, false);
        }
        if (app.cursorSeen) {
            app.focusX += (app.cursorX - app.focusX) * kFocusFollow;
            app.focusY += (app.cursorY - app.focusY) * kFocusFollow;
        }
        return;
    }
    SteerHub(app, dt);
    app.focusX = app.hubX;
    app.focusY = app.hubY;
    PlaceWindow(app, app.hubX, app.hubY, false);
}

void SamplePointerSpeed(SpiderApp& app, float dt)
{
    if (!app.cursorSeen) {
        return;
    }
    if (app.haveLastCursor) {
        const float dx = app.cursorX - app.lastCursorX;
        const float dy = app.cursorY - app.lastCursorY;
        const float distance = std::sqrt(dx * dx + dy * dy);
        app.cursorSpeed += (distance / dt - app.cursorSpeed) * kSpeedFollow;
    }
    app.haveLastCursor = true;
    app.lastCursorX = app.cursorX;
    app.lastCursorY = app.cursorY;
}

void RampLock(SpiderApp& app, float dt)
{
    if (app.cursorSpeed < kLockRestSpeed) {
        app.lockProgress += dt / kLockRise;
    } else {
        app.lockProgress -= dt / kLockFall;
    }
    app.lockProgress = Clamp01(app.lockProgress);
}

// Never the silk effect and never the current one; the effect after the
// current one takes the place of a repeat.
void SwitchAtRandom(SpiderApp& app)
{
    int next = std::rand() % 9 + 1;
    if (next == app.effect) {
        next = next % 9 + 1;
    }
    SetEffect(app, static_cast<Effect>(next));
}

void RampFadeAndSwitch(SpiderApp& app, float dt)
{
    if (app.cursorSpeed < kFadeRestSpeed) {
        app.effectFade += dt / kFadeRise;
        if (app.effectFade > 1.0f) {
            app.effectFade = 1.0f;
        }
        if (!app.randomSwitch) {
            app.switchLatched = true;
        } else if (!app.switchLatched) {
            SwitchAtRandom(app);
            app.switchLatched = true;
        }
        return;
    }
    app.effectFade -= dt / kFadeFall;
    if (app.effectFade < 0.0f) {
        app.effectFade = 0.0f;
    }
    app.switchLatched = false;
}

void EaseDragTension(SpiderApp& app, float dt)
{
    const float target = app.dragging ? 1.0f : 0.0f;
    const float rate = app.dragging ? kTensionRateDragging : kTensionRateReleased;
    app.dragTension += (target - app.dragTension) * (1.0f - std::exp(-rate * dt));
    if (app.dragTension < kTensionSnap) {
        app.dragTension = 0.0f;
    }
}

// The monitor under the focus point may have another DPI; the surface is
// rebuilt only when its clamped size really changes.
void RecheckDpi(SpiderApp& app)
{
    int32_t dpi = kDefaultDpi;
    if (g_getDpiForMonitor) {
        dpi = DpiAt(app.focusX, app.focusY);
        if (dpi <= 0) {
            dpi = kDefaultDpi;
        }
    }
    if (dpi == app.dpi) {
        return;
    }
    app.dpi = dpi;
    app.scale = ScaleForDpi(dpi);
    const SurfaceSize size = SurfaceSizeFor(app, app.scale);
    if (size.width == app.surfaceWidth && size.height == app.surfaceHeight) {
        return;
    }
    app.surfaceWidth = size.width;
    app.surfaceHeight = size.height;
    ReleaseSurface(app);
    CreateSurface(app);
    if (app.hwnd) {
        SetWindowPos(app.hwnd, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PlaceWindow(app, app.focusX, app.focusY, true);
    }
}

}  // namespace

void OnTick(SpiderApp& app)
{
    const float dt = AdvanceClock(app);
    const bool pointerRead = ReadPointer(app);
    MoveFocus(app, pointerRead, dt);
    UpdateMouseTransparency(app);
    SamplePointerSpeed(app, dt);
    RampLock(app, dt);
    RampFadeAndSwitch(app, dt);
    EaseDragTension(app, dt);
    RecheckDpi(app);
    DrawAndPresent(app);
}

// A surface that could not be built is tried again every frame, so a passing
// shortage of GDI or video memory never freezes the overlay for good. An
// empty frame over an empty window would change nothing on screen, so it is
// neither drawn nor presented; the window moves with the next frame that
// shows something.
void DrawAndPresent(SpiderApp& app)
{
    if (!app.renderTarget) {
        CreateSurface(app);
    }
    UpdateNeighbours(app);
    if (app.windowShowsEmpty && FrameIsEmpty(app)) {
        return;
    }
    RenderFrame(app);
    PresentDrawn(app);
}

void SetEffect(SpiderApp& app, Effect effect)
{
    if (effect == app.effect) {
        return;
    }
    app.effect = effect;
    app.lockProgress = 0.0f;
    if (effect == Silk) {
        ConfineHub(app);
        app.hasTarget = false;
        app.velocityX = 0.0f;
        app.velocityY = 0.0f;
    }
}
