/*
 * Checks the life of the drawing surface: building it, releasing it, backing out when a step
 * fails, and showing it in a window. The base fixture has already built a surface when a test
 * starts, so tests of failing builds release it first, then set a fault and call CreateSurface.
 * The pointers in app are compared with the port's counts of live objects, which shows both stale
 * pointers and leaks. The PresentTest cases add a window and follow the windowShowsEmpty flag.
 */
#include <gtest/gtest.h>

#include "render/frame.h"
#include "render/surface.h"
#include "support/fixture.h"
#include "support/trace.h"

namespace {

class SurfaceTest : public RecordTest {
protected:
    // The two halves catch different mistakes: a pointer left set after its object is gone, and an
    // object still alive after its pointer was cleared.
    void ExpectNoSurface() const
    {
        EXPECT_EQ(app.renderTarget, nullptr);
        EXPECT_EQ(app.memoryDC, nullptr);
        EXPECT_EQ(app.dibSection, nullptr);
        EXPECT_EQ(app.dibBits, nullptr);
        EXPECT_EQ(app.brush, nullptr);
        EXPECT_EQ(app.strandBrush, nullptr);
        EXPECT_EQ(app.coreBrush, nullptr);
        EXPECT_EQ(app.haloBrush, nullptr);
        EXPECT_EQ(app.roundStroke, nullptr);
        EXPECT_EQ(app.fadeLayer, nullptr);
        for (ID2D1LinearGradientBrush* gradient : app.strandGradients) {
            EXPECT_EQ(gradient, nullptr);
        }
        const port::Counters& live = port::Live();
        EXPECT_EQ(live.renderTargets + live.brushes + live.gradientCollections + live.strokeStyles + live.layers +
                      live.dcs + live.bitmaps,
                  0);
    }
};

TEST_F(SurfaceTest, CreateSurface_BuildsEveryResourceOnce)
{
    EXPECT_NE(app.memoryDC, nullptr);
    EXPECT_NE(app.dibBits, nullptr);
    EXPECT_NE(app.roundStroke, nullptr);
    EXPECT_NE(app.fadeLayer, nullptr);
    for (ID2D1LinearGradientBrush* gradient : app.strandGradients) {
        EXPECT_NE(gradient, nullptr);
    }
    const port::Counters& live = port::Live();
    EXPECT_EQ(live.renderTargets, 1);
    // The four besides the gradients are brush, strandBrush, coreBrush and haloBrush.
    EXPECT_EQ(live.brushes, 4 + kStrandGradientCount);
    EXPECT_EQ(live.gradientCollections, kStrandGradientCount);  // kept alive by their brushes
    EXPECT_EQ(live.strokeStyles, 1);
    EXPECT_EQ(live.layers, 1);
    EXPECT_EQ(live.dcs, 1);
    EXPECT_EQ(live.bitmaps, 1);
}

// CreateSurface does nothing while a render target exists, even if the size fields have changed. A
// new size takes effect only by calling ReleaseSurface first and then CreateSurface.
TEST_F(SurfaceTest, CreateSurface_WhileSurfaceExists_KeepsOldSizeUntilReleased)
{
    ID2D1DCRenderTarget* before = app.renderTarget;
    app.surfaceWidth = 840;
    app.surfaceHeight = 641;
    CreateSurface(app);
    EXPECT_EQ(app.renderTarget, before);
    EXPECT_EQ(port::Live().bitmaps, 1);

    ReleaseSurface(app);
    CreateSurface(app);
    ASSERT_NE(app.renderTarget, nullptr);
    EXPECT_EQ(port::Live().bitmaps, 1);
}

TEST_F(SurfaceTest, ReleaseSurface_Twice_IsHarmlessAndLeavesNothing)
{
    ReleaseSurface(app);
    ExpectNoSurface();
    ReleaseSurface(app);
    ExpectNoSurface();
    EXPECT_EQ(port::Live().factories, 1);  // the factory is not the surface's
}

TEST_F(SurfaceTest, CreateSurface_DibFails_CreatesNothing)
{
    ReleaseSurface(app);
    port::Fail("CreateDIBSection");
    CreateSurface(app);
    ExpectNoSurface();
}

// By this step the DC and the bitmap already exist, so they must be undone, or the next attempt
// would add a second pair.
TEST_F(SurfaceTest, CreateSurface_RenderTargetFails_DeletesDcAndDib)
{
    ReleaseSurface(app);
    port::Fail("CreateDCRenderTarget");
    CreateSurface(app);
    ExpectNoSurface();
    port::ClearFaults();
    CreateSurface(app);  // a later rebuild tries again
    EXPECT_NE(app.renderTarget, nullptr);
}

// A failed gradient does not stop the build. Its slot stays null and the others keep their own
// indexes, so a strand never takes a neighbouring gradient by mistake.
TEST_F(SurfaceTest, CreateSurface_OneGradientFails_OnlyThatOneMissing)
{
    ReleaseSurface(app);
    port::Fail("CreateGradientStopCollection", 1);
    CreateSurface(app);
    ASSERT_NE(app.renderTarget, nullptr);
    EXPECT_EQ(app.strandGradients[0], nullptr);
    for (int i = 1; i < kStrandGradientCount; ++i) {
        EXPECT_NE(app.strandGradients[i], nullptr) << i;
    }
    EXPECT_EQ(port::Live().brushes, 4 + kStrandGradientCount - 1);
}

class PresentTest : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        app.hwnd = CreateTestWindow();
        ASSERT_NE(app.hwnd, nullptr);
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, while app still holds its handle.
        DestroyWindow(app.hwnd);
        SurfaceTest::TearDown();
    }
};

