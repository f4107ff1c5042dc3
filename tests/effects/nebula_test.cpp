#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

constexpr Rgb kMagenta = {0.85f, 0.3f, 0.85f};
constexpr Rgb kViolet = {0.42f, 0.34f, 1.0f};
constexpr Rgb kBlue = {0.25f, 0.75f, 1.0f};
constexpr Rgb kPaleCyan = {0.82f, 1.0f, 1.0f};

// Where each element starts in a frame's calls.
constexpr size_t kFirstStar = 54;      // after six clouds of nine fills
constexpr size_t kFirstSparkle = 108;  // two lines and a glow each
constexpr size_t kCentralGlow = 140;
constexpr size_t kCentralCross = 146;
constexpr size_t kCentralDot = 148;

// The window origin is at (100, 50), so at scale 1 the pointer (400, 250) is
// surface point (300, 200).
using NebulaTest = EffectTest<DrawNebula>;

void ExpectStartsWith(const std::string& line, const std::string& head)
{
    EXPECT_EQ(line.substr(0, head.size()), head);
}

bool IsLine(const std::string& line)
{
    return line.compare(0, 9, "DrawLine ") == 0;
}

// One letter a call: L DrawLine, F FillEllipse, ? anything else.
std::string CallKinds(const std::vector<std::string>& lines)
{
    std::string kinds;
    for (const std::string& line : lines) {
        kinds += IsLine(line) ? 'L' : line.compare(0, 12, "FillEllipse ") == 0 ? 'F' : '?';
    }
    return kinds;
}

TEST_F(NebulaTest, DrawNebula_AnyTime_CloudsStarsSparklesThenCentralStar)
{
    const std::string glow(6, 'F');
    std::string expected = std::string(54, 'F') + std::string(54, 'F');
    for (int i = 0; i < 4; ++i) {
        expected += "LL" + glow;
    }
    expected += glow + "LL" + "F";
    for (float t : {0.0f, 0.7f, 13.1f, 250.0f}) {
        app.animTime = t;
        const std::vector<std::string> lines = Draw();
        EXPECT_EQ(CallKinds(lines), expected) << t;
        // 54 cloud fills, 54 stars, 5 glows of six fills and the dot; 10 lines.
        EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), 54u + 54u + 5u * 6u + 1u) << t;
        EXPECT_EQ(CallsIn(lines, "DrawLine").size(), 10u) << t;
    }
}

TEST_F(NebulaTest, DrawNebula_AtZero_FirstCloudNineNestedMagentaEllipses)
{
    const std::vector<std::string> lines = Draw();
    struct Layer {
        size_t k;  // 9 is the largest, drawn first
        float rx, ry, alpha;
    } const layers[] = {{9, 44.0f, 37.84f, 0.0187f}, {1, 4.888889f, 4.204444f, 0.0323f}};
    for (const Layer& layer : layers) {
        const std::string& line = lines[9 - layer.k];
        const std::vector<float> n = Numbers(line);
        EXPECT_NEAR(n[0], 338.0f, 1e-4) << line;  // 38 right of the pointer
        EXPECT_NEAR(n[1], 200.0f, 1e-4) << line;
        EXPECT_NEAR(n[2], layer.rx, 1e-5) << line;
        EXPECT_NEAR(n[3], layer.ry, 1e-5) << line;
        ExpectColour(line, kMagenta, layer.alpha);
    }
}

TEST_F(NebulaTest, DrawNebula_Clouds_ColourByIndexModThreeOnEveryLayer)
{
    const Rgb colours[] = {kMagenta, kViolet, kBlue, kMagenta, kViolet, kBlue};
    const std::vector<std::string> lines = Draw();
    for (size_t i = 0; i < 6; ++i) {
        for (size_t k = 0; k < 9; ++k) {
            const float n = static_cast<float>(9 - k);
            ExpectColour(lines[9 * i + k], colours[i], 0.034f * (1.0f - 0.45f * n / 9.0f));
        }
    }
}

// A star's place and size come from two hashes of its index; in single
// precision star 1 and 2 land far from where double precision would put them.
TEST_F(NebulaTest, DrawNebula_Stars_PlacedBySinglePrecisionHashes)
{
    struct Star {
        size_t i;
        float h1, h2, alphaAtZero;
    } const stars[] = {{0, 0.0f, 0.0f, 0.53f}, {1, 0.9414f, 0.6858f, 0.877083f}, {2, 0.0859f, 0.8843f, 0.44056f}};
    const std::vector<std::string> lines = Draw();
    for (const Star& star : stars) {
        const std::string& line = lines[kFirstStar + star.i];
        const std::vector<float> n = Numbers(line);
        const float dx = n[0] - 300.0f;
        const float dy = n[1] - 200.0f;
        const float h2 = (n[2] - 0.7f) / 1.1f;
        float h1 = std::atan2(dy, dx) / 6.2831855f;
        h1 = h1 < -1e-6f ? h1 + 1.0f : h1;
        EXPECT_NEAR(h2, star.h2, 1e-4) << line;
        EXPECT_NEAR(h1, star.h1, 1e-4) << line;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 26.0f + 128.0f * star.h2, 2e-2) << line;
        EXPECT_EQ(n[2], n[3]) << line;
        ExpectColour(line, kPaleCyan, star.alphaAtZero, 1e-5f);
    }
}

