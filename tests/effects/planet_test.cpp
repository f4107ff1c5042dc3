#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

// Numbers of a DrawLine: x0 y0 x1 y1 width r g b a.
// Numbers of a DrawEllipse: cx cy rx ry width r g b a; of a FillEllipse: cx cy rx ry r g b a.

constexpr float kTiltCos = 0.913088918f;
constexpr float kTiltSin = 0.407760441f;
constexpr int kLatitudeLines = 9 * 26;
constexpr int kMeridianLines = 6 * 18;

// The focus at surface point (400, 300) at scale 1.
class PlanetTest : public EffectTest<DrawPlanet> {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        Place({100.0f, 100.0f}, {500.0f, 400.0f});
    }
};

bool IsScanLine(const std::vector<float>& line)
{
    return line[5] == 0.82f && line[8] == 0.45f;
}

TEST_F(PlanetTest, DrawPlanet_AnyTime_GlobeLinesThenScanOrbitAndMoon)
{
    for (float t : {0.0f, 2.7f, 11.9f}) {
        const std::vector<std::string> lines = Draw(t);
        const std::vector<std::string> strokes = CallsIn(lines, "DrawLine");
        ASSERT_GE(strokes.size(), static_cast<size_t>(kLatitudeLines + kMeridianLines)) << t;
        ASSERT_LE(strokes.size(), static_cast<size_t>(kLatitudeLines + kMeridianLines + 26)) << t;
        for (size_t i = 0; i < strokes.size(); ++i) {
            EXPECT_EQ(IsScanLine(Numbers(strokes[i])), i >= kLatitudeLines + kMeridianLines) << t << " " << i;
        }
        EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), 13u) << t;
        EXPECT_EQ(CallsIn(lines, "DrawEllipse").size(), 1u) << t;
        // Halo first; orbit, moon glow and moon dot last.
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(lines[k].rfind("FillEllipse", 0), 0u) << t;
        }
        EXPECT_EQ(lines[lines.size() - 8].rfind("DrawEllipse", 0), 0u) << t;
    }
}

struct LatitudeCase {
    int n;            // -4 .. 4, top to bottom
    float halfWidth;  // pixels from the centre to the circle's point at longitude 0
};

class PlanetLatitudes : public PlanetTest, public ::testing::WithParamInterface<LatitudeCase> {};

// At t = 0 point 0 of each circle lies at longitude 0, 62 cos(phi) pixels
// right of the centre and, tilted, 62 sin(phi) cos(tilt) below it.
TEST_P(PlanetLatitudes, CirclesTopToBottom)
{
    const LatitudeCase c = GetParam();
    const std::vector<std::string> strokes = CallsIn(Draw(0.0f), "DrawLine");
    const std::vector<float> first = Numbers(strokes[(c.n + 4) * 26]);
    EXPECT_NEAR(first[0] - 400.0f, c.halfWidth, 1e-4);
    EXPECT_NEAR(first[1] - 300.0f, 62.0f * std::sin(0.31f * static_cast<float>(c.n)) * kTiltCos, 1e-4);
    const std::vector<float> last = Numbers(strokes[(c.n + 4) * 26 + 25]);
    EXPECT_NEAR(last[2], first[0], 1e-4);  // the circle closes
    EXPECT_NEAR(last[3], first[1], 1e-4);
}

INSTANTIATE_TEST_SUITE_P(AtZero, PlanetLatitudes,
                         ::testing::Values(LatitudeCase{-4, 20.1373699f}, LatitudeCase{-1, 59.0446813f},
                                           LatitudeCase{0, 62.0f}, LatitudeCase{4, 20.1373699f}));

// Seen tilted, the equator is an ellipse 62 by 62 sin(tilt) (25.3) pixels;
// its near half lies above the centre and is cyan, its far half below and
// violet.
TEST_F(PlanetTest, DrawPlanet_AtZero_EquatorEllipseNearHalfAbove)
{
    const std::vector<std::string> strokes = CallsIn(Draw(0.0f), "DrawLine");
    const float minor = 62.0f * kTiltSin;
    for (int m = 0; m < 26; ++m) {
        const std::vector<float> n = Numbers(strokes[4 * 26 + m]);
        const float dx = (n[0] - 400.0f) / 62.0f;
        const float dy = (n[1] - 300.0f) / minor;
        EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 1e-5) << m;
        const bool above = n[1] + n[3] < 600.0f;
        if (above) {
            EXPECT_EQ(n[5], 0.27f) << m;
            EXPECT_EQ(n[4], 1.0f) << m;
            EXPECT_GT(n[8], 0.18f) << m;
            EXPECT_LE(n[8], 0.18f + 0.45f * kTiltCos) << m;
        } else {
            EXPECT_EQ(n[5], 0.6f) << m;
            EXPECT_EQ(n[4], 0.7f) << m;
            EXPECT_EQ(n[8], 0.07f) << m;
        }
        EXPECT_EQ(above, m < 13) << m;
    }
}

