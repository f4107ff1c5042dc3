/*
 * Draws the hub marker alone and checks when it appears and how drag tension changes its shape.
 * The fixture places the window and the focus so that the expected centre is a round number, and
 * each test then varies the effect, the pointer flag or the tension. The marker is two fills, halo
 * then core, and under tension two ring strokes come before them.
 */
#include <gtest/gtest.h>

#include "render/hub_marker.h"
#include "support/fixture.h"
#include "support/trace.h"

namespace {

class HubMarkerTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        app.windowLeft = 100.0f;
        app.windowTop = 50.0f;
        app.focusX = 400.0f;
        app.focusY = 250.0f;
        app.scale = 2.0f;  // the focus is at surface point (150, 100)
    }
    std::vector<std::string> Draw()
    {
        return TraceOf(app, DrawHubMarker);
    }
};

// Silk shows the marker without any pointer reading, while Gears needs cursorSeen first.
TEST_F(HubMarkerTest, DrawHubMarker_PointerNeverRead_OnlyInSilk)
{
    app.effect = Gears;
    EXPECT_TRUE(Draw().empty());
    app.effect = Silk;
    EXPECT_EQ(Draw().size(), 2u);
    app.effect = Gears;
    app.cursorSeen = true;
    EXPECT_EQ(Draw().size(), 2u);
}

TEST_F(HubMarkerTest, DrawHubMarker_AtRest_HaloAndUprightCoreOnFocus)
{
    const std::vector<std::string> lines = Draw();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "FillEllipse 150 100 5 5 solid 0.274509817 0.90196079 1 0.300000012");
    EXPECT_EQ(lines[1], "FillEllipse 150 100 1.89999998 2.20000005 solid 0.376470596 1 0.627451003 0.850000024");
}

struct RingCase {
    float tension;
    size_t lines;
    float innerAlpha;
    float outerAlpha;
};

class HubMarkerRings : public HubMarkerTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(HubMarkerRings, ShowOnlyAboveOnePercentTension)
{
    const RingCase c = GetParam();
    app.dragTension = c.tension;
    const std::vector<std::string> lines = Draw();
    ASSERT_EQ(lines.size(), c.lines);
    // Rows with two lines have no rings, so their zero alphas are only fillers and are not
    // compared.
    if (c.lines == 4) {
        EXPECT_NEAR(Numbers(lines[0]).back(), c.innerAlpha, 1e-7);
        EXPECT_NEAR(Numbers(lines[1]).back(), c.outerAlpha, 1e-7);
    }
}

// The limit itself, 0.01, still shows no rings. Above it the alphas grow with the tension: 0.3 *
// 0.011 = 0.0033 for the inner ring and 0.22 * 0.011 = 0.00242 for the outer.
INSTANTIATE_TEST_SUITE_P(Tensions, HubMarkerRings,
                         ::testing::Values(RingCase{0.0f, 2, 0, 0}, RingCase{0.01f, 2, 0, 0},
                                           RingCase{0.011f, 4, 0.0033f, 0.00242f}, RingCase{1.0f, 4, 0.3f, 0.22f}));

TEST_F(HubMarkerTest, DrawHubMarker_FullTension_LiftsSwaysAndStretches)
{
    app.dragTension = 1.0f;
    app.animTime = 0.6041f;  // 2.6 t near pi/2: the sway is at its widest
    const std::vector<std::string> lines = Draw();
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<float> inner = Numbers(lines[0]);  // cx cy rx ry width r g b a
    EXPECT_NEAR(inner[0], 150.0f + 2.2f, 1e-3);
    // Full tension lifts the centre by 6 units, from 100 to 94.
    EXPECT_EQ(inner[1], 94.0f);
    EXPECT_EQ(inner[2], 9.0f);
    EXPECT_EQ(inner[4], 1.0f);
    const std::vector<float> outer = Numbers(lines[1]);
    // The outer ring's horizontal radius is only held to 14 plus or minus 1.6, while its vertical
    // radius is exactly 14.
    EXPECT_GE(outer[2], 12.4f);
    EXPECT_LE(outer[2], 15.6f);
    EXPECT_EQ(outer[3], 14.0f);
    EXPECT_NEAR(outer[4], 0.8f, 1e-7);
    const std::vector<float> halo = Numbers(lines[2]);
    EXPECT_NEAR(halo[2], 6.2f, 1e-6);
    const std::vector<float> core = Numbers(lines[3]);
    EXPECT_NEAR(core[2], 2.4f, 1e-6);
    EXPECT_NEAR(core[3], 3.6f, 1e-6);
}

}  // namespace
