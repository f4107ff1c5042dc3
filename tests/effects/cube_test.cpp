/*
 * Draws frames of the cube as lines of text, one per call, and checks the kinds, order and numbers
 * of those calls. A test finds a call by its fixed position in the frame, so the order test
 * underpins the others. The face-on tests leave the animation time as the fixture sets it and
 * compare with worked-out numbers; the others set the time or scale on the shared app before they
 * draw. Edge ends are compared with corner glows of the same frame, and the scale test compares
 * two frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

// Cyan and violet have the same blue, so only red and green can tell them apart.
constexpr Rgb kCyan = {0.27f, 0.9f, 1.0f};
constexpr Rgb kViolet = {0.6f, 0.42f, 1.0f};
constexpr Rgb kPaleCyan = {0.82f, 1.0f, 1.0f};

// Where each element starts in a frame's calls.
constexpr size_t kCentreGlow = 0;
// Each start is the previous one plus the calls between: 6 glow fills, 3 base ellipses, 1 dot, 12
// edges, then 8 corner glows of 6, which gives 22 + 48 = 70 for the first tick. An added or
// dropped call shifts every later start.
constexpr size_t kFirstBase = 6;
constexpr size_t kDot = 9;
constexpr size_t kFirstEdge = 10;
constexpr size_t kFirstCornerGlow = 22;  // six fills each, the largest first
constexpr size_t kFirstTick = 70;

// The window origin is at (100, 50), so at scale 1 the pointer (400, 250) is
// surface point (300, 200) and the cube centre, 26 above it, is (300, 174).
using CubeTest = EffectTest<DrawCube>;

// One letter a call: L DrawLine, E DrawEllipse, F FillEllipse.
std::string CallKinds(const std::vector<std::string>& lines)
{
    std::string kinds;
    for (const std::string& line : lines) {
        // The space after each name makes the whole word match. Whatever is neither a line nor an
        // outline counts as F, so the counts by name in the order test back up this string.
        kinds += line.compare(0, 9, "DrawLine ") == 0 ? 'L' : line.compare(0, 12, "DrawEllipse ") == 0 ? 'E' : 'F';
    }
    return kinds;
}

TEST_F(CubeTest, DrawCube_AnyTime_GlowBaseDotEdgesCornersTicksInOrder)
{
    const std::string glow(6, 'F');
    std::string expected = glow + "EEE" + "F" + std::string(12, 'L');
    for (int k = 0; k < 8; ++k) {
        expected += glow;
    }
    expected += std::string(12, 'L');
    // The sequence must not vary as the cube turns, because the fixed starts are used at other
    // times too.
    for (float t : {0.0f, 0.7f, 13.1f, 250.0f}) {
        app.animTime = t;
        const std::vector<std::string> lines = Draw();
        EXPECT_EQ(CallKinds(lines), expected) << t;
        // 28 primitives (24 lines, 3 ellipses, the dot) and nine glows of six fills.
        EXPECT_EQ(CallsIn(lines, "DrawLine").size(), 24u) << t;
        EXPECT_EQ(CallsIn(lines, "DrawEllipse").size(), 3u) << t;
        EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), 1u + 9u * 6u) << t;
    }
}

// Face on at t = 0: a corner with x = +s is 50 nearer, seen at 520 / 470,
// one with x = -s at 520 / 570; y and z give the screen offsets.
TEST_F(CubeTest, DrawCube_FaceOn_CornersInPerspectiveWithNearnessGlows)
{
    constexpr float kNear = 55.31915f;
    constexpr float kFar = 45.61404f;
    // The index is three bits: 1 sets the side across the screen, 2 sets up or down, 4 sets the
    // near face. Corner 5 is thus near, right and upper, at (+kNear, -kNear), since y points down.
    // With s = 50, kNear is 50 * 520 / 470 and kFar is 50 * 520 / 570.
    struct Corner {
        float dx, dy, radius, intensity;
    } const corners[] = {
        {-kFar, -kFar, 4.0f, 0.258f},   {kFar, -kFar, 4.0f, 0.258f},   {-kFar, kFar, 4.0f, 0.258f},
        {kFar, kFar, 4.0f, 0.258f},     {-kNear, -kNear, 7.0f, 0.559f}, {kNear, -kNear, 7.0f, 0.559f},
        {-kNear, kNear, 7.0f, 0.559f},  {kNear, kNear, 7.0f, 0.559f},
    };
    const std::vector<std::string> lines = Draw();
    for (size_t k = 0; k < 8; ++k) {
        const std::string& outer = lines[kFirstCornerGlow + 6 * k];
        const std::vector<float> n = Numbers(outer);
        EXPECT_NEAR(n[0], 300.0f + corners[k].dx, 1e-3) << k;
        EXPECT_NEAR(n[1], 174.0f + corners[k].dy, 1e-3) << k;
        EXPECT_NEAR(n[2], corners[k].radius, 1e-5) << k;
        ExpectColour(outer, kPaleCyan, 0.14f * corners[k].intensity);
        // The sixth and last fill is the innermost of the glow and the strongest, 0.55 of the
        // intensity against 0.14 for the outermost.
        ExpectColour(lines[kFirstCornerGlow + 6 * k + 5], kPaleCyan, 0.55f * corners[k].intensity);
    }
}

TEST_F(CubeTest, DrawCube_FaceOn_FrontCyanBackAndSidesVioletByNearness)
{
    enum Kind { Front, Back, Side };
    // The two corners of an edge differ in one bit of their index. Edges that differ in bit 4 join
    // the far face to the near one and are the sides; the rest lie within one face.
    struct Edge {
        size_t i, j;
        Kind kind;
    } const edges[] = {
        {0, 1, Back}, {0, 2, Back},  {0, 4, Side},  {1, 3, Back},  {1, 5, Side},  {2, 3, Back},
        {2, 6, Side}, {3, 7, Side},  {4, 5, Front}, {4, 6, Front}, {5, 7, Front}, {6, 7, Front},
    };
    // Indexed by Kind, so the rows must keep the order of the enum. The widths follow 0.9 + 1.5 *
    // nearness: 2.4 at 1, 0.9 at 0 and 1.65 at 0.5 for a side, which has one end on each face.
    struct Look {
        Rgb rgb;
        float alpha, width;
    } const looks[] = {{kCyan, 0.7568f, 2.4f}, {kViolet, 0.1032f, 0.9f}, {kViolet, 0.3354f, 1.65f}};
    const std::vector<std::string> lines = Draw();
    for (size_t e = 0; e < 12; ++e) {
        const std::string& line = lines[kFirstEdge + e];
        const std::vector<float> n = Numbers(line);
        const std::vector<float> from = Numbers(lines[kFirstCornerGlow + 6 * edges[e].i]);
        const std::vector<float> to = Numbers(lines[kFirstCornerGlow + 6 * edges[e].j]);
        // Exact equality holds because an edge must end at the very point where its corner glow is
        // centred.
        EXPECT_EQ(n[0], from[0]) << line;
        EXPECT_EQ(n[1], from[1]) << line;
        EXPECT_EQ(n[2], to[0]) << line;
        EXPECT_EQ(n[3], to[1]) << line;
        const Look& look = looks[edges[e].kind];
        EXPECT_NEAR(n[4], look.width, 1e-6) << line;
        ExpectColour(line, look.rgb, look.alpha);
    }
}

// At this time the last edge, (6, 7), is exactly 0.55 near.
TEST_F(CubeTest, DrawCube_EdgeNearnessExactlyThreshold_Violet)
{
    // The width check proves that the nearness is exactly 0.55 here, and the colour check that
    // cyan needs more than that. If the rotation arithmetic changes even in its last bit, this
    // time has to be found again.
    app.animTime = 22.9948997f;
    const std::string line = Draw()[kFirstEdge + 11];
    const std::vector<float> n = Numbers(line);
    EXPECT_EQ(n[4], 0.9f + 1.5f * 0.55f) << line;
    EXPECT_EQ(n[5], kViolet.r) << line;
    EXPECT_EQ(n[6], kViolet.g) << line;
}

TEST_F(CubeTest, DrawCube_FaceOn_CentreGlowBaseAndDot)
{
    const std::vector<std::string> lines = Draw();
    const std::vector<float> glow = Numbers(lines[kCentreGlow]);
    EXPECT_EQ(glow[0], 300.0f);
    EXPECT_EQ(glow[1], 174.0f);
    EXPECT_NEAR(glow[2], 85.0f, 1e-5);  // 1.7 s
    ExpectColour(lines[kCentreGlow], kCyan, 0.14f * 0.086f);

    // 104 below the cube centre, outer first.
    struct Ellipse {
        // Each ry is 0.24 of its rx, such as 76 * 0.24 = 18.24.
        float rx, ry, alpha;
    } const base[] = {{76.0f, 18.24f, 0.1548f}, {54.0f, 12.96f, 0.1204f}, {33.0f, 7.92f, 0.086f}};
    for (size_t i = 0; i < 3; ++i) {
        const std::string& line = lines[kFirstBase + i];
        const std::vector<float> n = Numbers(line);
        EXPECT_EQ(n[0], 300.0f) << line;
        EXPECT_EQ(n[1], 278.0f) << line;
        EXPECT_EQ(n[2], base[i].rx) << line;
        EXPECT_NEAR(n[3], base[i].ry, 1e-5) << line;
        EXPECT_NEAR(n[4], 1.2f, 1e-7) << line;
        ExpectColour(line, kCyan, base[i].alpha);
    }

    // The dot starts on the outermost base ellipse, at 300 + 76 = 376. The closing space keeps a
    // longer radius from matching as a prefix.
    const std::string dotAtOrbitStart = "FillEllipse 376 278 2.20000005 2.20000005 ";
    EXPECT_EQ(lines[kDot].substr(0, dotAtOrbitStart.size()), dotAtOrbitStart);
    ExpectColour(lines[kDot], kPaleCyan, 0.645f);
}

TEST_F(CubeTest, DrawCube_FaceOn_TicksOnSquashedRing)
{
    // Ticks 0, 3 and 6 of the twelve lie right, below and left. Across, a tick runs from 87.5 to
    // 93.5 off the centre; downwards both are squashed by 0.72, to 63 and 67.32.
    struct Tick {
        size_t i;
        float x0, y0, x1, y1, alpha;
    } const ticks[] = {
        {0, 387.5f, 174.0f, 393.5f, 174.0f, 0.1978f},
        {3, 300.0f, 237.0f, 300.0f, 241.32f, 0.180164f},
        {6, 212.5f, 174.0f, 206.5f, 174.0f, 0.23263f},
    };
    const std::vector<std::string> lines = Draw();
    for (const Tick& tick : ticks) {
        const std::string& line = lines[kFirstTick + tick.i];
        const std::vector<float> n = Numbers(line);
        EXPECT_NEAR(n[0], tick.x0, 1e-4) << line;
        EXPECT_NEAR(n[1], tick.y0, 1e-4) << line;
        EXPECT_NEAR(n[2], tick.x1, 1e-4) << line;
        EXPECT_NEAR(n[3], tick.y1, 1e-4) << line;
        EXPECT_NEAR(n[4], 1.2f, 1e-7) << line;
        ExpectColour(line, kCyan, tick.alpha, 1e-5f);
    }
}

// At scale 2 every point lies at half its distance from the window origin in
// surface units (the same place on the screen), while radii and widths keep
// their numbers; the orbiting dot's offset from the base is a surface length.
TEST_F(CubeTest, DrawCube_ScaleTwo_FigureKeepsScreenSizeStrokesAndBaseGrow)
{
    app.animTime = 0.7f;
    const std::vector<std::string> one = Draw();
    app.scale = 2.0f;
    const std::vector<std::string> two = Draw();
    ASSERT_EQ(one.size(), two.size());
    for (size_t k = 0; k < one.size(); ++k) {
        std::vector<float> a = Numbers(one[k]);
        const std::vector<float> b = Numbers(two[k]);
        ASSERT_EQ(a.size(), b.size()) << one[k];
        // A line begins with two points, four numbers; an ellipse begins with its centre, two
        // numbers. Only these halve.
        size_t points = one[k].compare(0, 9, "DrawLine ") == 0 ? 4 : 2;
        if (k == kDot) {
            const std::vector<float> base = Numbers(one[kFirstBase]);
            // Only the base centre halves, and the offset is added back whole: a dot at 376 with
            // the base at 300 would go to 150 + 76 = 226, not 188. Its numbers are then final, so
            // points becomes 0 to stop the loop halving them again.
            a[0] = base[0] / 2.0f + (a[0] - base[0]);
            a[1] = base[1] / 2.0f + (a[1] - base[1]);
            points = 0;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_FLOAT_EQ(b[i], i < points ? a[i] / 2.0f : a[i]) << one[k] << " | " << two[k];
        }
    }
}

}  // namespace
