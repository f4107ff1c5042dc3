#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

// Numbers of a DrawLine: x0 y0 x1 y1 width r g b a.
// Numbers of a DrawEllipse: cx cy rx ry width r g b a; of a FillEllipse: cx cy rx ry r g b a.

// Bubble 0 has every seed 0: radius 6, cyan body, lane 110 pixels left of
// the focus, rising at 0.16 cycles a second from the start of its cycle.
constexpr float kMidRise = 3.125f;      // L = 0.5 exactly
constexpr float kPopStarts = 5.875f;    // L = 0.94 exactly
constexpr float kHalfPopped = 6.0625f;  // L = 0.97
constexpr int kBubbleCalls = 28;        // 3 fills, rim glow, 2 arcs, outline, highlight arc, dot

// The focus at surface point (400, 300) at scale 1.
class BubblesTest : public EffectTest<DrawBubbles> {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        Place({100.0f, 100.0f}, {500.0f, 400.0f});
    }
    // Where bubble 0 sits on the surface at time t and rise L.
    D2D1_POINT_2F BubbleZeroCentre(float t, float rise) const
    {
        const float x = app.focusX - 110.0f + 7.0f * std::sin(0.9f * t);
        const float y = app.focusY + 74.0f - 190.0f * rise;
        return {(x - app.windowLeft) / app.scale, (y - app.windowTop) / app.scale};
    }
    // True when the frame opens with bubble 0's body: its size, colour and
    // lane, wherever it is in its rise.
    bool OpensWithBubbleZero(const std::vector<std::string>& lines, float t) const
    {
        const std::vector<float> body = Numbers(lines.at(0));
        return lines[0].rfind("FillEllipse", 0) == 0 && body[2] == 6.0f && body[4] == 0.27f &&
               std::fabs(body[0] - BubbleZeroCentre(t, 0.0f).x) < 1e-3f;
    }
};

std::string Call(const std::string& line)
{
    return line.substr(0, line.find(' '));
}

struct CallCase {
    int index;  // within bubble 0's calls
    const char* call;
    float size;   // radius of an ellipse, width of a line
    float width;  // stroke width of an outline
    float red;
    float alpha;
};

class BubbleZeroMidRise : public BubblesTest, public ::testing::WithParamInterface<CallCase> {};

