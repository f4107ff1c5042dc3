#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

// Numbers of a DrawLine: x0 y0 x1 y1 width r g b a.
// Numbers of a DrawEllipse: cx cy rx ry width r g b a; of a FillEllipse: cx cy rx ry r g b a.

// The focus at surface point (400, 300) at scale 1.
class GyroscopeTest : public EffectTest<DrawGyroscope> {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        Place({100.0f, 100.0f}, {500.0f, 400.0f});
    }
};

float Distance(float x, float y, float cx, float cy)
{
    return std::hypot(x - cx, y - cy);
}

// The first word of each call, run-length coded: "DrawLine*40 ..." .
std::string Shape(const std::vector<std::string>& lines)
{
    std::string shape;
    std::string last;
    int run = 0;
    auto flush = [&] {
        if (run > 0) {
            shape += (shape.empty() ? "" : " ") + last + "*" + std::to_string(run);
        }
    };
    for (const std::string& line : lines) {
        const std::string call = line.substr(0, line.find(' '));
        if (call != last) {
            flush();
            last = call;
            run = 0;
        }
        ++run;
    }
    flush();
    return shape;
}

TEST_F(GyroscopeTest, DrawGyroscope_AnyTime_RingsTicksBeadsCoreAndPulseInOrder)
{
    for (float t : {0.0f, 1.3f, 17.25f}) {
        EXPECT_EQ(Shape(Draw(t)),
                  "DrawLine*64 FillEllipse*6 DrawLine*40 FillEllipse*6 DrawLine*40 FillEllipse*13 DrawEllipse*1")
            << t;
    }
}

TEST_F(GyroscopeTest, DrawGyroscope_AtZero_OuterRingFlatInFarColour)
{
    const std::vector<std::string> lines = CallsIn(Draw(0.0f), "DrawLine");
    for (int m = 0; m < 40; ++m) {
        const std::vector<float> n = Numbers(lines[m]);
        EXPECT_NEAR(Distance(n[0], n[1], 400.0f, 300.0f), 92.0f, 1e-4) << m;
        EXPECT_FLOAT_EQ(n[4], 1.45f) << m;
        EXPECT_EQ(n[5], 0.6f) << m;
        EXPECT_EQ(n[6], 0.42f) << m;
        EXPECT_EQ(n[7], 1.0f) << m;
        EXPECT_FLOAT_EQ(n[8], 0.33575f) << m;
    }
    const std::vector<float> first = Numbers(lines[0]);
    EXPECT_EQ(first[0], 492.0f);
    EXPECT_EQ(first[1], 300.0f);
}

struct TickCase {
    int n;
    float outer;  // distance of the outer end from the centre
    float width;
    float alpha;
};

class GyroscopeTicks : public GyroscopeTest, public ::testing::WithParamInterface<TickCase> {};

// Flat at t = 0: every tick end has depth 0, so k = 0.1 + 0.45 * 0.5.
TEST_P(GyroscopeTicks, StandOutsideOuterRing)
{
    const TickCase c = GetParam();
    const std::vector<float> tick = Numbers(CallsIn(Draw(0.0f), "DrawLine")[40 + c.n]);
    const float angle = static_cast<float>(c.n) * 6.2831855f / 24.0f;
    EXPECT_NEAR(Distance(tick[0], tick[1], 400.0f, 300.0f), 95.0f, 1e-4);
    EXPECT_NEAR(Distance(tick[2], tick[3], 400.0f, 300.0f), c.outer, 1e-4);
    EXPECT_NEAR(std::atan2(tick[3] - 300.0f, tick[2] - 400.0f), std::remainder(angle, 6.2831855f), 1e-5);
    EXPECT_EQ(tick[4], c.width);
    EXPECT_EQ(tick[5], 0.27f);
    EXPECT_FLOAT_EQ(tick[8], c.alpha);
}

