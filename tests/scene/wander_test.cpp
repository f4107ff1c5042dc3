/*
 * Checks how SteerHub moves the hub towards a wander target and how PickWanderTarget chooses one.
 * HeadFor fixes the hub, the target and the cruise speed, so a single 0.05 s step can be compared
 * with worked numbers. SteerHub replaces a target that is reached or too old, while the
 * PickWanderTarget tests call the choice directly and check its ranges and odds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "geometry/layout.h"
#include "scene/wander.h"
#include "support/fixture.h"

namespace {

class WanderTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // Seeded before the layout is built, so the random values drawn there and later in the
        // test repeat from run to run.
        std::srand(5);
        RebuildLayout(app);
    }
    // Heading for a fixed target, from (500, 500), with the wobble at zero.
    void HeadFor(float targetX, float targetY)
    {
        app.hubX = 500.0f;
        app.hubY = 500.0f;
        app.targetX = targetX;
        app.targetY = targetY;
        app.hasTarget = true;
        app.targetAge = 0.0f;
        app.animTime = 0.0f;
        app.wanderPhase = 0.0f;
        app.wanderSpeed = 120.0f;
    }
    SpiderApp app;
};

TEST_F(WanderTest, SteerHub_FromRest_FirstStepAcceleratesTowardTarget)
{
    HeadFor(800.0f, 500.0f);
    SteerHub(app, 0.05f);
    const float expectedSpeed = 120.0f * (1.0f - std::exp(-0.09f));
    EXPECT_NEAR(expectedSpeed, 10.33f, 0.01f);
    EXPECT_NEAR(app.velocityX, expectedSpeed, 1e-4);
    EXPECT_NEAR(app.velocityY, 0.0f, 1e-5);
    // The hub moves with the velocity of this same step: 10.33 * 0.05 = 0.516. With the velocity
    // from before the step it would not have moved.
    EXPECT_NEAR(app.hubX - 500.0f, 0.516f, 0.001f);
    EXPECT_EQ(app.hubY, 500.0f);
}

struct TurnCase {
    float units;
    float fraction;
};

class SteerHubTurn : public WanderTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(SteerHubTurn, ClosesShareOfHeadingErrorPerStep)
{
    const TurnCase c = GetParam();
    const float angle = 0.5f;
    // The hub starts at (500, 500), so the target lies at an angle of 0.5 rad. 30 units, the
    // nearest case, is still outside the 24 px arrival radius, so the target is kept.
    HeadFor(500.0f + c.units * std::cos(angle), 500.0f + c.units * std::sin(angle));
    app.velocityX = 100.0f;  // heading 0, error 0.5 rad
    SteerHub(app, 0.05f);
    const float heading = std::atan2(app.velocityY, app.velocityX);
    EXPECT_NEAR(heading / angle, c.fraction, 0.002f) << c.units << " units";
}

// Close targets are turned to faster, which keeps the hub from circling them. At 30 and 50 units a
// step closes 1 - exp(-0.35) = 29.5 % of the error, at 1000 units 13.2 %.
INSTANTIATE_TEST_SUITE_P(Distances, SteerHubTurn,
                         ::testing::Values(TurnCase{30.0f, 0.295f}, TurnCase{50.0f, 0.295f}, TurnCase{100.0f, 0.213f},
                                           TurnCase{1000.0f, 0.132f}));

TEST_F(WanderTest, SteerHub_SlowCruise_NeverAimsBelowMinimumSpeed)
{
    HeadFor(1500.0f, 500.0f);
    app.wanderSpeed = 10.0f;
    SteerHub(app, 0.05f);
    // The cruise speed of 10 is raised to 26, and one step from rest reaches 8.6 % of that.
    EXPECT_NEAR(app.velocityX, 26.0f * (1.0f - std::exp(-0.09f)), 1e-4);
}

TEST_F(WanderTest, SteerHub_TargetOlderThanNineSeconds_PicksNewOne)
{
    HeadFor(1500.0f, 500.0f);
    // 8.96 + 0.05 = 9.01 s, just past the limit; the target is 1000 px away, so arrival can't be
    // the cause.
    app.targetAge = 8.96f;
    SteerHub(app, 0.05f);
    EXPECT_TRUE(app.hasTarget);
    EXPECT_EQ(app.targetAge, 0.0f);
    EXPECT_FALSE(app.targetX == 1500.0f && app.targetY == 500.0f);
}

TEST_F(WanderTest, SteerHub_ArrivalRadius_ReplacesOnlyInside)
{
    HeadFor(524.0f, 500.0f);  // exactly 24 px: not arrived
    SteerHub(app, 0.05f);
    // The distance is taken before the hub moves; after the step it would be below 24 and the
    // target would be replaced.
    EXPECT_EQ(app.targetX, 524.0f);
    HeadFor(523.9f, 500.0f);
    SteerHub(app, 0.05f);
    EXPECT_NE(app.targetX, 523.9f);
    EXPECT_EQ(app.targetAge, 0.0f);
}

TEST_F(WanderTest, SteerHub_Dragging_HoldsHubAndZeroesVelocity)
{
    HeadFor(1500.0f, 500.0f);
    app.dragging = true;
    app.velocityX = 50.0f;
    SteerHub(app, 0.05f);
    EXPECT_EQ(app.velocityX, 0.0f);
    EXPECT_EQ(app.hubX, 500.0f);
    // A target does not age while the hub is held.
    EXPECT_EQ(app.targetAge, 0.0f);
}

TEST_F(WanderTest, SteerHub_HeldAgainstEdge_StaysOnMonitor)
{
    HeadFor(5000.0f, 500.0f);  // beyond the monitor: the hub is held 4 px inside
    app.hubX = 1915.0f;
    // About 9 px in this step, which would carry the hub to about 1924 without the limit at 1920 -
    // 4.
    app.velocityX = 190.0f;
    SteerHub(app, 0.05f);
    EXPECT_EQ(app.hubX, 1916.0f);
}

TEST_F(WanderTest, PickWanderTarget_SingleMonitor_KeepsMarginsAndRanges)
{
    port::SetMonitors({{{0, 0, 1920, 1080}, 144}});
    UseShcore();
    RebuildLayout(app);
    for (int i = 0; i < 300; ++i) {
        PickWanderTarget(app);
        EXPECT_GE(app.targetX, 60.0f);  // 40 px at 1.5 scale
        EXPECT_LE(app.targetX, 1860.0f);
        EXPECT_GE(app.targetY, 60.0f);
        EXPECT_LE(app.targetY, 1020.0f);
        EXPECT_GE(app.wanderSpeed, 85.0f * 1.5f);
        EXPECT_LT(app.wanderSpeed, 190.0f * 1.5f);
        EXPECT_GE(app.wanderPhase, 0.0f);
        EXPECT_LT(app.wanderPhase, 6.2831855f);
        EXPECT_TRUE(app.hasTarget);
    }
}

TEST_F(WanderTest, PickWanderTarget_SingleMonitor_StillDrawsBeforeChoosing)
{
    // One draw for the monitor comes first even with nothing to choose; the
    // hub is far off, so the first candidate is taken.
    app.hubX = -5000.0f;
    app.hubY = -5000.0f;
    std::srand(99);
    PickWanderTarget(app);
    const float first = app.targetX;
    std::srand(99);
    // Replays the sequence and skips the monitor draw, so the next value is the one used for x. An
    // added or reordered draw in PickWanderTarget breaks this.
    std::rand();
    const float u = UniformDraw();
    EXPECT_EQ(first, 40.0f + (1880.0f - 40.0f) * u);
}

TEST_F(WanderTest, PickWanderTarget_TwoMonitors_MostlyTheOtherOne)
{
    port::SetMonitors({{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 96}});
    RebuildLayout(app);
    int onOther = 0;
    const int picks = 2000;
    for (int i = 0; i < picks; ++i) {
        // Reset for each pick, so the left monitor stays the hub's own and the right one the
        // other.
        app.hubX = 960.0f;
        app.hubY = 540.0f;
        PickWanderTarget(app);
        onOther += app.targetX >= 1920.0f ? 1 : 0;
    }
    // 70 % by choice, half of the other 30 % by the plain draw.
    EXPECT_NEAR(static_cast<double>(onOther) / picks, 0.85, 0.04);
}

TEST_F(WanderTest, PickWanderTarget_TinyMonitor_UsesWholeExtent)
{
    port::SetMonitors({{{0, 0, 60, 1080}, 96}});
    RebuildLayout(app);
    for (int i = 0; i < 100; ++i) {
        PickWanderTarget(app);
        // Margins of 40 px on both sides of a 60 px width would leave the inverted range 40..20,
        // so x uses the whole width. The axes are judged separately: y keeps its margin.
        EXPECT_GE(app.targetX, 0.0f);
        EXPECT_LE(app.targetX, 60.0f);
        EXPECT_GE(app.targetY, 40.0f);
    }
}

}  // namespace
