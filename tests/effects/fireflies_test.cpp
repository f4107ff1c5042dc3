#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

// The pointer at screen (400, 250), the window at (100, 50).
using FirefliesTest = EffectTest<DrawFireflies>;

// FillEllipse cx cy rx ry solid r g b a
struct Dot {
    float x;
    float y;
    float radius;
    D2D1_COLOR_F colour;
};

Dot ParseDot(const std::string& line)
{
    const std::vector<float> n = Numbers(line);
    return {n[0], n[1], n[2], {n[4], n[5], n[6], n[7]}};
}

// Each firefly is nine fills: trail k = 2, trail k = 1, six glow discs, core.
constexpr size_t kFillsEach = 9;
constexpr size_t kCore = 8;

Dot FillOf(const std::vector<std::string>& lines, size_t firefly, size_t fill)
{
    return ParseDot(lines[firefly * kFillsEach + fill]);
}

TEST_F(FirefliesTest, DrawFireflies_AnyTime_NineFilledCirclesPerFireflyOnly)
{
    for (float t : {0.0f, 2.5f, 613.0f}) {
        const std::vector<std::string> lines = Draw(t);
        EXPECT_EQ(lines.size(), 162u) << t;
        EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), 162u) << t;
    }
}

TEST_F(FirefliesTest, DrawFireflies_FireflyZeroAtTimeZero_AllSeedsZero)
{
    const std::vector<std::string> lines = Draw(0.0f);
    const Dot core = FillOf(lines, 0, kCore);
    EXPECT_EQ(core.x, 400.0f - 140.0f - 100.0f);
    EXPECT_EQ(core.y, 250.0f - 67.0f - 50.0f);
    EXPECT_EQ(core.radius, 1.5f);
    const float b = 0.3625f;
    EXPECT_NEAR(core.colour.a, 0.35f + 0.65f * b, 1e-6);
    EXPECT_NEAR(core.colour.r, 0.72f, 1e-6);
    EXPECT_NEAR(core.colour.g, 1.0f, 1e-6);
    EXPECT_NEAR(core.colour.b, 0.48f, 1e-6);
    const Dot halo = FillOf(lines, 0, 2);
    EXPECT_EQ(halo.x, core.x);
    EXPECT_EQ(halo.y, core.y);
    EXPECT_EQ(halo.radius, 10.0f);
    EXPECT_NEAR(halo.colour.a, 0.14f * 0.55f * b, 1e-6);
    // The trail lies behind on the path: clock -0.28, then -0.14.
    const Dot far = FillOf(lines, 0, 0);
    const Dot near = FillOf(lines, 0, 1);
    EXPECT_NEAR(far.radius, 0.6f, 1e-6);
    EXPECT_NEAR(far.colour.a, 0.1f * b, 1e-6);
    EXPECT_NEAR(near.radius, 0.95f, 1e-6);
    EXPECT_NEAR(near.colour.a, 0.2f * b, 1e-6);
    EXPECT_NEAR(near.x, 300.0f - 144.3835f, 1e-3);
    EXPECT_NEAR(near.y, 200.0f - 67.1563f, 1e-3);
}

// Seeds h1 0.9414, h2 0.6858, h3 0.9488, h4 0.6505, h5 0.4990 put firefly 1
// at its clock u = 2 pi h4 here, with brightness 0.1633; a double-precision
// hash would put it elsewhere.
TEST_F(FirefliesTest, DrawFireflies_FireflyOneAtTimeZero_SinglePrecisionSeeds)
{
    const std::vector<std::string> lines = Draw(0.0f);
    const Dot core = FillOf(lines, 1, kCore);
    EXPECT_NEAR(core.x, 300.0f + 149.9467f, 0.05);
    EXPECT_NEAR(core.y, 200.0f + 43.6673f, 0.05);
    EXPECT_NEAR(core.colour.a, 0.35f + 0.65f * 0.1633f, 1e-3);
    EXPECT_NEAR(core.colour.r, 1.0f, 1e-6);
    EXPECT_NEAR(core.colour.g, 0.84f, 1e-6);
    EXPECT_NEAR(core.colour.b, 0.38f, 1e-6);
    EXPECT_NEAR(FillOf(lines, 1, 2).radius, 10.0f + 4.0f * 0.9488f, 4e-4);
}

// Every fill of a firefly follows from its brightness b (0.15 to 1): trail
// 0.1 b and 0.2 b, glow intensity 0.55 b, core 0.35 + 0.65 b; glow discs of
// radius n r / 6 about the core; colour by index.
TEST_F(FirefliesTest, DrawFireflies_ManyTimes_FillsFollowBrightnessAndStayNearFocus)
{
    for (float t : {0.0f, 0.9f, 5.3f, 37.0f, 1234.5f}) {
        const std::vector<std::string> lines = Draw(t);
        ASSERT_EQ(lines.size(), 162u);
        for (size_t i = 0; i < 18; ++i) {
            const Dot core = FillOf(lines, i, kCore);
            const float b = (core.colour.a - 0.35f) / 0.65f;
            EXPECT_GE(b, 0.15f - 1e-6f) << i << " at " << t;
            EXPECT_LE(b, 1.0f + 1e-6f) << i << " at " << t;
            EXPECT_NEAR(FillOf(lines, i, 0).colour.a, 0.1f * b, 1e-5);
            EXPECT_NEAR(FillOf(lines, i, 1).colour.a, 0.2f * b, 1e-5);
            const Dot halo = FillOf(lines, i, 2);
            EXPECT_GE(halo.radius, 10.0f);
            EXPECT_LT(halo.radius, 14.0f);
            for (size_t n = 6; n >= 1; --n) {
                const Dot disc = FillOf(lines, i, 8 - n);
                EXPECT_EQ(disc.x, core.x);
                EXPECT_EQ(disc.y, core.y);
                EXPECT_NEAR(disc.radius, halo.radius * n / 6.0f, 1e-5);
                EXPECT_NEAR(disc.colour.a, (n == 1 ? 0.55f : 0.14f) * 0.55f * b, 1e-5);
            }
            const float green = i % 3 == 0 ? 1.0f : 0.84f;
            for (size_t fill = 0; fill < kFillsEach; ++fill) {
                EXPECT_NEAR(FillOf(lines, i, fill).colour.g, green, 1e-6);
            }
            EXPECT_LE(std::fabs(core.x - 300.0f), 181.0f) << i << " at " << t;
            EXPECT_LE(std::fabs(core.y - 200.0f), 133.0f) << i << " at " << t;
        }
    }
}

// Positions are screen pixels, halved in surface units at scale 2; the
// radii are surface units and stay.
TEST_F(FirefliesTest, DrawFireflies_ScaleTwo_OffsetsHalveRadiiStay)
{
    app.scale = 2.0f;
    const std::vector<std::string> lines = Draw(0.0f);
    const Dot core = FillOf(lines, 0, kCore);
    EXPECT_EQ(core.x, (400.0f - 140.0f - 100.0f) / 2.0f);
    EXPECT_EQ(core.y, (250.0f - 67.0f - 50.0f) / 2.0f);
    EXPECT_EQ(core.radius, 1.5f);
    EXPECT_EQ(FillOf(lines, 0, 2).radius, 10.0f);
    EXPECT_NEAR(FillOf(lines, 0, 0).radius, 0.6f, 1e-6);
    EXPECT_NEAR(FillOf(lines, 0, 1).x, (300.0f - 144.3835f) / 2.0f, 1e-3);
    EXPECT_NEAR(FillOf(lines, 1, kCore).x, (300.0f + 149.9467f) / 2.0f, 0.05);
}

}  // namespace
