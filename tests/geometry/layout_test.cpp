/*
 * Checks how a DPI value becomes a scale and a surface size, and how rebuilding the layout fills
 * the SpiderApp fields from the desktop. A case first shapes the simulated desktop and plants any
 * faults, then runs the function and reads the fields back. That order matters, because the
 * functions take the virtual screen, monitors and pointer as they stand at the call.
 */
#include <gtest/gtest.h>

#include "geometry/layout.h"
#include "render/surface.h"
#include "support/fixture.h"

namespace {

class LayoutTest : public DesktopTest {
protected:
    SpiderApp app;
};

struct DpiCase {
    int32_t dpi;
    float scale;
    int32_t width;
    int32_t height;
};

class SurfaceSizeForDpi : public LayoutTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(SurfaceSizeForDpi, ScalesBaseSizeRoundingHalvesAway)
{
    const DpiCase c = GetParam();
    // Far larger than the biggest row (1120x854), so the clamp to the virtual screen can't affect
    // these sizes.
    app.virtualWidth = 7680;
    app.virtualHeight = 4320;
    const float scale = ScaleForDpi(c.dpi);
    EXPECT_EQ(scale, c.scale);
    const SurfaceSize size = SurfaceSizeFor(app, scale);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
}

// The base is 560x427. At 144 DPI the height is 427 * 1.5 = 640.5, which goes up to 641; at 168 it
// is 747.25, which gives 747. The scale has a floor of 0.5: 24 / 96 would be 0.25, and 24 and 0
// both end at 280x214.
INSTANTIATE_TEST_SUITE_P(WorkedSizes, SurfaceSizeForDpi,
                         ::testing::Values(DpiCase{96, 1.0f, 560, 427}, DpiCase{120, 1.25f, 700, 534},
                                           DpiCase{144, 1.5f, 840, 641}, DpiCase{168, 1.75f, 980, 747},
                                           DpiCase{192, 2.0f, 1120, 854}, DpiCase{48, 0.5f, 280, 214},
                                           DpiCase{24, 0.5f, 280, 214}, DpiCase{0, 0.5f, 280, 214}));

TEST_F(LayoutTest, SurfaceSizeFor_SmallVirtualScreen_ClampsEachAxis)
{
    app.virtualWidth = 1024;
    app.virtualHeight = 768;
    // Scale 2 asks for 1120x854, too large on both axes, so each is cut to its own limit and the
    // aspect ratio is not kept.
    const SurfaceSize size = SurfaceSizeFor(app, ScaleForDpi(192));
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
}

TEST_F(LayoutTest, RebuildLayout_ZeroMetricsAndNoMonitors_FallsBack)
{
    // The zero sizes are replaced by 1280x720, but the origin (-300, 200) is kept.
    port::SetVirtualScreen(-300, 200, 0, 0);
    port::Fail("EnumDisplayMonitors");
    port::Fail("GetCursorPos");
    app.effect = Cube;
    RebuildLayout(app);
    EXPECT_EQ(app.virtualWidth, 1280);
    EXPECT_EQ(app.virtualHeight, 720);
    EXPECT_EQ(app.hubX, -300.0f + 640.0f);  // the pointer is unreadable: the centre is the layout point
    EXPECT_EQ(app.hubY, 200.0f + 360.0f);
    ASSERT_EQ(app.monitors.size(), 1u);
    const MonitorRect& only = app.monitors[0];
    EXPECT_EQ(only.left, -300);
    EXPECT_EQ(only.top, 200);
    EXPECT_EQ(only.right, -300);
    EXPECT_EQ(only.bottom, 200);
}

TEST_F(LayoutTest, RebuildLayout_OddVirtualWidth_CentreUsesIntegerHalf)
{
    // 3841 / 2 is 1920 in integers, and -1920 + 1920 = 0; a floating-point half would put the hub
    // at 0.5.
    port::SetVirtualScreen(-1920, 0, 3841, 1080);
    port::Fail("GetCursorPos");
    app.effect = Nebula;
    RebuildLayout(app);
    EXPECT_EQ(app.hubX, 0.0f);
    EXPECT_EQ(app.hubY, 540.0f);
}

TEST_F(LayoutTest, RebuildLayout_SilkWithoutHub_StartsAtCentrePulledIntoNearestMonitor)
{
    // The virtual screen's centre (1300, 500) lies in the gap between the two.
    SetMonitors({{{0, 0, 1000, 1000}, 96}, {{2000, 0, 2600, 1000}, 144}});
    UseShcore();
    RebuildLayout(app);
    EXPECT_TRUE(app.hubPlaced);
    // The left monitor is 300 away from x = 1300 and the right one 700, so the hub goes to the
    // left one, 4 inside its edge: 1000 - 4 = 996.
    EXPECT_EQ(app.hubX, 996.0f);
    EXPECT_EQ(app.hubY, 500.0f);
    EXPECT_EQ(app.dpi, 96);
    EXPECT_EQ(app.windowLeft, 996.0f - 280.0f);
}

TEST_F(LayoutTest, RebuildLayout_CursorEffect_FollowsPointerAndLeavesPlacedHub)
{
    SetMonitors({{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 144}});
    UseShcore();
    // A hub already placed must survive: with this effect the window and the DPI come from the
    // pointer, here on the 144 DPI monitor.
    app.hubPlaced = true;
    app.hubX = 100.0f;
    app.hubY = 100.0f;
    app.effect = Gears;
    port::SetPointer(3000, 500);
    RebuildLayout(app);
    EXPECT_EQ(app.hubX, 100.0f);
    EXPECT_EQ(app.hubY, 100.0f);
    EXPECT_EQ(app.dpi, 144);
    EXPECT_EQ(app.scale, 1.5f);
    EXPECT_EQ(app.surfaceWidth, 840);
    EXPECT_EQ(app.surfaceHeight, 641);
    EXPECT_EQ(app.windowLeft, 3000.0f - 420.0f);
    EXPECT_EQ(app.windowTop, 500.0f - 320.5f);
}

TEST_F(LayoutTest, RebuildLayout_WithoutDpiEntryPoint_Uses96)
{
    // The monitor reports 144, but UseShcore is not called, so that value can't be asked for.
    SetMonitors({{{0, 0, 1920, 1080}, 144}});
    RebuildLayout(app);
    EXPECT_EQ(app.dpi, 96);
    EXPECT_EQ(app.scale, 1.0f);
    EXPECT_EQ(app.surfaceWidth, 560);
}

TEST_F(LayoutTest, RebuildLayout_Always_EmptiesNeighboursAndResetsQueryOrigin)
{
    app.neighbours = {1, 2, 3};
    app.anchors.resize(5);
    app.neighbourOriginX = 10.0f;
    app.neighbourOriginY = 20.0f;
    RebuildLayout(app);
    EXPECT_TRUE(app.neighbours.empty());
    EXPECT_EQ(app.neighbourOriginX, -9999.0f);
    EXPECT_EQ(app.neighbourOriginY, -9999.0f);
}

TEST_F(LayoutTest, RebuildLayout_WithSurface_ReleasesIt)
{
    void* factory = nullptr;
    ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory), S_OK);
    app.factory = static_cast<ID2D1Factory*>(factory);
    // The first rebuild gives app its surface size before CreateSurface runs; the second must drop
    // both the target and the bitmap.
    RebuildLayout(app);
    CreateSurface(app);
    ASSERT_NE(app.renderTarget, nullptr);
    RebuildLayout(app);
    EXPECT_EQ(app.renderTarget, nullptr);
    EXPECT_EQ(port::Live().bitmaps, 0);
    app.factory->Release();
}

