/*
 * Hit-tests the hub and moves it with the mouse, keeping the drag state in the shared SpiderApp
 * record. StartDrag takes the capture and stores the grab offset, MoveDrag relies on that offset,
 * and ReleaseDrag or a lost capture ends the drag. A press can reach StartDrag only after
 * UpdateMouseTransparency has lifted the click-through style.
 */
#include "app/pointer.h"

#include "geometry/placement.h"
#include "render/hub_marker.h"
#include "scene/tick.h"

bool HitsHub(const SpiderApp& app, int x, int y)
{
    if (!HubGrabbable(app)) {
        return false;
    }
    const float dx = static_cast<float>(x) - app.hubX;
    const float dy = static_cast<float>(y) - app.hubY;
    const float radius = kGrabRadius * app.scale;
    return dx * dx + dy * dy <= radius * radius;
}

void EndDrag(SpiderApp& app)
{
    app.dragging = false;
    app.hasTarget = false;
    app.velocityX = 0.0f;
    app.velocityY = 0.0f;
}

void StartDrag(SpiderApp& app)
{
    POINT pointer;
    if (!GetCursorPos(&pointer) || !HitsHub(app, pointer.x, pointer.y)) {
        return;
    }
    app.dragging = true;
    app.hasTarget = false;
    app.velocityX = 0.0f;
    app.velocityY = 0.0f;
    // Pointer at 110 with the hub at 100 stores 10; moving the pointer to 150 then puts the hub at
    // 140, so it doesn't jump to the pointer.
    app.dragOffsetX = static_cast<float>(pointer.x) - app.hubX;
    app.dragOffsetY = static_cast<float>(pointer.y) - app.hubY;
    SetCapture(app.hwnd);
}

// The hub keeps the offset at which it was grabbed and is drawn at once,
// at the rate of the pointer rather than the tick.
void MoveDrag(SpiderApp& app)
{
    POINT pointer;
    if (!GetCursorPos(&pointer)) {
        return;
    }
    app.hubX = static_cast<float>(pointer.x) - app.dragOffsetX;
    app.hubY = static_cast<float>(pointer.y) - app.dragOffsetY;
    ConfineHub(app);
    // Copied after ConfineHub, so the focus follows the confined position.
    app.focusX = app.hubX;
    app.focusY = app.hubY;
    PlaceWindow(app, app.hubX, app.hubY, false);
    DrawAndPresent(app);
}

void ReleaseDrag(SpiderApp& app)
{
    // Clears dragging first: ReleaseCapture sends WM_CAPTURECHANGED, whose handler would otherwise
    // end the drag again.
    EndDrag(app);
    if (GetCapture() == app.hwnd) {
        ReleaseCapture();
    }
}

void UpdateMouseTransparency(SpiderApp& app)
{
    const bool overHub =
        app.cursorSeen && HitsHub(app, static_cast<int>(app.cursorX), static_cast<int>(app.cursorY));
    // A drag keeps the window opaque even when the pointer outruns the hub.
    const bool transparent = !(app.dragging || overHub);
    if (transparent == app.mouseTransparent || !app.hwnd) {
        return;
    }
    const LONG_PTR exStyle = GetWindowLongPtrW(app.hwnd, GWL_EXSTYLE);
    const LONG_PTR flag = static_cast<LONG_PTR>(WS_EX_TRANSPARENT);
    SetWindowLongPtrW(app.hwnd, GWL_EXSTYLE, transparent ? (exStyle | flag) : (exStyle & ~flag));
    app.mouseTransparent = transparent;
}
