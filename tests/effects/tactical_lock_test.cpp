/*
 * Draws the lock-on reticle at chosen lock levels and times and checks the recorded drawing calls.
 * The fixture's Draw sets the lock level and returns the calls as text lines in draw order; the
 * tests pick lines out by index or by call name, turn them into numbers and compare these with
 * positions worked out from a centre, a radius and an angle. The index constants tie the tests to
 * the draw order: a changed segment count or a reordered element shifts what the later indices
 * point at. Values between the unlocked and locked states are checked at lock 0.5 as well as at
 * the ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

constexpr float kPi = 3.1415927f;

// The pointer at screen (400, 250), the window at (100, 50).
class TacticalLockTest : public EffectTest<DrawTacticalLock> {
protected:
    // Hides the base class's one-argument Draw, so a test here has to state its lock level with
    // the time. Only the lock level is set: a scale put into app beforehand still applies.
    std::vector<std::string> Draw(float lock, float t)
    {
        app.lockProgress = lock;
        return EffectTest::Draw(t);
    }
};

// The lines in draw order: 3 arcs of 16, 24 ticks, 4 brackets of 12, the
// crosshair's 4 arms and the 10 sweep lines.
constexpr size_t kFirstTick = 48;
// Each index is the one before plus that element's line count: 48 + 24 = 72, 72 + 4 * 12 = 120,
// 120 + 4 = 124, 124 + 10 = 134. Tests at lock 1 apply the indices up to the crosshair to the
// whole recording, so the ring, dots and light must be drawn after those lines.
constexpr size_t kFirstBracket = 72;
constexpr size_t kFirstCross = 120;
constexpr size_t kFirstSweep = 124;
constexpr size_t kLines = 134;

struct Segment {
    D2D1_POINT_2F from;
    D2D1_POINT_2F to;
    float width;
    D2D1_COLOR_F colour;
};

// The line must be a DrawLine. A DrawEllipse also carries nine numbers and would be misread
// without an error, while a FillEllipse has eight, one too few for n[8].
Segment ParseLine(const std::string& line)
{
    const std::vector<float> n = Numbers(line);  // x0 y0 x1 y1 width r g b a
    return {{n[0], n[1]}, {n[2], n[3]}, n[4], {n[5], n[6], n[7], n[8]}};
}

// Angles are in radians from the right. As y grows downwards, a growing angle turns clockwise on
// screen: about (300, 200), radius 75 at pi / 2 is (300, 275).
void ExpectPoint(D2D1_POINT_2F actual, D2D1_POINT_2F c, float radius, float angle)
{
    EXPECT_NEAR(actual.x, c.x + radius * std::cos(angle), 1e-3);
    EXPECT_NEAR(actual.y, c.y + radius * std::sin(angle), 1e-3);
}

struct CountCase {
    float lock;
    size_t rings;
    size_t fills;  // four dots, then six glow discs
};

class TacticalLockCounts : public TacticalLockTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TacticalLockCounts, DrawTacticalLock_LockLevel_RingDotsAndLightPast002And098)
{
    const CountCase c = GetParam();
    const std::vector<std::string> lines = Draw(c.lock, 1.3f);
    EXPECT_EQ(CallsIn(lines, "DrawLine").size(), kLines);
    EXPECT_EQ(CallsIn(lines, "DrawEllipse").size(), c.rings);
    EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), c.fills);
    // The sum leaves no room for a call of another kind: at full lock 134 + 1 + 10 = 145.
    EXPECT_EQ(lines.size(), kLines + c.rings + c.fills);
}

// The levels sit on and just past each threshold, because both comparisons are strict: exactly
// 0.02 still draws no ring or dots, and exactly 0.98 no glow discs.
INSTANTIATE_TEST_SUITE_P(Levels, TacticalLockCounts,
                         ::testing::Values(CountCase{0.0f, 0, 0}, CountCase{0.02f, 0, 0}, CountCase{0.0201f, 1, 4},
                                           CountCase{0.98f, 1, 4}, CountCase{0.9801f, 1, 10},
                                           CountCase{1.0f, 1, 10}));

TEST_F(TacticalLockTest, DrawTacticalLock_Lock_BlendsEveryElementFromCyanToOrange)
{
    // The middle row is the plain average of the ends, e.g. red (0.27 + 1.0) / 2 = 0.635. The
    // rows' alpha of 0 is a filler and is not compared, since alpha differs between elements.
    struct {
        float lock;
        D2D1_COLOR_F colour;
    } const rows[] = {{0.0f, {0.27f, 0.9f, 1.0f, 0}}, {0.5f, {0.635f, 0.8f, 0.63f, 0}}, {1.0f, {1.0f, 0.7f, 0.26f, 0}}};
    for (const auto& row : rows) {
        for (const std::string& line : Draw(row.lock, 0.7f)) {
            const std::vector<float> n = Numbers(line);
            // Counting back from the alpha finds the colour in each kind of call: red is number 5
            // of the nine in a line or ring, but number 4 of the eight in a filled disc.
            const size_t a = n.size() - 1;
            EXPECT_NEAR(n[a - 3], row.colour.r, 1e-6) << line;
            EXPECT_NEAR(n[a - 2], row.colour.g, 1e-6) << line;
            EXPECT_NEAR(n[a - 1], row.colour.b, 1e-6) << line;
        }
    }
}

TEST_F(TacticalLockTest, DrawTacticalLock_TimeZeroUnlocked_EveryElementAtItsStartAngle)
{
    const std::vector<std::string> lines = Draw(0.0f, 0.0f);
    ASSERT_EQ(lines.size(), kLines);
    const D2D1_POINT_2F c = Centre();  // (300, 200)

    // The first arc starts at angle 0, so x is 300 + 112. Its 16 segments end at index 15; the
    // other two arcs start at 16 and 32, a third of a turn apart.
    const Segment arcStart = ParseLine(lines[0]);
    EXPECT_EQ(arcStart.from.x, 412.0f);
    EXPECT_EQ(arcStart.from.y, 200.0f);
    EXPECT_NEAR(arcStart.width, 2.4f, 1e-6);
    EXPECT_NEAR(arcStart.colour.a, 0.45f, 1e-6);
    ExpectPoint(ParseLine(lines[15]).to, c, 112.0f, 1.25f);  // clockwise to 1.25 rad
    ExpectPoint(ParseLine(lines[16]).from, c, 112.0f, 2.0f * kPi / 3.0f);
    ExpectPoint(ParseLine(lines[32]).from, c, 112.0f, 4.0f * kPi / 3.0f);

    // Ticks run inwards from radius 86, a major one to 75 and a minor one to 80. They stand pi /
    // 12 apart, so six steps lead to pi / 2.
    const Segment major = ParseLine(lines[kFirstTick]);  // points right
    EXPECT_EQ(major.from.x, 386.0f);
    EXPECT_EQ(major.to.x, 375.0f);
    EXPECT_EQ(major.from.y, 200.0f);
    EXPECT_EQ(major.width, 2.0f);
    EXPECT_NEAR(major.colour.a, 0.55f, 1e-6);
    const Segment minor = ParseLine(lines[kFirstTick + 1]);
    ExpectPoint(minor.from, c, 86.0f, kPi / 12.0f);
    ExpectPoint(minor.to, c, 80.0f, kPi / 12.0f);
    EXPECT_NEAR(minor.width, 1.2f, 1e-6);
    EXPECT_NEAR(minor.colour.a, 0.24f, 1e-6);
    ExpectPoint(ParseLine(lines[kFirstTick + 6]).to, c, 75.0f, kPi / 2.0f);  // the next major tick

    // A bracket spans 0.72 rad in 12 segments of 0.06, so segment 6 starts at -0.36 + 6 * 0.06 = 0
    // from its middle.
    const Segment bracket = ParseLine(lines[kFirstBracket]);
    ExpectPoint(bracket.from, c, 74.0f, kPi / 4.0f - 0.36f);
    ExpectPoint(ParseLine(lines[kFirstBracket + 6]).from, c, 74.0f, kPi / 4.0f);  // centred on the diagonal
    ExpectPoint(ParseLine(lines[kFirstBracket + 11]).to, c, 74.0f, kPi / 4.0f + 0.36f);
    EXPECT_NEAR(bracket.width, 3.2f, 1e-6);
    EXPECT_NEAR(bracket.colour.a, 0.3f, 1e-6);

    // Left, right, up, down, each between 11 and 34 from the centre: 300 - 34 = 266 and 300 - 11 =
    // 289. The left and upper arms are drawn inwards, the other two outwards.
    const float arms[4][4] = {{266, 200, 289, 200}, {311, 200, 334, 200}, {300, 166, 300, 189}, {300, 211, 300, 234}};
    for (size_t k = 0; k < 4; ++k) {
        const Segment arm = ParseLine(lines[kFirstCross + k]);
        EXPECT_EQ(arm.from.x, arms[k][0]);
        EXPECT_EQ(arm.from.y, arms[k][1]);
        EXPECT_EQ(arm.to.x, arms[k][2]);
        EXPECT_EQ(arm.to.y, arms[k][3]);
        EXPECT_NEAR(arm.width, 1.6f, 1e-6);
        EXPECT_NEAR(arm.colour.a, 0.62f, 1e-6);
    }

    const Segment lead = ParseLine(lines[kFirstSweep]);
    EXPECT_EQ(lead.from.x, 300.0f);
    EXPECT_EQ(lead.from.y, 200.0f);
    EXPECT_EQ(lead.to.x, 410.0f);
    EXPECT_EQ(lead.to.y, 200.0f);
    EXPECT_NEAR(lead.width, 1.5f, 1e-6);
    EXPECT_NEAR(lead.colour.a, 0.16f, 1e-6);
    // The last of the ten lines trails the lead by 0.45 rad, anticlockwise, with a tenth of its
    // alpha.
    const Segment tail = ParseLine(lines[kFirstSweep + 9]);
    ExpectPoint(tail.to, c, 110.0f, -0.45f);
    EXPECT_NEAR(tail.colour.a, 0.016f, 1e-6);
}

TEST_F(TacticalLockTest, DrawTacticalLock_Lock_ClosesBracketsBrightensThemAndSlowsArcs)
{
    // Each column is linear in the lock: radius 74 - 16 lock, alpha 0.3 + 0.55 lock, spin 2.05 -
    // 1.5 lock. At 0.5 that gives 66, 0.575 and 1.3.
    struct {
        float lock;
        float bracketRadius;
        float bracketAlpha;
        float arcSpin;  // rad/s
    } const rows[] = {{0.0f, 74.0f, 0.3f, 2.05f}, {0.5f, 66.0f, 0.575f, 1.3f}, {1.0f, 58.0f, 0.85f, 0.55f}};
    const float t = 2.0f;
    for (const auto& row : rows) {
        const std::vector<std::string> lines = Draw(row.lock, t);
        const D2D1_POINT_2F c = Centre();
        ExpectPoint(ParseLine(lines[0]).from, c, 112.0f, row.arcSpin * t);
        for (size_t m = 0; m < 4; ++m) {
            const Segment middle = ParseLine(lines[kFirstBracket + 12 * m + 6]);
            // Unlike the arcs, the brackets turn at 0.22 rad/s whatever the lock, which is 0.44
            // rad at t = 2.
            ExpectPoint(middle.from, c, row.bracketRadius, kPi / 4.0f + kPi / 2.0f * m + 0.22f * t);
            EXPECT_NEAR(middle.colour.a, row.bracketAlpha, 1e-6) << row.lock;
        }
    }
}

TEST_F(TacticalLockTest, DrawTacticalLock_PulseRing_GrowsFrom58To120AndFadesEachSecond)
{
    // Only the fraction f of the second counts: radius 58 + 62 f, alpha 0.35 lock (1 - f). At lock
    // 0.5 and t = 7.25 that is 58 + 15.5 = 73.5 and 0.175 * 0.75 = 0.13125. The ring starts at 58
    // even at half lock, where the brackets are still at 66.
    struct {
        float lock;
        float t;
        float radius;
        float alpha;
    } const rows[] = {{1.0f, 3.0f, 58.0f, 0.35f},
                      {1.0f, 3.5f, 89.0f, 0.175f},
                      {1.0f, 3.999f, 119.938f, 0.00035f},
                      {0.5f, 7.0f, 58.0f, 0.175f},
                      {0.5f, 7.25f, 73.5f, 0.13125f}};
    for (const auto& row : rows) {
        const std::vector<std::string> rings = CallsIn(Draw(row.lock, row.t), "DrawEllipse");
        ASSERT_EQ(rings.size(), 1u);
        const std::vector<float> n = Numbers(rings[0]);  // cx cy rx ry width r g b a
        EXPECT_EQ(n[0], 300.0f);
        EXPECT_EQ(n[1], 200.0f);
        EXPECT_NEAR(n[2], row.radius, 2e-3) << row.t;
        EXPECT_EQ(n[3], n[2]);
        EXPECT_NEAR(n[4], 1.6f, 1e-6);
        EXPECT_NEAR(n[8], row.alpha, 2e-5) << row.t;
    }
}

TEST_F(TacticalLockTest, DrawTacticalLock_Locked_DotsMidBracketThenOrangeLightAtCentre)
{
    const float t = kPi / 16.0f;  // sin(8 t) = 1: the light at its brightest
    const std::vector<std::string> fills = CallsIn(Draw(1.0f, t), "FillEllipse");
    ASSERT_EQ(fills.size(), 10u);
    const D2D1_POINT_2F c = Centre();
    for (size_t m = 0; m < 4; ++m) {
        const std::vector<float> dot = Numbers(fills[m]);  // cx cy rx ry r g b a
        ExpectPoint({dot[0], dot[1]}, c, 58.0f, kPi / 4.0f + kPi / 2.0f * m + 0.22f * t);
        EXPECT_NEAR(dot[2], 2.4f, 1e-6);
        EXPECT_NEAR(dot[7], 0.9f, 1e-6);
    }
    // Fills 4 to 9 are the light, from the widest disc, radius 12, to the core, radius 2. Both
    // alphas checked carry the same factor, 0.28 at the peak.
    const std::vector<float> halo = Numbers(fills[4]);
    EXPECT_EQ(halo[0], 300.0f);
    EXPECT_EQ(halo[1], 200.0f);
    EXPECT_EQ(halo[2], 12.0f);
    EXPECT_NEAR(halo[7], 0.14f * 0.28f, 1e-6);
    const std::vector<float> core = Numbers(fills[9]);
    EXPECT_EQ(core[2], 2.0f);
    EXPECT_NEAR(core[7], 0.55f * 0.28f, 1e-6);

    // At the trough the factor falls to 0, yet the discs are still drawn, so the count stays at 10
    // and only the alpha vanishes.
    const std::vector<std::string> dark = CallsIn(Draw(1.0f, 3.0f * kPi / 16.0f), "FillEllipse");  // sin(8 t) = -1
    ASSERT_EQ(dark.size(), 10u);
    EXPECT_NEAR(Numbers(dark[9])[7], 0.0f, 1e-6);
}

// The whole reticle is in surface units: at scale 2 the centre moves to half
// the screen offset, the radii and widths stay the same numbers.
TEST_F(TacticalLockTest, DrawTacticalLock_ScaleTwo_CentreHalvesRadiiStay)
{
    // The scale must be set before Draw. The centre becomes ((400 - 100) / 2, (250 - 50) / 2) =
    // (150, 100).
    app.scale = 2.0f;
    const std::vector<std::string> lines = Draw(1.0f, 0.0f);
    const Segment arc = ParseLine(lines[0]);
    EXPECT_EQ(arc.from.x, 150.0f + 112.0f);
    EXPECT_EQ(arc.from.y, 100.0f);
    EXPECT_NEAR(arc.width, 2.4f, 1e-6);
    const Segment tick = ParseLine(lines[kFirstTick]);
    EXPECT_EQ(tick.from.x, 150.0f + 86.0f);
    EXPECT_EQ(tick.to.x, 150.0f + 75.0f);
    const Segment arm = ParseLine(lines[kFirstCross]);
    EXPECT_EQ(arm.from.x, 150.0f - 34.0f);
    EXPECT_EQ(arm.to.x, 150.0f - 11.0f);
    // At t = 0 nothing has turned yet, and at full lock the bracket and the newly started ring
    // share radius 58.
    ExpectPoint(ParseLine(lines[kFirstBracket + 6]).from, {150.0f, 100.0f}, 58.0f, kPi / 4.0f);
    const std::vector<float> ring = Numbers(CallsIn(lines, "DrawEllipse")[0]);
    EXPECT_EQ(ring[0], 150.0f);
    EXPECT_EQ(ring[2], 58.0f);
    const std::vector<std::string> fills = CallsIn(lines, "FillEllipse");
    EXPECT_NEAR(Numbers(fills[0])[2], 2.4f, 1e-6);
    EXPECT_EQ(Numbers(fills[4])[2], 12.0f);
}

}  // namespace