TEST_F(LayoutTest, RefreshMonitors_MonitorInfoFails_LeavesThatMonitorOut)
{
    SetMonitors({{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 96}});
    // Fails one call only, so the first monitor is lost and the second is still listed.
    port::Fail("GetMonitorInfoW", 1);
    RefreshMonitors(app);
    ASSERT_EQ(app.monitors.size(), 1u);
    EXPECT_EQ(app.monitors[0].left, 1920);
    EXPECT_EQ(app.monitors[0].right, 3840);
}

TEST_F(LayoutTest, RefreshMonitors_Twice_RefillsInPlace)
{
    SetMonitors({{{-1280, -200, 0, 824}, 96}, {{0, 0, 1920, 1080}, 96}});
    RefreshMonitors(app);
    RefreshMonitors(app);
    // Still two entries, not four: the second refresh replaces the list.
    ASSERT_EQ(app.monitors.size(), 2u);
    EXPECT_EQ(app.monitors[0].left, -1280);
    EXPECT_EQ(app.monitors[0].top, -200);
    EXPECT_EQ(app.monitors[1].right, 1920);
}

struct DpiAtCase {
    const char* name;
    UINT monitorDpi;
    const char* fault;
    int32_t expected;
};

class DpiAtRows : public LayoutTest, public ::testing::WithParamInterface<DpiAtCase> {};

TEST_P(DpiAtRows, AnswersOrFallsBackTo96)
{
    const DpiAtCase c = GetParam();
    SetMonitors({{{0, 0, 1920, 1080}, c.monitorDpi}});
    UseShcore();
    if (c.fault[0] != '\0') {
        port::Fail(c.fault);
    }
    // The point lies above the monitor, whose top is 0, yet the first row expects 144: the nearest
    // monitor answers.
    EXPECT_EQ(DpiAt(100.7f, -5.2f), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, DpiAtRows,
                         ::testing::Values(DpiAtCase{"Reported", 144, "", 144},
                                           DpiAtCase{"ZeroDpi", 0, "", 96},
                                           DpiAtCase{"QueryFails", 144, "GetDpiForMonitor", 96},
                                           DpiAtCase{"NoMonitor", 144, "MonitorFromPoint", 96}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
