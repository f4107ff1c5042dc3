#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

constexpr Rgb kCyan = {0.27f, 0.9f, 1.0f};
constexpr Rgb kPaleCyan = {0.82f, 1.0f, 1.0f};
constexpr Rgb kOrange = {1.0f, 0.7f, 0.26f};
constexpr float kPi = 3.1415927f;

// One gear's calls: n teeth, the rim, five spokes, the hub, the axle.
struct Gear {
    size_t first;  // index of its first tooth in a frame's calls
    size_t teeth;
    float cx, cy;  // surface point of its centre at scale 1
    float radius;
    float alpha;
    size_t Rim() const { return first + teeth; }
    size_t Spoke(size_t k) const { return Rim() + 1 + k; }
    size_t Hub() const { return Rim() + 6; }
    size_t Axle() const { return Rim() + 7; }
};
// The window origin is at (100, 50), so at scale 1 the pointer (400, 250) is
// surface point (300, 200); the gears sit along the direction 0.62 rad below
// the horizontal, the large one 9 behind the pointer, the small one 71 on.
constexpr Gear kLarge = {0, 16, 292.6751f, 194.7707f, 44.0f, 0.55f};
constexpr Gear kSmall = {24, 10, 350.4605f, 236.0242f, 27.0f, 0.45f};
constexpr size_t kLight = 42;

using GearsTest = EffectTest<DrawGears>;

bool IsLine(const std::string& line)
{
    return line.compare(0, 9, "DrawLine ") == 0;
}

// One letter a call: L DrawLine, E DrawEllipse, F FillEllipse.
std::string CallKinds(const std::vector<std::string>& lines)
{
    std::string kinds;
    for (const std::string& line : lines) {
        kinds += IsLine(line) ? 'L' : line.compare(0, 12, "DrawEllipse ") == 0 ? 'E' : 'F';
    }
    return kinds;
}

// A radial line from r0 to r1 at angle about (cx, cy), of the given width.
void ExpectRadial(const std::string& line, float cx, float cy, float angle, float r0, float r1, float width)
{
    const std::vector<float> n = Numbers(line);
    EXPECT_NEAR(n[0], cx + r0 * std::cos(angle), 1e-3) << line;
    EXPECT_NEAR(n[1], cy + r0 * std::sin(angle), 1e-3) << line;
    EXPECT_NEAR(n[2], cx + r1 * std::cos(angle), 1e-3) << line;
    EXPECT_NEAR(n[3], cy + r1 * std::sin(angle), 1e-3) << line;
    EXPECT_NEAR(n[4], width, 1e-6) << line;
}

// A circle about (cx, cy), stroked or, without a width, filled.
void ExpectCircle(const std::string& line, float cx, float cy, float radius, float width = 0.0f)
{
    const std::vector<float> n = Numbers(line);
    EXPECT_NEAR(n[0], cx, 1e-3) << line;
    EXPECT_NEAR(n[1], cy, 1e-3) << line;
    EXPECT_NEAR(n[2], radius, 1e-5) << line;
    EXPECT_NEAR(n[3], radius, 1e-5) << line;
    if (width > 0.0f) {
        EXPECT_NEAR(n[4], width, 1e-6) << line;
    }
}

TEST_F(GearsTest, DrawGears_AnyTime_LargeGearSmallGearThenLight)
{
    const std::string expected = std::string(16, 'L') + "E" + std::string(5, 'L') + "EF" + std::string(10, 'L') +
                                 "E" + std::string(5, 'L') + "EF" + std::string(6, 'F');
    for (float t : {0.0f, 0.7f, 13.1f, 250.0f}) {
        app.animTime = t;
        const std::vector<std::string> lines = Draw();
        EXPECT_EQ(CallKinds(lines), expected) << t;
        // 26 teeth and 10 spokes, 4 circles, 2 axles and a glow of six fills.
        EXPECT_EQ(CallsIn(lines, "DrawLine").size(), 36u) << t;
        EXPECT_EQ(CallsIn(lines, "DrawEllipse").size(), 4u) << t;
        EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), 2u + 6u) << t;
    }
}

// At t = 0 both gears have a tooth pointing straight right and their first
// spoke at 0.3 rad; the teeth are 22.5 and 36 degrees apart.
TEST_F(GearsTest, DrawGears_AtZero_TeethRimSpokesHubAndAxleOfEachGear)
{
    const std::vector<std::string> lines = Draw();
    for (const Gear& gear : {kLarge, kSmall}) {
        const float step = 2.0f * kPi / static_cast<float>(gear.teeth);
        for (size_t k = 0; k < gear.teeth; ++k) {
            const std::string& tooth = lines[gear.first + k];
            ExpectRadial(tooth, gear.cx, gear.cy, step * static_cast<float>(k), gear.radius, gear.radius + 5.5f, 3.4f);
            ExpectColour(tooth, kCyan, 0.95f * gear.alpha);
        }
        ExpectCircle(lines[gear.Rim()], gear.cx, gear.cy, gear.radius, 1.5f);
        ExpectColour(lines[gear.Rim()], kCyan, 0.65f * gear.alpha);
        for (size_t k = 0; k < 5; ++k) {
            const std::string& spoke = lines[gear.Spoke(k)];
            const float angle = 0.3f + 2.0f * kPi * static_cast<float>(k) / 5.0f;
            ExpectRadial(spoke, gear.cx, gear.cy, angle, 0.28f * gear.radius, 0.8f * gear.radius, 2.6f);
            ExpectColour(spoke, kCyan, 0.45f * gear.alpha);
        }
        ExpectCircle(lines[gear.Hub()], gear.cx, gear.cy, 0.3f * gear.radius, 1.3f);
        ExpectColour(lines[gear.Hub()], kCyan, 0.8f * gear.alpha);
        ExpectCircle(lines[gear.Axle()], gear.cx, gear.cy, 2.2f);
        ExpectColour(lines[gear.Axle()], kPaleCyan, gear.alpha);
    }
}