TEST_F(NebulaTest, DrawNebula_AtZero_FirstSparkleHalfLit)
{
    const std::vector<std::string> lines = Draw();
    // 58 right of the pointer, arms 7.5 long.
    ExpectStartsWith(lines[kFirstSparkle], "DrawLine 350.5 200 365.5 200 0.899999976");
    ExpectStartsWith(lines[kFirstSparkle + 1], "DrawLine 358 192.5 358 207.5 0.899999976");
    ExpectColour(lines[kFirstSparkle], kPaleCyan, 0.525f);
    ExpectColour(lines[kFirstSparkle + 1], kPaleCyan, 0.525f);
    const std::vector<float> glow = Numbers(lines[kFirstSparkle + 2]);
    EXPECT_EQ(glow[0], 358.0f);
    EXPECT_EQ(glow[1], 200.0f);
    EXPECT_NEAR(glow[2], 2.6f, 1e-6);
    ExpectColour(lines[kFirstSparkle + 2], kPaleCyan, 0.14f * 0.275f);
}

// The pulse peaks at 1.3 t = pi / 2 and bottoms out at 3 pi / 2.
TEST_F(NebulaTest, DrawNebula_CentralStar_PulseBetweenItsLimits)
{
    struct Pulse {
        float t, intensity, crossAlpha;
    } const pulses[] = {{1.5707964f / 1.3f, 0.3f, 0.45f}, {4.712389f / 1.3f, 0.09f, 0.135f}};
    for (const Pulse& pulse : pulses) {
        app.animTime = pulse.t;
        const std::vector<std::string> lines = Draw();
        const std::vector<float> glow = Numbers(lines[kCentralGlow]);
        EXPECT_EQ(glow[0], 300.0f);
        EXPECT_EQ(glow[1], 200.0f);
        EXPECT_EQ(glow[2], 30.0f);
        ExpectColour(lines[kCentralGlow], kPaleCyan, 0.14f * pulse.intensity);
        ExpectColour(lines[kCentralGlow + 5], kPaleCyan, 0.55f * pulse.intensity);
        // Wider than tall.
        ExpectStartsWith(lines[kCentralCross], "DrawLine 252 200 348 200 0.899999976");
        ExpectStartsWith(lines[kCentralCross + 1], "DrawLine 300 170 300 230 0.899999976");
        ExpectColour(lines[kCentralCross], kPaleCyan, pulse.crossAlpha);
        ExpectColour(lines[kCentralCross + 1], kPaleCyan, pulse.crossAlpha);
        EXPECT_EQ(lines[kCentralDot], "FillEllipse 300 200 2.20000005 2.20000005 solid 0.819999993 1 1 0.920000017");
    }
}

// At scale 2 every centre lies at half its distance from the window origin in
// surface units (the same place on the screen), while every size keeps its
// number: radii, arm lengths, widths.
TEST_F(NebulaTest, DrawNebula_ScaleTwo_PlacesKeepScreenDistanceSizesGrow)
{
    app.animTime = 0.7f;
    const std::vector<std::string> one = Draw();
    app.scale = 2.0f;
    const std::vector<std::string> two = Draw();
    ASSERT_EQ(one.size(), two.size());
    for (size_t k = 0; k < one.size(); ++k) {
        std::vector<float> a = Numbers(one[k]);
        std::vector<float> b = Numbers(two[k]);
        ASSERT_EQ(a.size(), b.size()) << one[k];
        if (IsLine(one[k])) {
            // Compare the midpoint and the half extent.
            for (std::vector<float>* n : {&a, &b}) {
                std::vector<float>& v = *n;
                v = {(v[0] + v[2]) / 2.0f, (v[1] + v[3]) / 2.0f, (v[2] - v[0]) / 2.0f, (v[3] - v[1]) / 2.0f,
                     v[4], v[5], v[6], v[7], v[8]};
            }
        }
        EXPECT_NEAR(b[0], a[0] / 2.0f, 1e-4) << one[k] << " | " << two[k];
        EXPECT_NEAR(b[1], a[1] / 2.0f, 1e-4) << one[k] << " | " << two[k];
        for (size_t i = 2; i < a.size(); ++i) {
            EXPECT_NEAR(b[i], a[i], 1e-4) << one[k] << " | " << two[k];
        }
    }
}

}  // namespace