INSTANTIATE_TEST_SUITE_P(AtZero, GyroscopeTicks,
                         ::testing::Values(TickCase{0, 104.0f, 1.5f, 0.325f}, TickCase{1, 98.0f, 1.0f, 0.17875f},
                                           TickCase{6, 104.0f, 1.5f, 0.325f}, TickCase{13, 98.0f, 1.0f, 0.17875f},
                                           TickCase{18, 104.0f, 1.5f, 0.325f}));

// Ring 0's first point (angle 0) is untouched by the turn about x: turned by
// b = 0.4 t about y it leaves the screen plane by -92 sin b, then by c = 0.3 t
// about z, and perspective from 520 units shrinks it as it recedes.
TEST_F(GyroscopeTest, DrawGyroscope_Tumbling_FirstPointTurnedAboutYThenZInPerspective)
{
    for (float t : {2.0f, 5.5f, 9.0f}) {
        const std::vector<float> first = Numbers(CallsIn(Draw(t), "DrawLine")[0]);
        const float b = 0.4f * t;
        const float c = 0.3f * t;
        const float reach = 92.0f * std::cos(b) * 520.0f / (520.0f + 92.0f * std::sin(b));
        EXPECT_NEAR(first[0], 400.0f + reach * std::cos(c), 1e-3) << t;
        EXPECT_NEAR(first[1], 300.0f + reach * std::sin(c), 1e-3) << t;
    }
}

// With the turn about x at a quarter turn, ring 0's quarter point (angle
// pi / 2) stands straight out of its plane: turned by b about y it lies
// 92 sin b across and 92 cos b toward the viewer, then by c about z.
TEST_F(GyroscopeTest, DrawGyroscope_QuarterTurnAboutX_QuarterPointTurnedOutOfPlane)
{
    const float t = 1.5707964f / 0.55f;
    const std::vector<float> quarter = Numbers(CallsIn(Draw(t), "DrawLine")[10]);
    const float b = 0.4f * t;
    const float c = 0.3f * t;
    const float reach = 92.0f * std::sin(b) * 520.0f / (520.0f - 92.0f * std::cos(b));
    EXPECT_NEAR(quarter[0], 400.0f + reach * std::cos(c), 1e-2);
    EXPECT_NEAR(quarter[1], 300.0f + reach * std::sin(c), 1e-2);
}

// The tick shade divides the outer end's depth by the ring's radius 92, not
// by the tick's 104, so over a tumble the major ticks run a little past the
// 0.1 to 0.55 of the ring's own range.
TEST_F(GyroscopeTest, DrawGyroscope_Tumbling_MajorTickShadeRunsPastRingRange)
{
    float faintest = 1.0f;
    float brightest = 0.0f;
    for (int step = 0; step < 300; ++step) {
        const std::vector<std::string> lines = CallsIn(Draw(0.1f * static_cast<float>(step)), "DrawLine");
        for (int n = 0; n < 24; n += 6) {
            const float alpha = Numbers(lines[40 + n])[8];
            faintest = std::min(faintest, alpha);
            brightest = std::max(brightest, alpha);
        }
    }
    EXPECT_LT(faintest, 0.095f);
    EXPECT_GT(faintest, 0.065f);
    EXPECT_GT(brightest, 0.555f);
    EXPECT_LT(brightest, 0.585f);
}

// Colour, alpha and width of a segment all follow its nearness w: the width
// gives w back, and from it the side and the alpha must agree.
TEST_F(GyroscopeTest, DrawGyroscope_Tumbling_SegmentSideAlphaAndWidthAgree)
{
    int nearCount = 0;
    int farCount = 0;
    for (float t : {0.37f, 1.9f, 4.4f, 9.05f, 33.3f}) {
        const std::vector<std::string> lines = CallsIn(Draw(t), "DrawLine");
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i >= 40 && i < 64) {
                continue;  // ticks
            }
            const std::vector<float> n = Numbers(lines[i]);
            const float w = (n[4] - 0.9f) / 1.1f;
            ASSERT_GE(n[4], 0.9f);
            ASSERT_LE(n[4], 2.0f);
            if (n[5] == 0.27f) {
                ++nearCount;
                EXPECT_GT(w, 0.5f - 1e-6f) << t << " " << i;
                EXPECT_NEAR(n[8], 0.12f + 0.55f * w, 1e-5) << t << " " << i;
            } else {
                ++farCount;
                EXPECT_EQ(n[5], 0.6f);
                EXPECT_LE(w, 0.5f + 1e-6f) << t << " " << i;
                EXPECT_NEAR(n[8], 0.85f * (0.12f + 0.55f * w), 1e-5) << t << " " << i;
            }
        }
    }
    EXPECT_GT(nearCount, 0);
    EXPECT_GT(farCount, 0);
}