// Each meridian runs from the upper pole to the lower one; the poles sit
// 62 cos(tilt) above and below the centre whatever the spin, and the
// meridians cross the equator 30 degrees apart, turned by the spin.
TEST_F(PlanetTest, DrawPlanet_Meridians_PoleToPoleWidthPointNine)
{
    const std::vector<std::string> strokes = CallsIn(Draw(1.7f), "DrawLine");
    for (int m = 0; m < 6; ++m) {
        const std::vector<float> top = Numbers(strokes[kLatitudeLines + 18 * m]);
        const std::vector<float> bottom = Numbers(strokes[kLatitudeLines + 18 * m + 17]);
        EXPECT_NEAR(top[0], 400.0f, 1e-3) << m;
        EXPECT_NEAR(top[1], 300.0f - 62.0f * kTiltCos, 1e-3) << m;
        EXPECT_NEAR(bottom[2], 400.0f, 1e-3) << m;
        EXPECT_NEAR(bottom[3], 300.0f + 62.0f * kTiltCos, 1e-3) << m;
        // Halfway, on the equator: longitude m pi / 6 plus the spin 0.45 t.
        const std::vector<float> middle = Numbers(strokes[kLatitudeLines + 18 * m + 9]);
        const float lambda = static_cast<float>(m) * 3.1415927f / 6.0f + 0.45f * 1.7f;
        EXPECT_NEAR(middle[0], 400.0f + 62.0f * std::cos(lambda), 1e-3) << m;
        EXPECT_NEAR(middle[1], 300.0f - 62.0f * std::sin(lambda) * kTiltSin, 1e-3) << m;
        for (int j = 0; j < 18; ++j) {
            const std::vector<float> n = Numbers(strokes[kLatitudeLines + 18 * m + j]);
            EXPECT_FLOAT_EQ(n[4], 0.9f) << m << " " << j;
            EXPECT_TRUE(n[5] == 0.27f || (n[5] == 0.6f && n[8] == 0.06f)) << m << " " << j;
        }
    }
}

// At t = 0 the scan line lies on the equator: the segment starting exactly
// edge-on (depth 0) is drawn, the one starting at longitude pi (float sine
// just below 0) is not, so 13 of 26 remain, all on the near half.
TEST_F(PlanetTest, DrawPlanet_AtZero_ScanLineOnNearHalfOfEquator)
{
    const std::vector<std::string> strokes = CallsIn(Draw(0.0f), "DrawLine");
    ASSERT_EQ(strokes.size(), static_cast<size_t>(kLatitudeLines + kMeridianLines + 13));
    const std::vector<float> first = Numbers(strokes[kLatitudeLines + kMeridianLines]);
    EXPECT_EQ(first[0], 462.0f);
    EXPECT_EQ(first[1], 300.0f);
    EXPECT_FLOAT_EQ(first[4], 1.6f);
    for (int n = 0; n < 13; ++n) {
        const std::vector<float> scan = Numbers(strokes[kLatitudeLines + kMeridianLines + n]);
        EXPECT_LE(scan[1], 300.0f) << n;
        EXPECT_LE(scan[3], 300.0f + 1e-3f) << n;
    }
}

struct ScaleCase {
    float scale;
    float cx;  // the focus on the surface
    float cy;
};

class PlanetScale : public PlanetTest, public ::testing::WithParamInterface<ScaleCase> {};

// The globe and the moon's path are screen pixels and shrink in surface
// units as the scale grows; the halo, the drawn orbit, the moon and the
// widths are surface units and stay, so only at scale 1 does the moon run
// along the drawn orbit.
TEST_P(PlanetScale, GlobeAndMoonPathInPixelsTheRestInSurfaceUnits)
{
    const ScaleCase c = GetParam();
    app.scale = c.scale;
    const std::vector<std::string> lines = Draw(0.0f);
    const std::vector<float> halo = Numbers(lines[0]);
    EXPECT_NEAR(halo[0], c.cx, 1e-4);
    EXPECT_EQ(halo[1], c.cy);
    EXPECT_FLOAT_EQ(halo[2], 96.1f);
    EXPECT_EQ(halo[4], 0.27f);
    EXPECT_FLOAT_EQ(halo[7], 0.014f);
    const std::vector<float> equator = Numbers(CallsIn(lines, "DrawLine")[4 * 26]);
    EXPECT_NEAR(equator[0], c.cx + 62.0f / c.scale, 1e-4);
    EXPECT_EQ(equator[1], c.cy);
    EXPECT_EQ(equator[4], 1.0f);
    const std::vector<float> orbit = Numbers(CallsIn(lines, "DrawEllipse")[0]);
    EXPECT_NEAR(orbit[0], c.cx, 1e-4);
    EXPECT_EQ(orbit[1], c.cy);
    EXPECT_EQ(orbit[2], 98.0f);
    EXPECT_EQ(orbit[3], 34.0f);
    EXPECT_EQ(orbit[4], 1.0f);
    EXPECT_FLOAT_EQ(orbit[8], 0.16f);
    const std::vector<std::string> fills = CallsIn(lines, "FillEllipse");
    const std::vector<float> moonGlow = Numbers(fills[6]);
    EXPECT_NEAR(moonGlow[0], c.cx + 98.0f / c.scale, 1e-4);
    EXPECT_EQ(moonGlow[1], c.cy);
    EXPECT_EQ(moonGlow[2], 8.0f);
    EXPECT_FLOAT_EQ(moonGlow[7], 0.14f * 0.75f);
    const std::vector<float> moon = Numbers(fills[12]);
    EXPECT_EQ(moon[0], moonGlow[0]);
    EXPECT_EQ(moon[2], 2.0f);
    EXPECT_EQ(moon[4], 0.82f);
    EXPECT_EQ(moon[7], 0.95f);
}

INSTANTIATE_TEST_SUITE_P(Scales, PlanetScale,
                         ::testing::Values(ScaleCase{1.0f, 400.0f, 300.0f}, ScaleCase{1.5f, 400.0f / 1.5f, 200.0f},
                                           ScaleCase{2.0f, 200.0f, 150.0f}));

}  // namespace