TEST_F(PresentTest, Present_FractionalOrigin_TruncatesTowardZero)
{
    struct {
        float left, top;
        const char* line;
    } const rows[] = {
        {-10.7f, 10.7f, "Present -10 10 560 427"},
        {10.7f, -0.5f, "Present 10 0 560 427"},
        {1360.0f, 653.0f, "Present 1360 653 560 427"},
    };
    for (const auto& row : rows) {
        app.windowLeft = row.left;
        app.windowTop = row.top;
        TraceCapture trace;
        Present(app);
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{row.line});
        const port::WindowState* window = port::FindWindowByClass(kTestWindowClass);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->x, static_cast<int>(row.left));
        EXPECT_EQ(window->width, 560);
    }
    EXPECT_EQ(port::Live().dcs, 1);  // the screen DC went back
}

// The record believes its window empty only after a present of an empty frame
// that the window took.
TEST_F(PresentTest, PresentDrawn_RemembersAnEmptyFrameOnlyWhenShown)
{
    struct Row {
        const char* name;
        Effect effect;
        float fade;
        bool window;
        bool showsEmpty;
    };
    // A fade of 0.004 still counts as empty, the same limit at which RenderFrame pushes no layer,
    // and 0.005 does not. Silk is not counted as empty even at fade 0.
    const Row rows[] = {
        {"CursorEffectFadedOut", Cube, 0.0f, true, true},
        {"CursorEffectAtFadeLimit", Planet, 0.004f, true, true},
        {"CursorEffectJustVisible", Cube, 0.005f, true, false},
        {"Silk", Silk, 0.0f, true, false},
        {"NoWindowTookIt", Cube, 0.0f, false, false},
    };
    HWND window = app.hwnd;
    for (const Row& row : rows) {
        app.effect = row.effect;
        app.effectFade = row.fade;
        app.hwnd = row.window ? window : nullptr;
        // The flag starts as the opposite of what is expected, so a PresentDrawn that left it
        // alone would fail in each row.
        app.windowShowsEmpty = !row.showsEmpty;
        RenderFrame(app);
        PresentDrawn(app);
        EXPECT_EQ(app.windowShowsEmpty, row.showsEmpty) << row.name;
    }
    // The last row leaves the handle null, and TearDown needs the real one to destroy the window.
    app.hwnd = window;
}

TEST_F(SurfaceTest, CreateOrReleaseSurface_ForgetsTheWindowShowsEmpty)
{
    app.windowShowsEmpty = true;
    ReleaseSurface(app);
    EXPECT_FALSE(app.windowShowsEmpty);
    // The flag is set again because the release has just cleared it; otherwise the next check
    // would pass without CreateSurface doing anything.
    app.windowShowsEmpty = true;
    CreateSurface(app);
    EXPECT_FALSE(app.windowShowsEmpty);
}

}  // namespace