struct PulseCase {
    float t;
    float radius;
    float alpha;
};

class GyroscopePulse : public GyroscopeTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(GyroscopePulse, GrowsAndFadesEveryPeriod)
{
    const PulseCase c = GetParam();
    const std::vector<float> pulse = Numbers(CallsIn(Draw(c.t), "DrawEllipse")[0]);
    EXPECT_EQ(pulse[0], 400.0f);
    EXPECT_EQ(pulse[1], 300.0f);
    EXPECT_NEAR(pulse[2], c.radius, 1e-4);
    EXPECT_EQ(pulse[2], pulse[3]);
    EXPECT_FLOAT_EQ(pulse[4], 1.2f);
    EXPECT_NEAR(pulse[8], c.alpha, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Times, GyroscopePulse,
                         ::testing::Values(PulseCase{0.0f, 18.0f, 0.2f}, PulseCase{0.7f, 38.0f, 0.1f},
                                           PulseCase{1.4f, 18.0f, 0.2f}, PulseCase{2.45f, 48.0f, 0.05f}));

struct ScaleCase {
    float scale;
    float cx;  // the focus on the surface
    float cy;
};

class GyroscopeScale : public GyroscopeTest, public ::testing::WithParamInterface<ScaleCase> {};

// Only the centre moves with the scale: ring, bead, core and pulse keep their
// surface-unit sizes and so grow on screen with the DPI.
TEST_P(GyroscopeScale, CentreConvertedSizesInSurfaceUnits)
{
    const ScaleCase c = GetParam();
    app.scale = c.scale;
    const std::vector<std::string> lines = Draw(0.0f);
    const std::vector<float> ring = Numbers(CallsIn(lines, "DrawLine")[0]);
    EXPECT_EQ(ring[0], c.cx + 92.0f);
    EXPECT_EQ(ring[1], c.cy);
    EXPECT_FLOAT_EQ(ring[4], 1.45f);
    const std::vector<std::string> fills = CallsIn(lines, "FillEllipse");
    const std::vector<float> bead = Numbers(fills[0]);
    EXPECT_EQ(bead[0], c.cx + 92.0f);
    EXPECT_EQ(bead[1], c.cy);
    EXPECT_EQ(bead[2], 4.0f);
    EXPECT_EQ(bead[4], 0.82f);
    EXPECT_FLOAT_EQ(bead[7], 0.14f * 0.75f);
    const std::vector<float> core = Numbers(fills[18]);
    EXPECT_EQ(core[0], c.cx);
    EXPECT_EQ(core[2], 16.0f);
    EXPECT_EQ(core[4], 0.27f);
    EXPECT_FLOAT_EQ(core[7], 0.14f * 0.55f);
    const std::vector<float> dot = Numbers(fills[24]);
    EXPECT_FLOAT_EQ(dot[2], 2.4f);
    EXPECT_EQ(dot[4], 0.82f);
    EXPECT_EQ(dot[7], 0.95f);
    EXPECT_EQ(Numbers(CallsIn(lines, "DrawEllipse")[0])[2], 18.0f);
}

INSTANTIATE_TEST_SUITE_P(Scales, GyroscopeScale,
                         ::testing::Values(ScaleCase{1.0f, 400.0f, 300.0f}, ScaleCase{2.0f, 200.0f, 150.0f}));

}  // namespace
