/*
 * Checks where the window goes around a point and where the hub is pulled when it lies off the
 * monitors. PlaceWindow leaves the window alone while the point is within a band inside it, and
 * otherwise centres it on the point and clamps it to the virtual screen. It needs the sizes that
 * RebuildLayout stores in app, so those tests rebuild first; ConfineHub is run without that step.
 */
#include <gtest/gtest.h>

#include "geometry/layout.h"
#include "geometry/placement.h"
#include "support/fixture.h"

namespace {

// One 1920x1080 monitor, a 560x427 surface.
class PlacementTest : public DesktopTest {
protected:
    void SetUp() override
    {
        // Runs before the layout is built, so that RebuildLayout reads the desktop the fixture has
        // prepared.
        DesktopTest::SetUp();
        RebuildLayout(app);
    }
    SpiderApp app;
};

struct PlaceCase {
    const char* name;
    float left, top;  // origin before
    float x, y;
    bool force;
    float expectedLeft, expectedTop;
};

class PlaceWindowRows : public PlacementTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceWindowRows, MovesOnlyOutsideTheBand)
{
    const PlaceCase c = GetParam();
    app.windowLeft = c.left;
    app.windowTop = c.top;
    PlaceWindow(app, c.x, c.y, c.force);
    EXPECT_EQ(app.windowLeft, c.expectedLeft);
    EXPECT_EQ(app.windowTop, c.expectedTop);
}

// The second row's point is 310 below the window's top, out of the band, so both axes recentre:
// 300 - 280 = 20 and 410 - 213.5 = 196.5. Near the right edge, 1910 - 280 = 1630 is cut to 1920 -
// 560 = 1360.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaceWindowRows,
    ::testing::Values(PlaceCase{"InBand_Stays", 100, 100, 300, 300, false, 100, 100},
                      PlaceCase{"BelowBand_RecentresBoth", 100, 100, 300, 410, false, 20, 196.5f},
                      PlaceCase{"ForceInBand_Recentres", 100, 100, 300, 300, true, 20, 86.5f},
                      PlaceCase{"NearLeftEdge_ClampsToX0", 500, 300, 10, 500, false, 0, 286.5f},
                      PlaceCase{"NearRightEdge_ClampsToMaxLeft", 500, 300, 1910, 500, false, 1920 - 560, 286.5f},
                      PlaceCase{"NearBottomEdge_ClampsToMaxTop", 500, 300, 700, 1075, false, 420, 1080 - 427}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlacementTest, PlaceWindow_OnBandLimit_Recentres)
{
    // dx exactly 0.28 w counts as outside: the window moves to centre the point.
    port::SetMonitors({{{-1920, 0, 1920, 1080}, 96}});
    // With the screen starting at -1920, the new left of -123.2 is allowed. If it started at 0,
    // the clamp would put the window back at 0 and hide the move.
    RebuildLayout(app);
    app.windowLeft = 0.0f;
    app.windowTop = 0.0f;
    PlaceWindow(app, 0.28f * 560.0f, 200.0f, false);
    EXPECT_EQ(app.windowLeft, 0.28f * 560.0f - 280.0f);
    EXPECT_EQ(app.windowTop, 0.0f);
}

TEST_F(PlacementTest, PlaceWindow_SurfaceAsWideAsVirtualScreen_PinsToX0)
{
    port::SetMonitors({{{-800, 0, 0, 600}, 96}});
    RebuildLayout(app);
    // Set after the rebuild, which would store 560. At 800 wide the window has one possible left,
    // -800.
    app.surfaceWidth = app.virtualWidth;
    for (const float x : {-790.0f, -400.0f, -5.0f}) {
        PlaceWindow(app, x, 300.0f, true);
        EXPECT_EQ(app.windowLeft, -800.0f) << "x = " << x;
    }
}

struct ConfineCase {
    const char* name;
    std::vector<port::MonitorSpec> monitors;
    float hubX, hubY;
    float expectedX, expectedY;
};

class ConfineHubRows : public DesktopTest, public ::testing::WithParamInterface<ConfineCase> {};

TEST_P(ConfineHubRows, PullsHubInsideNearestMonitor)
{
    const ConfineCase& c = GetParam();
    port::SetMonitors(c.monitors);
    SpiderApp app;
    app.hubX = c.hubX;
    app.hubY = c.hubY;
    ConfineHub(app);
    EXPECT_EQ(app.hubX, c.expectedX);
    EXPECT_EQ(app.hubY, c.expectedY);
}

const std::vector<port::MonitorSpec> kFullHd = {{{0, 0, 1920, 1080}, 96}};
const std::vector<port::MonitorSpec> kTwoApart = {{{0, 0, 1000, 1000}, 96}, {{1500, 0, 2500, 1000}, 96}};

// The hub is kept 4 inside each edge, so 1920 gives 1916. On a 6 wide monitor that would leave the
// limits crossed, 4 and 2, so the full width is used. In the gap, 1200 is 200 from the left
// monitor and 300 from the right.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConfineHubRows,
    ::testing::Values(ConfineCase{"LeftOfMonitor", kFullHd, -50, 500, 4, 500},
                      ConfineCase{"BeyondBottomRight", kFullHd, 2000, 1200, 1916, 1076},
                      ConfineCase{"Inside_Unchanged", kFullHd, 960.5f, 540.25f, 960.5f, 540.25f},
                      ConfineCase{"NarrowMonitor_UsesFullWidth", {{{0, 0, 6, 1080}, 96}}, 10, 2000, 6, 1076},
                      ConfineCase{"GapNearerLeft", kTwoApart, 1200, 500, 996, 500},
                      ConfineCase{"GapNearerRight", kTwoApart, 1400, 500, 1504, 500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopTest, ConfineHub_NoMonitorOrNoInfo_LeavesHub)
{
    for (const char* fault : {"MonitorFromPoint", "GetMonitorInfoW"}) {
        // Drops the previous round's fault, so that the second round tests GetMonitorInfoW alone.
        port::ClearFaults();
        port::Fail(fault);
        SpiderApp app;
        app.hubX = -50.0f;
        app.hubY = 5000.0f;
        ConfineHub(app);
        EXPECT_EQ(app.hubX, -50.0f) << fault;
        EXPECT_EQ(app.hubY, 5000.0f) << fault;
    }
}

}  // namespace
