/*
 * Checks when a press belongs to the hub and when it must reach the desktop below, at three
 * depths. Some tests call HitsHub or OnTick on a record of their own, others send messages
 * straight to an overlay window, and the drag tests run the whole program on the simulated
 * desktop. In the last kind the callback gives input in one period and looks for its effect in a
 * later one, since a tick must come between hover and press. The window finds its record through
 * its user data, so a test decides by setting it whether messages have a record to work on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/pointer.h"
#include "app/run_app.h"
#include "app/tray.h"
#include "geometry/layout.h"
#include "render/frame.h"
#include "render/surface.h"
#include "scene/tick.h"
#include "support/fixture.h"

namespace {

// dx and dy are whole pixels from the hub, which the test puts at (500, 400).
struct HitCase {
    const char* name;
    float scale;
    int dx, dy;
    Effect effect;
    bool paused;
    bool hits;
};

class HitsHubRows : public DesktopTest, public ::testing::WithParamInterface<HitCase> {};

// The rows pin the radius from both sides: 26 hits and 27 misses at scale 1, 39 hits and 40 misses
// at 1.5. The diagonal (18, 18) is about 25.5 px away and hits, which a sum of both offsets, 36,
// would not. The last two rows press right on the hub, so the effect or the pause alone must cause
// the miss.
TEST_P(HitsHubRows, GrabRadiusScalesAndOnlySilkRunning)
{
    const HitCase& c = GetParam();
    SpiderApp app;
    app.hubPlaced = true;
    app.hubX = 500.0f;
    app.hubY = 400.0f;
    app.scale = c.scale;
    app.effect = c.effect;
    app.paused = c.paused;
    EXPECT_EQ(HitsHub(app, 500 + c.dx, 400 + c.dy), c.hits);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HitsHubRows,
    ::testing::Values(HitCase{"At26", 1.0f, 26, 0, Silk, false, true},
                      HitCase{"At27", 1.0f, 0, -27, Silk, false, false},
                      HitCase{"DiagonalInside", 1.0f, 18, 18, Silk, false, true},
                      HitCase{"At39On144Dpi", 1.5f, -39, 0, Silk, false, true},
                      HitCase{"At40On144Dpi", 1.5f, 0, 40, Silk, false, false},
                      HitCase{"CursorEffect", 1.0f, 0, 0, Cube, false, false},
                      HitCase{"Paused", 1.0f, 0, 0, Silk, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopTest, HitsHub_HubNotPlaced_Misses)
{
    // hubPlaced is left at its initial value, unlike in the rows above, where it is set before the
    // hit is tested.
    SpiderApp app;
    app.scale = 1.0f;
    EXPECT_FALSE(HitsHub(app, 0, 0));
}

// A press is routed as the desktop routes it, by the overlay's presented
// pixels and its answer to the hit test, with the hub held still on a
// record of its own.
class GrabDiscTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        app.hwnd = CreateOverlayClassWindow();
        ASSERT_NE(app.hwnd, nullptr);
        // The window procedure gets at the record through this pointer; without it the hit test
        // answers HTTRANSPARENT and nothing could be grabbed.
        SetWindowLongPtrW(app.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&app));
        ShowWindow(app.hwnd, SW_SHOWNOACTIVATE);
        app.hubPlaced = true;
        app.hubX = app.focusX = 960.0f;
        app.hubY = app.focusY = 540.0f;
    }
    void TearDown() override
    {
        // The window goes first, while the record its user data points to still exists.
        DestroyWindow(app.hwnd);
        RecordTest::TearDown();
    }
    // The pointer rests at the hub plus (dx, dy) for a tick's worth of
    // updates, then presses there; whether the hub was grabbed.
    bool PressAt(int dx, int dy)
    {
        // The literals repeat the hub position from SetUp. No tick runs here, so the pointer
        // fields that a tick would fill are written by hand, and the mouse style and the pixels
        // are brought up to date before the press that depends on both.
        const POINT at = {960 + dx, 540 + dy};
        port::SetPointer(at.x, at.y);
        app.cursorSeen = true;
        app.cursorX = static_cast<float>(at.x);
        app.cursorY = static_cast<float>(at.y);
        UpdateMouseTransparency(app);
        RenderFrame(app);
        Present(app);
        port::PressButton();
        port::PumpMessages();
        // Read before the release, which ends the drag.
        const bool grabbed = app.dragging;
        port::ReleaseButton();
        port::PumpMessages();
        return grabbed;
    }
};

TEST_F(GrabDiscTest, Press_WithinGrabRadius_GrabsBeyondReachesDesktop)
{
    struct Row {
        const char* name;
        float scale;
        int dx, dy;
        bool grabs;
    };
    // At scale 1 the offset (-15, -20) is exactly 25 px away and grabs. At scale 1.5 the limit is
    // 26 * 1.5 = 39 px, so 38 grabs and 40 does not.
    const Row rows[] = {
        {"20 px", 1.0f, 20, 0, true},          {"25 px up-left", 1.0f, -15, -20, true},
        {"26 px down", 1.0f, 0, 26, true},     {"27 px", 1.0f, -27, 0, false},
        {"38 px at 144 DPI", 1.5f, 0, -38, true}, {"40 px at 144 DPI", 1.5f, 40, 0, false},
    };
    for (const Row& row : rows) {
        app.scale = row.scale;
        const size_t clicksBefore = port::DesktopClicks().size();
        EXPECT_EQ(PressAt(row.dx, row.dy), row.grabs) << row.name;
        // A press that misses leaves two entries, button down and button up. The log grows from
        // row to row, hence the difference.
        EXPECT_EQ(port::DesktopClicks().size() - clicksBefore, row.grabs ? 0u : 2u) << row.name;
    }
}

// The whole program on the simulated desktop, driven period by period.
class DragTest : public DesktopTest {
protected:
    // Cuts the hub's position to whole pixels, so a pointer put here can be a fraction of a pixel
    // off the hub.
    static POINT HubPoint(const SpiderApp& app)
    {
        return {static_cast<LONG>(app.hubX), static_cast<LONG>(app.hubY)};
    }
};

TEST_F(DragTest, Drag_PressMoveRelease_HubFollowsAtGrabOffsetThenWandersOn)
{
    // These live outside the callback because one period sets them and later periods compare
    // against them.
    POINT grab = {};
    float offsetX = 0, offsetY = 0;
    bool sawDrag = false;
    RunVirtually(12, [&](SpiderApp* app, int period) {
        switch (period) {
        case 3:  // rest on the hub: the next tick makes the overlay take the mouse
            grab = HubPoint(*app);
            grab.x += 2;
            grab.y += 1;
            port::MovePointer(grab.x, grab.y);
            break;
        case 4:
            EXPECT_FALSE(app->mouseTransparent);
            port::PressButton();
            break;
        case 5:
            ASSERT_TRUE(app->dragging);
            sawDrag = true;
            EXPECT_EQ(GetCapture(), app->hwnd);
            // The offset is read from the record instead of taken as (2, 1): HubPoint cuts
            // fractions, and the hub wanders on between the hover and the press.
            offsetX = app->dragOffsetX;
            offsetY = app->dragOffsetY;
            EXPECT_EQ(port::CursorName(port::CurrentCursor()), "hand");
            port::MovePointer(grab.x + 300, grab.y + 100);
            break;
        case 6:
            // The hub sits at the pointer minus the offset from the press, so it does not jump to
            // centre itself under the pointer. With an offset of 1.6, a pointer at 800 puts it at
            // 798.4.
            EXPECT_EQ(app->hubX, static_cast<float>(grab.x + 300) - offsetX);
            EXPECT_EQ(app->hubY, static_cast<float>(grab.y + 100) - offsetY);
            EXPECT_EQ(app->focusX, app->hubX);
            EXPECT_EQ(app->velocityX, 0.0f);
            // One 50 ms tick of dragging lifts the tension from 0 to 1 - exp(-0.5), about 0.39.
            EXPECT_GT(app->dragTension, 0.0f);
            port::ReleaseButton();
            break;
        case 7:
            EXPECT_FALSE(app->dragging);
            EXPECT_EQ(GetCapture(), nullptr);
            break;
        default:
            break;
        }
    });
    EXPECT_TRUE(sawDrag);
    EXPECT_TRUE(port::DesktopClicks().empty());
    EXPECT_EQ(port::ForegroundWindow(), nullptr);  // the overlay never took the focus
}

// Follows the hub over the first tick after a release. SteerHub holds the velocity at zero during
// the drag, so the hub must set off slowly from the drop point and not carry on with the speed of
// the pointer.
TEST_F(DragTest, Drag_AfterDrop_StartsFromRestWhereDropped)
{
    float dropX = 0, dropY = 0;
    SpiderApp after;
    RunVirtually(10, [&](SpiderApp* app, int period) {
        if (period == 3) {
            const POINT hub = HubPoint(*app);
            port::MovePointer(hub.x, hub.y);
        } else if (period == 4) {
            port::PressButton();
        } else if (period == 5) {
            port::MovePointer(400, 300);
        } else if (period == 6) {
            dropX = app->hubX;
            dropY = app->hubY;
            port::ReleaseButton();
        } else if (period == 7) {
            // The needed fields are copied out because the checks run after RunVirtually has
            // returned.
            after = SpiderApp();
            after.hubX = app->hubX;
            after.hubY = app->hubY;
            after.hasTarget = app->hasTarget;
            after.velocityX = app->velocityX;
            after.velocityY = app->velocityY;
        }
    });
    // One tick after the drop: a new target, a first small step from rest.
    EXPECT_TRUE(after.hasTarget);
    // From rest, a 50 ms step gains about 8.6 percent of the wanted speed. At 150 px/s that is
    // 12.9 px/s and 0.65 px, inside both limits.
    const float moved = std::hypot(after.hubX - dropX, after.hubY - dropY);
    EXPECT_GT(moved, 0.0f);
    EXPECT_LT(moved, 1.5f);
    EXPECT_LT(std::hypot(after.velocityX, after.velocityY), 30.0f);
}

TEST_F(DragTest, Drag_BeyondMonitorEdge_HubStopsInsideKeepingOffset)
{
    float offsetX = 0;
    RunVirtually(9, [&](SpiderApp* app, int period) {
        if (period == 3) {
            const POINT hub = HubPoint(*app);
            port::MovePointer(hub.x + 2, hub.y);
        } else if (period == 4) {
            port::PressButton();
        } else if (period == 5) {
            ASSERT_TRUE(app->dragging);
            offsetX = app->dragOffsetX;
            // The pointer leaves past the left edge. The hub must stop at x 4, while y goes on
            // following the pointer.
            port::MovePointer(-200, 500);
        } else if (period == 6) {
            EXPECT_EQ(app->hubX, 4.0f);
            EXPECT_EQ(app->hubY, 500.0f - app->dragOffsetY);
            // Stopping at the edge must not rewrite the offset. Otherwise the hub would hang at
            // another distance from the pointer once it comes back to x 100.
            EXPECT_EQ(app->dragOffsetX, offsetX);
            port::MovePointer(100, 500);
        } else if (period == 7) {
            EXPECT_EQ(app->hubX, 100.0f - offsetX);
            port::ReleaseButton();
        }
    });
}

TEST_F(DragTest, Drag_CaptureTakenByAnotherWindow_EndsDrag)
{
    RunVirtually(7, [&](SpiderApp* app, int period) {
        if (period == 3) {
            const POINT hub = HubPoint(*app);
            port::MovePointer(hub.x, hub.y);
        } else if (period == 4) {
            port::PressButton();
        } else if (period == 5) {
            ASSERT_TRUE(app->dragging);
            // A speed is planted so that the zero expected below shows that ending the drag
            // cleared it.
            app->velocityX = 5.0f;
            // Losing the capture must end the drag within this very call, with no tick between.
            // The cleared hasTarget makes the next SteerHub choose a new goal.
            SetCapture(CreateTestWindow());
            EXPECT_FALSE(app->dragging);
            EXPECT_FALSE(app->hasTarget);
            EXPECT_EQ(app->velocityX, 0.0f);
        }
    });
}

// A screen point of a visible pixel (a strand or a dot) well away from the hub.
POINT VisiblePixelAwayFromHub(const SpiderApp& app)
{
    const port::WindowState* window = port::FindWindowByClass(kWindowClassName);
    for (int y = 0; y < window->height; ++y) {
        for (int x = 0; x < window->width; ++x) {
            const POINT at = {window->x + x, window->y + y};
            // The top byte of a pixel is its alpha. Asking for more than 40 of 255 passes over the
            // faintest pixels.
            const bool visible = (window->pixels[static_cast<size_t>(y) * window->width + x] >> 24) > 40;
            // 60 px is well past the grab radius of 26 px at scale 1, so a press there cannot
            // count as one on the hub.
            if (visible && std::hypot(at.x - app.hubX, at.y - app.hubY) > 60.0f) {
                return at;
            }
        }
    }
    ADD_FAILURE() << "no strand drawn away from the hub";
    return {0, 0};
}

TEST_F(DragTest, Press_OnStrandAwayFromHub_ReachesTheDesktopBelow)
{
    POINT strand = {};
    RunVirtually(6, [&](SpiderApp* app, int period) {
        if (period == 3) {
            strand = VisiblePixelAwayFromHub(*app);
            port::MovePointer(strand.x, strand.y);
        } else if (period == 4) {
            // The tick since the hover has made the window transparent to the mouse, which must be
            // so before the press arrives.
            EXPECT_TRUE(app->mouseTransparent);
            port::PressButton();
            port::ReleaseButton();
        } else if (period == 5) {
            EXPECT_FALSE(app->dragging);
        }
    });
    // Answering the hit test with HTTRANSPARENT alone would lose this press:
    // only a window transparent to the mouse lets it reach other programs.
    ASSERT_EQ(port::DesktopClicks().size(), 2u);
    EXPECT_TRUE(port::DesktopClicks()[0].down);
    EXPECT_EQ(port::DesktopClicks()[0].x, strand.x);
}

TEST_F(DragTest, Press_AtRestInCursorEffect_ReachesTheDesktopBelow)
{
    port::SetPointer(700, 400);
    RunVirtually(8, [&](SpiderApp* app, int period) {
        if (period == 6) {
            // A resting pointer adds 0.05 / 0.18, about 0.28, per tick, so the fade climbs from 0
            // to 1 within four ticks. The press thus meets a fully drawn effect and must still go
            // through.
            EXPECT_GT(app->effectFade, 0.99f);  // the effect shows around the pointer
            port::PressButton();
            port::ReleaseButton();
        }
    }, Bubbles);
    ASSERT_EQ(port::DesktopClicks().size(), 2u);
    EXPECT_EQ(port::DesktopClicks()[0].x, 700);
}

struct TransparencyCase {
    const char* name;
    Effect effect;
    bool dragging;
    bool paused;
    int pointerOffset;  // from the hub, in px
    bool transparent;
};

// Runs whole ticks on a record with a window and compares the record's flag with the real window
// style. In the dragging row the pointer is 100 px off the hub, yet the window must keep the
// mouse, or a quick pull would lose the drag.
class MouseTransparency : public RecordTest, public ::testing::WithParamInterface<TransparencyCase> {};

TEST_P(MouseTransparency, OnlyOverTheHubOrWhileDragging)
{
    const TransparencyCase& c = GetParam();
    app.hwnd = CreateTestWindow();
    // Starting from false makes the transparent rows need exactly one change of style.
    app.mouseTransparent = false;
    app.effect = c.effect;
    app.dragging = c.dragging;
    app.paused = c.paused;
    port::SetPointer(static_cast<int>(app.hubX) + c.pointerOffset, static_cast<int>(app.hubY));
    port::RecordCalls(true);
    for (int tick = 0; tick < 3; ++tick) {
        port::SetClock(port::Now() + 50);
        OnTick(app);
    }
    EXPECT_EQ(app.mouseTransparent, c.transparent);
    const LONG_PTR exStyle = GetWindowLongPtrW(app.hwnd, GWL_EXSTYLE);
    EXPECT_EQ((exStyle & WS_EX_TRANSPARENT) != 0, c.transparent);
    const std::vector<std::string>& calls = port::Calls();
    // Three ticks may write the style once at most: a state that has not changed must not touch
    // the window again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetWindowLongPtrW"), c.transparent ? 1 : 0);
    DestroyWindow(app.hwnd);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MouseTransparency,
    ::testing::Values(TransparencyCase{"OverHub", Silk, false, false, 0, false},
                      TransparencyCase{"OffHub", Silk, false, false, 100, true},
                      TransparencyCase{"Dragging", Silk, true, false, 100, false},
                      TransparencyCase{"Paused", Silk, false, true, 0, true},
                      TransparencyCase{"CursorEffect", Gyroscope, false, false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// SetUp leaves the window without a record, and Attach is a separate step, so tests can also send
// messages that arrive before there is one.
class PointerMessages : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        app.hwnd = CreateOverlayClassWindow();
        ASSERT_NE(app.hwnd, nullptr);
    }
    void Attach() { SetWindowLongPtrW(app.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&app)); }
    void TearDown() override
    {
        DestroyWindow(app.hwnd);
        RecordTest::TearDown();
    }
};

TEST_F(PointerMessages, NcHitTest_ClaimsOnlyTheHub)
{
    const LPARAM onHub = MAKELPARAM(static_cast<int>(app.hubX) + 3, static_cast<int>(app.hubY));
    const LPARAM offHub = MAKELPARAM(static_cast<int>(app.hubX) + 30, static_cast<int>(app.hubY));
    EXPECT_EQ(SendMessageW(app.hwnd, WM_NCHITTEST, 0, onHub), HTTRANSPARENT);  // no record yet
    Attach();
    EXPECT_EQ(SendMessageW(app.hwnd, WM_NCHITTEST, 0, onHub), HTCLIENT);
    EXPECT_EQ(SendMessageW(app.hwnd, WM_NCHITTEST, 0, offHub), HTTRANSPARENT);
}

TEST_F(PointerMessages, NcHitTest_NegativeCoordinates_ReadAsSigned)
{
    app.hubX = -500.0f;
    app.hubY = -300.0f;
    Attach();
    // -510 travels in 16 bits, where read as unsigned it would be 65026, far from the hub. Read as
    // signed, the point is about 14 px from the hub and hits.
    EXPECT_EQ(SendMessageW(app.hwnd, WM_NCHITTEST, 0, MAKELPARAM(-510, -290)), HTCLIENT);
}

TEST_F(PointerMessages, SetCursor_HandOnlyOverHub)
{
    Attach();
    port::SetPointer(static_cast<int>(app.hubX), static_cast<int>(app.hubY));
    EXPECT_EQ(SendMessageW(app.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(app.hwnd), HTCLIENT), TRUE);
    EXPECT_EQ(port::CursorName(port::CurrentCursor()), "hand");
    // Puts the arrow back, since the hand left by the first message would otherwise still be
    // showing at the last check.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    app.effect = Nebula;
    SendMessageW(app.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(app.hwnd), HTCLIENT);
    EXPECT_EQ(port::CursorName(port::CurrentCursor()), "arrow");
}

TEST_F(PointerMessages, DisplayChange_RebuildsLayoutAndSurface)
{
    Attach();
    port::SetMonitors({{{0, 0, 2560, 1440}, 96}, {{2560, 0, 4480, 1080}, 96}});
    EXPECT_EQ(SendMessageW(app.hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(2560, 1440)), 0);
    EXPECT_EQ(app.monitors.size(), 2u);
    // The two monitors lie side by side, so the desktop spans 2560 + 1920 = 4480 px.
    EXPECT_EQ(app.virtualWidth, 4480);
    EXPECT_NE(app.renderTarget, nullptr);
    EXPECT_FALSE(app.anchors.empty());
    // The list starts empty for the new anchors; DrawAndPresent calls UpdateNeighbours before it
    // draws.
    EXPECT_TRUE(app.neighbours.empty());
}

// RecheckDpi in the tick is what adapts the surface to a new DPI. The message must leave the size
// and the render target alone and ignore the suggested rectangle.
TEST_F(PointerMessages, DpiChanged_ChangesNothing)
{
    Attach();
    const int32_t width = app.surfaceWidth;
    ID2D1DCRenderTarget* target = app.renderTarget;
    RECT suggested = {0, 0, 1120, 854};
    EXPECT_EQ(SendMessageW(app.hwnd, WM_DPICHANGED, MAKELPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested)), 0);
    EXPECT_EQ(app.surfaceWidth, width);
    EXPECT_EQ(app.renderTarget, target);
}

TEST_F(PointerMessages, ButtonMessagesWithoutRecord_DoNothing)
{
    // The pointer is right on the hub, so the absent record is the one thing that keeps these
    // presses from starting a drag.
    port::SetPointer(static_cast<int>(app.hubX), static_cast<int>(app.hubY));
    EXPECT_EQ(SendMessageW(app.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0), 0);
    EXPECT_EQ(SendMessageW(app.hwnd, WM_MOUSEMOVE, MK_LBUTTON, 0), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(app.dragging);
}

}  // namespace