// At mid-rise the envelope is 1: every alpha is its full value, and the
// bubble sits 21 pixels above the focus.
TEST_P(BubbleZeroMidRise, FullEnvelopeAlphas)
{
    const CallCase c = GetParam();
    const std::vector<std::string> lines = Draw(kMidRise);
    ASSERT_TRUE(OpensWithBubbleZero(lines, kMidRise));
    const std::string& line = lines[c.index];
    ASSERT_EQ(Call(line), c.call) << line;
    const std::vector<float> n = Numbers(line);
    const float alpha = n.back();
    const float red = n[n.size() - 4];
    EXPECT_FLOAT_EQ(alpha, c.alpha) << line;
    EXPECT_EQ(red, c.red) << line;
    if (Call(line) == "DrawLine") {
        EXPECT_FLOAT_EQ(n[4], c.size) << line;
        return;
    }
    const D2D1_POINT_2F centre = BubbleZeroCentre(kMidRise, 0.5f);
    if (c.index != kBubbleCalls - 1) {  // the dot sits off centre
        EXPECT_NEAR(n[0], centre.x, 1e-4) << line;
        EXPECT_EQ(n[1], 279.0f) << line;
    }
    EXPECT_FLOAT_EQ(n[2], c.size) << line;
    if (Call(line) == "DrawEllipse") {
        EXPECT_FLOAT_EQ(n[4], c.width) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, BubbleZeroMidRise,
                         ::testing::Values(CallCase{0, "FillEllipse", 6.0f, 0, 0.27f, 0.04f},
                                           CallCase{1, "FillEllipse", 4.0f, 0, 0.27f, 0.04f},
                                           CallCase{2, "FillEllipse", 2.0f, 0, 0.27f, 0.068f},
                                           CallCase{3, "DrawEllipse", 6.0f, 2.8f, 0.6f, 0.22f},
                                           CallCase{4, "DrawLine", 1.7f, 0, 0.27f, 0.42f},
                                           CallCase{11, "DrawLine", 1.7f, 0, 0.27f, 0.42f},
                                           CallCase{12, "DrawLine", 1.7f, 0, 0.6f, 0.42f},
                                           CallCase{19, "DrawLine", 1.7f, 0, 0.6f, 0.42f},
                                           CallCase{20, "DrawEllipse", 6.0f, 1.0f, 0.82f, 0.62f},
                                           CallCase{21, "DrawLine", 1.3f, 0, 0.82f, 0.55f},
                                           CallCase{26, "DrawLine", 1.3f, 0, 0.82f, 0.55f},
                                           CallCase{27, "FillEllipse", 1.5f, 0, 0.82f, 0.7f}));

struct ArcCase {
    int first;  // index of the arc's first line within bubble 0's calls
    int lines;
    float from;  // angle of the first point
    float step;  // angle between points
    float reach;
};

class BubbleZeroArcs : public BubblesTest, public ::testing::WithParamInterface<ArcCase> {};

// Cyan on the right from upper to lower right (y points down), violet on the
// left from lower to upper left, the highlight from the left to the top.
TEST_P(BubbleZeroArcs, SideAndReach)
{
    const ArcCase c = GetParam();
    const std::vector<std::string> lines = Draw(kMidRise);
    const D2D1_POINT_2F centre = BubbleZeroCentre(kMidRise, 0.5f);
    for (int k = 0; k <= c.lines; ++k) {
        const std::vector<float> n = Numbers(lines[c.first + (k < c.lines ? k : k - 1)]);
        const float x = k < c.lines ? n[0] : n[2];
        const float y = k < c.lines ? n[1] : n[3];
        const float angle = c.from + static_cast<float>(k) * c.step;
        EXPECT_NEAR(std::hypot(x - centre.x, y - centre.y), c.reach, 1e-4) << k;
        EXPECT_NEAR(std::atan2(y - centre.y, x - centre.x), std::remainder(angle, 6.2831855f), 1e-4) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Arcs, BubbleZeroArcs,
                         ::testing::Values(ArcCase{4, 8, -0.7f, 0.225f, 6.0f}, ArcCase{12, 8, 2.3f, 0.225f, 6.0f},
                                           ArcCase{21, 6, 3.55f, 1.0f / 6.0f, 0.76f * 6.0f}));

TEST_F(BubblesTest, DrawBubbles_MidRise_HighlightDotUpperLeft)
{
    const std::vector<float> dot = Numbers(Draw(kMidRise)[kBubbleCalls - 1]);
    const D2D1_POINT_2F centre = BubbleZeroCentre(kMidRise, 0.5f);
    EXPECT_NEAR(dot[0] - centre.x, 0.68f * 6.0f * std::cos(3.9f), 1e-4);
    EXPECT_NEAR(dot[1] - centre.y, 0.68f * 6.0f * std::sin(3.9f), 1e-4);
}

struct PopCase {
    float t;
    float rise;
    bool ring;
    float radius;
    float alpha;
};

class BubbleZeroPop : public BubblesTest, public ::testing::WithParamInterface<PopCase> {};

TEST_P(BubbleZeroPop, RingOnlyAfterNinetyFourPercent)
{
    const PopCase c = GetParam();
    const std::vector<std::string> lines = Draw(c.t);
    ASSERT_TRUE(OpensWithBubbleZero(lines, c.t));
    EXPECT_NEAR(Numbers(lines[0])[1], BubbleZeroCentre(c.t, c.rise).y, 1e-3);
    const std::vector<float> next = Numbers(lines[kBubbleCalls]);
    const D2D1_POINT_2F centre = BubbleZeroCentre(c.t, c.rise);
    const bool ring = Call(lines[kBubbleCalls]) == "DrawEllipse" && std::fabs(next[0] - centre.x) < 1e-3f &&
                      std::fabs(next[1] - centre.y) < 1e-3f;
    // The envelope scales the body and lifts the outline.
    const float e = std::sin(3.1415927f * c.rise);
    EXPECT_NEAR(Numbers(lines[0]).back(), 0.04f * e, 1e-5);
    EXPECT_NEAR(Numbers(lines[20]).back(), 0.32f + 0.3f * e, 1e-5);
    ASSERT_EQ(ring, c.ring);
    if (ring) {
        EXPECT_NEAR(next[2], c.radius, 1e-4);
        EXPECT_FLOAT_EQ(next[4], 1.1f);
        EXPECT_EQ(next[5], 0.82f);
        EXPECT_NEAR(next[8], c.alpha, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(Rises, BubbleZeroPop,
                         ::testing::Values(PopCase{kPopStarts, 0.94f, false, 0, 0},
                                           PopCase{std::nextafter(kPopStarts, 7.0f), 0.94f, true, 6.0f, 0.4f},
                                           PopCase{kHalfPopped, 0.97f, true, 1.225f * 6.0f, 0.2f}));

struct EnvelopeCase {
    float t;
    bool drawn;
};

class BubbleZeroEnvelope : public BubblesTest, public ::testing::WithParamInterface<EnvelopeCase> {};

// A bubble too faint to see (envelope at most 0.01) is skipped altogether.
TEST_P(BubbleZeroEnvelope, SkippedAtEndsOfCycle)
{
    const EnvelopeCase c = GetParam();
    EXPECT_EQ(OpensWithBubbleZero(Draw(c.t), c.t), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Rises, BubbleZeroEnvelope,
                         ::testing::Values(EnvelopeCase{0.0f, false}, EnvelopeCase{0.01875f, false},  // L = 0.003
                                           EnvelopeCase{0.025f, true},                              // L = 0.004
                                           EnvelopeCase{kMidRise, true}, EnvelopeCase{6.24f, false},  // L = 0.9984
                                           EnvelopeCase{6.25f, false}));

// Each drawn bubble is the same 28 calls, with the pop ring as a 29th in the
// last stretch of its rise.
TEST_F(BubblesTest, DrawBubbles_AnyTime_EachBubbleDrawsTheSameCalls)
{
    const std::vector<std::string> bubble = {
        "FillEllipse", "FillEllipse", "FillEllipse", "DrawEllipse", "DrawLine", "DrawLine", "DrawLine",
        "DrawLine",    "DrawLine",    "DrawLine",    "DrawLine",    "DrawLine", "DrawLine", "DrawLine",
        "DrawLine",    "DrawLine",    "DrawLine",    "DrawLine",    "DrawLine", "DrawLine", "DrawEllipse",
        "DrawLine",    "DrawLine",    "DrawLine",    "DrawLine",    "DrawLine", "DrawLine", "FillEllipse"};
    int mostDrawn = 0;
    int pops = 0;
    for (int step = 0; step < 40; ++step) {
        const float t = 0.75f * static_cast<float>(step);
        const std::vector<std::string> lines = Draw(t);
        size_t at = 0;
        int drawn = 0;
        while (at < lines.size()) {
            for (const std::string& call : bubble) {
                ASSERT_LT(at, lines.size()) << t;
                ASSERT_EQ(Call(lines[at++]), call) << t;
            }
            ++drawn;
            if (at < lines.size() && Call(lines[at]) == "DrawEllipse") {
                ++pops;
                ++at;
            }
        }
        ASSERT_LE(drawn, 14) << t;
        mostDrawn = std::max(mostDrawn, drawn);
    }
    EXPECT_EQ(mostDrawn, 14);
    EXPECT_GT(pops, 0);
}

struct ScaleCase {
    float scale;
    float focusX;  // the focus on the surface
    float focusY;
};

class BubblesScale : public BubblesTest, public ::testing::WithParamInterface<ScaleCase> {};

// The lane and the rise are screen pixels and shrink in surface units as the
// scale grows; the radius and the widths are surface units and stay.
TEST_P(BubblesScale, PlaceInPixelsSizeInSurfaceUnits)
{
    const ScaleCase c = GetParam();
    app.scale = c.scale;
    const std::vector<std::string> lines = Draw(kMidRise);
    const std::vector<float> body = Numbers(lines[0]);
    const float sway = 7.0f * std::sin(0.9f * kMidRise);
    EXPECT_NEAR(body[0], c.focusX + (-110.0f + sway) / c.scale, 1e-4);
    EXPECT_NEAR(body[1], c.focusY - 21.0f / c.scale, 1e-4);
    EXPECT_EQ(body[2], 6.0f);
    const std::vector<float> glow = Numbers(lines[3]);
    EXPECT_EQ(glow[2], 6.0f);
    EXPECT_FLOAT_EQ(glow[4], 2.8f);
    const std::vector<float> arc = Numbers(lines[4]);
    EXPECT_NEAR(std::hypot(arc[0] - body[0], arc[1] - body[1]), 6.0f, 1e-4);
    EXPECT_FLOAT_EQ(arc[4], 1.7f);
}

INSTANTIATE_TEST_SUITE_P(Scales, BubblesScale,
                         ::testing::Values(ScaleCase{1.0f, 400.0f, 300.0f}, ScaleCase{2.0f, 200.0f, 150.0f}));

}  // namespace
