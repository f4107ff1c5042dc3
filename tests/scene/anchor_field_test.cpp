/*
 * Checks how RebuildLayout fills app.anchors for a set of monitors and how UpdateNeighbours picks
 * the nearest of them around the focus. AnchorFieldTest rebuilds the layout for simulated monitors
 * and looks at count, spread and value ranges, while NeighbourTest places anchors by hand, because
 * exact distances decide there. The neighbour list holds indices into app.anchors and is a cache:
 * it is recomputed when it is empty or when the focus has moved far enough from the recorded
 * origin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "geometry/layout.h"
#include "scene/anchor_field.h"
#include "support/fixture.h"

namespace {

class AnchorFieldTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The fixed seed makes the random scatter repeatable, so the tolerance checks below give
        // the same verdict on each run.
        std::srand(11);
    }
    // A rebuild as the layout does it, with the given monitors.
    void Scatter(const std::vector<port::MonitorSpec>& monitors, bool dpiAware)
    {
        port::SetMonitors(monitors);
        if (dpiAware) {
            // Must come before RebuildLayout, which uses the DPI. Without it a 144 DPI monitor
            // counts as 96 DPI, as one of the count rows shows.
            UseShcore();
        }
        RebuildLayout(app);
    }
    int CountWithin(const RECT& r) const
    {
        int count = 0;
        for (const Anchor& a : app.anchors) {
            // Right and bottom edges are excluded, so a point at x = 3840 counts for the right one
            // of two adjoining monitors and not for both.
            count += (a.x >= r.left && a.x < r.right && a.y >= r.top && a.y < r.bottom) ? 1 : 0;
        }
        return count;
    }
    SpiderApp app;
};

struct CountCase {
    const char* name;
    std::vector<port::MonitorSpec> monitors;
    bool dpiAware;
    size_t count;
};

class AnchorCount : public AnchorFieldTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(AnchorCount, FollowsTotal96DpiArea)
{
    const CountCase& c = GetParam();
    Scatter(c.monitors, c.dpiAware);
    EXPECT_EQ(app.anchors.size(), c.count);
    EXPECT_EQ(app.anchors.capacity(), c.count);  // reserved once, exactly
}

// The counts fit one anchor per 4000 px of 96-DPI area, rounded and then held to 400..2000. Full
// HD gives 2073600 / 4000 = 518.4, so 518; at 144 DPI the area shrinks by 2.25 to 230.4 and is
// raised to 400. Two UHD monitors would give 4147 and are cut to 2000. UHD at 192 DPI weighs as
// much as a second Full HD, hence 1036.8 and 1037.
INSTANTIATE_TEST_SUITE_P(
    Rows, AnchorCount,
    ::testing::Values(CountCase{"FullHdAt96", {{{0, 0, 1920, 1080}, 96}}, true, 518},
                      CountCase{"FullHdAt144_RaisedToFloor", {{{0, 0, 1920, 1080}, 144}}, true, 400},
                      CountCase{"FullHdAt144WithoutDpiQuery", {{{0, 0, 1920, 1080}, 144}}, false, 518},
                      CountCase{"TwoUhd_LimitedToCeiling", {{{0, 0, 3840, 2160}, 96}, {{3840, 0, 7680, 2160}, 96}}, true,
                                2000},
                      CountCase{"UhdAt192BesideFullHd", {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 5760, 2160}, 192}},
                                true, 1037}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnchorFieldTest, RebuildAnchorField_TwoEqualMonitors_AboutHalfOnEach)
{
    Scatter({{{0, 0, 3840, 2160}, 96}, {{3840, 0, 7680, 2160}, 96}}, true);
    const int left = CountWithin({0, 0, 3840, 2160});
    const int right = CountWithin({3840, 0, 7680, 2160});
    EXPECT_EQ(left + right, 2000);
    // For 2000 even picks the standard deviation is about 22, so 110 allows nearly five of them.
    EXPECT_NEAR(left, 1000, 110);
}

TEST_F(AnchorFieldTest, RebuildAnchorField_HighDpiMonitor_SharesByItsQuarterArea)
{
    // Both have a 96-DPI area of 1920x1080.
    Scatter({{{0, 0, 1920, 1080}, 96}, {{1920, 0, 5760, 2160}, 192}}, true);
    EXPECT_NEAR(CountWithin({0, 0, 1920, 1080}), 518, 80);
    EXPECT_NEAR(CountWithin({1920, 0, 5760, 2160}), 518, 80);
}

TEST_F(AnchorFieldTest, RebuildAnchorField_Values_InTheirRanges)
{
    // The monitor lies left of the origin and reaches above it, so negative coordinates are
    // covered too.
    Scatter({{{-1280, -200, 0, 824}, 96}}, true);
    ASSERT_EQ(CountWithin({-1280, -200, 0, 824}), static_cast<int>(app.anchors.size()));
    for (const Anchor& a : app.anchors) {
        EXPECT_GE(a.size, 0.35f);
        EXPECT_LT(a.size, 1.0f);
        EXPECT_GE(a.phase, 0.0f);
        EXPECT_LT(a.phase, 6.2831855f);
        EXPECT_GE(a.weight, 0.55f);
        EXPECT_LT(a.weight, 1.25f);
    }
}

TEST_F(AnchorFieldTest, RebuildAnchorField_ZeroAreaMonitor_SpreadsFloorOverVirtualScreen)
{
    port::SetMonitors({{{300, 300, 300, 300}, 96}});
    port::SetVirtualScreen(-100, 50, 1280, 720);
    RebuildLayout(app);
    ASSERT_EQ(app.anchors.size(), 350u);  // 921600 / 6000 = 153.6, raised to the floor
    EXPECT_EQ(CountWithin({-100, 50, 1180, 770}), 350);
    // An even spread puts about 350 / 4 = 87 anchors in this quarter.
    EXPECT_LT(CountWithin({-100, 50, 540, 410}), 175);  // not all in one quarter
}

class NeighbourTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        app.scale = 1.0f;
        app.focusX = 1000.0f;
        app.focusY = 500.0f;
        app.neighbourOriginX = -9999.0f;
        app.neighbourOriginY = -9999.0f;
    }
    void AddAnchor(float x, float y) { app.anchors.push_back({x, y, 0.5f, 0.0f, 1.0f}); }
    SpiderApp app;
};

TEST_F(NeighbourTest, UpdateNeighbours_RadiusBoundary_IncludedExactlyAtReach)
{
    for (const float scale : {1.0f, 1.5f}) {
        app.anchors.clear();
        // The focus stays put between the two scales, so without the emptied list the second pass
        // would keep the cached one.
        app.neighbours.clear();
        app.scale = scale;
        const float reach = 210.0f * scale;
        AddAnchor(app.focusX + reach, app.focusY);                                      // exactly at reach
        AddAnchor(app.focusX, std::nextafter(app.focusY + reach, 1e9f));                // a hair further
        AddAnchor(app.focusX - 0.6f * reach, app.focusY - 0.8f * reach + 1.0f);          // inside
        UpdateNeighbours(app);
        EXPECT_EQ(app.neighbours, (std::vector<int32_t>{2, 0})) << "scale " << scale;
    }
}

TEST_F(NeighbourTest, UpdateNeighbours_ManyInReach_FortyNearestNearestFirst)
{
    // 37 and 100 share no factor, so i * 37 % 100 takes each value 0..99 once. The offsets 0.6 and
    // 0.8 make the distance the hypotenuse. The farthest anchor is 101 px away, well within 210,
    // so the cap of 40 limits the list and not the radius.
    for (int i = 0; i < 100; ++i) {
        // Shuffled distances 2, 3, ... 101 px in index order 0..99.
        const float distance = 2.0f + static_cast<float>((i * 37) % 100);
        AddAnchor(app.focusX + distance * 0.6f, app.focusY - distance * 0.8f);
    }
    UpdateNeighbours(app);
    ASSERT_EQ(app.neighbours.size(), 40u);
    float previous = -1.0f;
    for (const int32_t index : app.neighbours) {
        const Anchor& a = app.anchors[static_cast<size_t>(index)];
        const float d = std::hypot(a.x - app.focusX, a.y - app.focusY);
        EXPECT_GT(d, previous);
        EXPECT_LT(d, 42.5f);  // the 40 nearest are 2 .. 41 px away
        previous = d;
    }
}

TEST_F(NeighbourTest, UpdateNeighbours_SmallMove_KeepsListUntilRefreshDistance)
{
    app.scale = 1.5f;
    AddAnchor(1010.0f, 500.0f);
    UpdateNeighbours(app);
    ASSERT_EQ(app.neighbours.size(), 1u);
    AddAnchor(1001.0f, 500.0f);  // nearer, but only seen at the next refresh
    // 58.5 px, just short of the refresh distance of 40 * 1.5 = 60 px.
    app.focusX += 39.0f * 1.5f;
    UpdateNeighbours(app);
    EXPECT_EQ(app.neighbours, std::vector<int32_t>{0});
    EXPECT_EQ(app.neighbourOriginX, 1000.0f);
    // Exactly 60 px from the origin is enough to refresh. Anchor 0 is now 50 px away and anchor 1
    // is 59 px away, hence the order {0, 1}.
    app.focusX = 1000.0f + 40.0f * 1.5f;
    UpdateNeighbours(app);
    EXPECT_EQ(app.neighbourOriginX, 1060.0f);
    EXPECT_EQ(app.neighbours, (std::vector<int32_t>{0, 1}));
}

TEST_F(NeighbourTest, UpdateNeighbours_NothingInReach_RetriesEveryTime)
{
    AddAnchor(5000.0f, 5000.0f);
    UpdateNeighbours(app);
    EXPECT_TRUE(app.neighbours.empty());
    app.anchors[0] = {1000.5f, 500.0f, 0.5f, 0.0f, 1.0f};
    UpdateNeighbours(app);  // the focus did not move, but an empty list is always recomputed
    EXPECT_EQ(app.neighbours, std::vector<int32_t>{0});
}

TEST_F(NeighbourTest, UpdateNeighbours_NoAnchors_EmptiesList)
{
    // These indices have no anchors behind them. The refresh has to drop them and still move the
    // origin to the focus.
    app.neighbours = {3, 4};
    app.neighbourOriginX = 0.0f;  // far enough to refresh
    UpdateNeighbours(app);
    EXPECT_TRUE(app.neighbours.empty());
    EXPECT_EQ(app.neighbourOriginX, 1000.0f);
}

TEST_F(AnchorFieldTest, RebuildLayout_ThenUpdate_FillsListWhereverFocusIs)
{
    Scatter({{{0, 0, 1920, 1080}, 96}}, true);
    // An empty list makes the next update search, however close the focus is to the recorded
    // origin.
    EXPECT_TRUE(app.neighbours.empty());
    app.focusX = 960.0f;
    app.focusY = 540.0f;
    UpdateNeighbours(app);
    EXPECT_FALSE(app.neighbours.empty());  // 518 anchors: about 35 within 210 px of the centre
    EXPECT_LE(app.neighbours.size(), 40u);
}

}  // namespace