// After half a turn of the large gear the small one has turned 44 / 27 of
// half a turn (about 0.815 of a turn) the other way.
TEST_F(GearsTest, DrawGears_Turning_SmallGearBackwardByRadiusRatio)
{
    struct Pose {
        float t, large, small;
    } const poses[] = {{0.0f, 0.0f, 0.0f}, {kPi / 0.85f, kPi, -(44.0f / 27.0f) * kPi}, {1.0f, 0.85f, -1.38519f}};
    for (const Pose& pose : poses) {
        app.animTime = pose.t;
        const std::vector<std::string> lines = Draw();
        const struct {
            const Gear& gear;
            float angle;
        } turned[] = {{kLarge, pose.large}, {kSmall, pose.small}};
        for (const auto& g : turned) {
            ExpectRadial(lines[g.gear.first], g.gear.cx, g.gear.cy, g.angle, g.gear.radius, g.gear.radius + 5.5f,
                         3.4f);
            ExpectRadial(lines[g.gear.Spoke(0)], g.gear.cx, g.gear.cy, g.angle + 0.3f, 0.28f * g.gear.radius,
                         0.8f * g.gear.radius, 2.6f);
        }
    }
}

// The light lies over both gears halfway between their centres, 35.5 from
// each: at scale 1 the rims, 44 and 27 in radius, touch there.
TEST_F(GearsTest, DrawGears_Light_OrangePulseBetweenTouchingRims)
{
    struct Pulse {
        float t, intensity;
    } const pulses[] = {{0.0f, 0.345f}, {kPi / 12.0f, 0.47f}, {kPi / 4.0f, 0.22f}};
    for (const Pulse& pulse : pulses) {
        app.animTime = pulse.t;
        const std::vector<std::string> lines = Draw();
        ExpectCircle(lines[kLight], 321.5678f, 215.3974f, 8.0f);
        ExpectColour(lines[kLight], kOrange, 0.14f * pulse.intensity);
        ExpectColour(lines[kLight + 5], kOrange, 0.55f * pulse.intensity);
    }
    const std::vector<std::string> lines = Draw();
    const std::vector<float> a = Numbers(lines[kLarge.Rim()]);
    const std::vector<float> b = Numbers(lines[kSmall.Rim()]);
    EXPECT_NEAR(std::hypot(b[0] - a[0], b[1] - a[1]), a[2] + b[2], 1e-4);
}

// At scale 2 the gear centres and the light lie at half their distance from
// the window origin in surface units (the same place on the screen), while
// everything measured from a gear's centre keeps its number: teeth, spokes,
// radii, widths. The rims then overlap.
TEST_F(GearsTest, DrawGears_ScaleTwo_CentresKeepScreenPlaceGearsGrow)
{
    app.animTime = 0.7f;
    const std::vector<std::string> one = Draw();
    app.scale = 2.0f;
    const std::vector<std::string> two = Draw();
    ASSERT_EQ(one.size(), two.size());
    // The call whose first two numbers are the centre of call k's gear.
    const auto centreOf = [](size_t k) { return k < kSmall.first ? kLarge.Rim() : k < kLight ? kSmall.Rim() : k; };
    for (size_t k = 0; k < one.size(); ++k) {
        std::vector<float> a = Numbers(one[k]);
        std::vector<float> b = Numbers(two[k]);
        const std::vector<float> ca = Numbers(one[centreOf(k)]);
        const std::vector<float> cb = Numbers(two[centreOf(k)]);
        EXPECT_FLOAT_EQ(cb[0], ca[0] / 2.0f) << one[k];
        EXPECT_FLOAT_EQ(cb[1], ca[1] / 2.0f) << one[k];
        ASSERT_EQ(a.size(), b.size()) << one[k];
        const size_t points = IsLine(one[k]) ? 2 : 1;
        for (size_t p = 0; p < points; ++p) {
            a[2 * p] -= ca[0];
            a[2 * p + 1] -= ca[1];
            b[2 * p] -= cb[0];
            b[2 * p + 1] -= cb[1];
        }
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(b[i], a[i], 1e-4) << one[k] << " | " << two[k];
        }
    }
    const std::vector<float> a = Numbers(two[kLarge.Rim()]);
    const std::vector<float> b = Numbers(two[kSmall.Rim()]);
    EXPECT_NEAR(std::hypot(b[0] - a[0], b[1] - a[1]), 35.5f, 1e-4);
}

}  // namespace
