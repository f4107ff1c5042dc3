/*
 * Draws frames and single shapes into the fixture's surface and compares the recorded calls, one
 * text line per call, with the expected ones. The RenderFrame tests change the state in app first
 * and then capture a whole frame, including what happens when the device is lost in the middle.
 * DrawPolyline and DrawGlow are called directly, so their tests open and close the drawing pass
 * themselves. SinHash and SurfacePoint are checked as plain arithmetic, mostly with exact
 * equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "render/frame.h"
#include "render/surface.h"
#include "support/fixture.h"
#include "support/trace.h"

namespace {

class FrameTest : public RecordTest {};

TEST_F(FrameTest, RenderFrame_Silk_ClearsUnderScaleTransformThenDrawsHubLast)
{
    app.scale = 1.5f;
    TraceCapture trace;
    RenderFrame(app);
    const std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 7u);
    // The order matters as well as the number of calls: the scale transform is set before the
    // clear, and the clear leaves the surface fully transparent before the first fill.
    EXPECT_EQ(lines[0], "BeginDraw");
    EXPECT_EQ(lines[1], "SetTransform 1.5 0 0 1.5 0 0");
    EXPECT_EQ(lines[2], "Clear 0 0 0 0");
    // Searching backwards from position 0 can match only at the start of the line, so rfind(text,
    // 0) == 0 means "starts with".
    EXPECT_EQ(lines[3].rfind("FillEllipse", 0), 0u);  // the grab disc, then the hub's halo and core
    EXPECT_EQ(lines[4].rfind("FillEllipse", 0), 0u);
    EXPECT_EQ(lines[5].rfind("FillEllipse", 0), 0u);
    EXPECT_EQ(lines[6], "EndDraw 0x00000000");
}

// The grab disc lies under everything, one step of alpha in the hub's colour,
// reaching two screen pixels past the grab radius; only while the hub can be
// grabbed.
TEST_F(FrameTest, RenderFrame_Silk_GrabDiscFirstWhileHubGrabbable)
{
    struct Row {
        const char* name;
        float scale;
        bool paused;
        bool hubPlaced;
        const char* disc;  // the first drawing line, or null for no disc
    };
    // Both discs fit a grab radius of 26 units plus two screen pixels, which are 2 / scale units:
    // 26 + 2 = 28 at scale 1 and 26 + 1 = 27 at scale 2. The centre is the hub's offset in the
    // window divided by the scale, so (280, 213.5) becomes (140, 106.75). The alpha is 1/255.
    const Row rows[] = {
        {"96 DPI", 1.0f, false, true, "FillEllipse 280 213.5 28 28 solid 0.376470596 1 0.627451003 0.00392156886"},
        {"192 DPI", 2.0f, false, true, "FillEllipse 140 106.75 27 27 solid 0.376470596 1 0.627451003 0.00392156886"},
        {"paused", 1.0f, true, true, nullptr},
        {"hub not placed", 1.0f, false, false, nullptr},
    };
    for (const Row& row : rows) {
        app.scale = row.scale;
        app.paused = row.paused;
        app.hubPlaced = row.hubPlaced;
        app.hubX = app.windowLeft + 280.0f;
        app.hubY = app.windowTop + 213.5f;
        TraceCapture trace;
        RenderFrame(app);
        const std::string first = trace.Lines().at(3);
        if (row.disc) {
            EXPECT_EQ(first, row.disc) << row.name;
        } else {
            // Without the disc another call takes this place, so the check looks only for the
            // disc's alpha and leaves the rest of the line open.
            EXPECT_EQ(first.find("0.00392156886"), std::string::npos) << row.name;
        }
    }
}

// With layerAlive false the test removes the layer object before drawing, which stands for a
// surface that has none. An empty layerLines means that the frame must be drawn without pushing a
// layer.
struct FadeCase {
    const char* name;
    Effect effect;
    float fade;
    bool layerAlive;
    std::vector<std::string> layerLines;  // the layer calls of the frame, in order
};

class RenderFrameFade : public FrameTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(RenderFrameFade, LayerOnlyBetweenThresholds)
{
    const FadeCase& c = GetParam();
    app.effect = c.effect;
    app.effectFade = c.fade;
    if (!c.layerAlive) {
        // The pointer is cleared right after the release, so that neither RenderFrame nor the
        // later teardown of the surface meets a stale one.
        app.fadeLayer->Release();
        app.fadeLayer = nullptr;
    }
    TraceCapture trace;
    RenderFrame(app);
    std::vector<std::string> layerLines;
    for (const std::string& line : trace.Lines()) {
        // PushLayer carries its opacity as an argument and is matched by its start, while PopLayer
        // has no arguments and is matched whole.
        if (line.rfind("PushLayer", 0) == 0 || line == "PopLayer") {
            layerLines.push_back(line);
        }
    }
    EXPECT_EQ(layerLines, c.layerLines);
    EXPECT_EQ(trace.Lines().back(), "EndDraw 0x00000000");
}

// A layer is pushed only for a fade strictly between 0.004 and 0.998, and the fade itself becomes
// its opacity. Both limits fall on the side without a layer. Silk pushes none even at fade 0, and
// a missing layer object at fade 0.5 leads to a frame without one.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, RenderFrameFade,
    ::testing::Values(FadeCase{"SilkIgnoresFade", Silk, 0.0f, true, {}},
                      FadeCase{"AtInvisibleLimit_Nothing", Cube, 0.004f, true, {}},
                      FadeCase{"JustAboveInvisible_Layer", Cube, 0.0041f, true, {"PushLayer 0.00410000002", "PopLayer"}},
                      FadeCase{"JustBelowOpaque_Layer", Planet, 0.9979f, true, {"PushLayer 0.997900009", "PopLayer"}},
                      FadeCase{"AtOpaqueLimit_NoLayer", Planet, 0.998f, true, {}},
                      FadeCase{"NoLayerObject_FullOpacity", Gears, 0.5f, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, RenderFrame_NoSurface_DrawsNothing)
{
    ReleaseSurface(app);
    TraceCapture trace;
    RenderFrame(app);
    EXPECT_TRUE(trace.Lines().empty());
}

// The first EndDraw reports the loss, and the same RenderFrame call rebuilds the surface and draws
// again, so the caller needs no second call. One live render target and one bitmap at the end show
// that the old ones were released.
TEST_F(FrameTest, RenderFrame_DeviceLost_RebuildsSurfaceAndDrawsFrameAgain)
{
    TraceCapture trace;
    port::LoseDevice();
    RenderFrame(app);
    const std::vector<std::string> lines = trace.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "EndDraw 0x8899000C"), 1);
    EXPECT_EQ(lines.back(), "EndDraw 0x00000000");
    EXPECT_TRUE(app.surfaceDrawn);
    ASSERT_NE(app.renderTarget, nullptr);
    EXPECT_NE(app.fadeLayer, nullptr);
    EXPECT_NE(app.dibBits, nullptr);
    EXPECT_EQ(port::Live().renderTargets, 1);
    EXPECT_EQ(port::Live().bitmaps, 1);
}

TEST_F(FrameTest, RenderFrame_DeviceLostTwiceInARow_LeavesRebuiltSurfaceUndrawn)
{
    // The hook loses the device in each pass, so the retry fails too. Exactly two failed EndDraw
    // calls show that RenderFrame gives up after one retry instead of looping. It still leaves a
    // new render target behind, with surfaceDrawn false because nothing valid was drawn on it.
    port::SetBeginDrawHook([] { port::LoseDevice(); });
    TraceCapture trace;
    RenderFrame(app);
    // The hook is not part of app, so it is removed here to keep it from losing the device in
    // later passes.
    port::SetBeginDrawHook(nullptr);
    const std::vector<std::string> lines = trace.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "EndDraw 0x8899000C"), 2);
    EXPECT_NE(app.renderTarget, nullptr);
    EXPECT_FALSE(app.surfaceDrawn);
    EXPECT_EQ(port::Live().renderTargets, 1);
}

TEST_F(FrameTest, DrawPolyline_CountPoints_DrawsCountMinusOneRoundLines)
{
    D2D1_POINT_2F points[17];
    for (int i = 0; i < 17; ++i) {
        points[i] = {static_cast<float>(i), static_cast<float>(2 * i)};
    }
    const D2D1_COLOR_F cyan = {0.27f, 0.9f, 1.0f, 0.5f};
    for (const uint32_t count : {2u, 17u, 1u, 0u}) {
        TraceCapture trace;
        app.renderTarget->BeginDraw();
        DrawPolyline(app, points, count, cyan, 1.7f);
        app.renderTarget->EndDraw(nullptr, nullptr);
        const std::vector<std::string> lines = trace.Calls("DrawLine");
        // The guard for counts below 2 is needed because count is unsigned: 0 - 1 would wrap to
        // 4294967295. The counts 2, 17, 1 and 0 give 1, 16, 0 and 0 lines.
        ASSERT_EQ(lines.size(), count < 2 ? 0u : count - 1) << "count " << count;
        if (count == 2) {
            EXPECT_EQ(lines[0], "DrawLine 0 0 1 2 1.70000005 solid 0.270000011 0.899999976 1 0.5");
        }
    }
}

// The radius falls by a sixth of the full 12 at each step, down to 2. The discs share one centre,
// so their alphas build up towards the middle, where the last and smallest fill is also the
// strongest.
TEST_F(FrameTest, DrawGlow_SixDiscsOutsideInWithCoreBrightest)
{
    TraceCapture trace;
    app.renderTarget->BeginDraw();
    DrawGlow(app, {60.0f, 30.0f}, 12.0f, {0.82f, 1.0f, 1.0f, 0.3f}, 0.5f);
    app.renderTarget->EndDraw(nullptr, nullptr);
    const std::vector<std::string> expected = {
        "FillEllipse 60 30 12 12 solid 0.819999993 1 1 0.0700000003",
        "FillEllipse 60 30 10 10 solid 0.819999993 1 1 0.0700000003",
        "FillEllipse 60 30 8 8 solid 0.819999993 1 1 0.0700000003",
        "FillEllipse 60 30 6 6 solid 0.819999993 1 1 0.0700000003",
        "FillEllipse 60 30 4 4 solid 0.819999993 1 1 0.0700000003",
        "FillEllipse 60 30 2 2 solid 0.819999993 1 1 0.275000006",
    };
    EXPECT_EQ(trace.Calls("FillEllipse"), expected);
}

TEST_F(FrameTest, DrawGlow_ZeroIntensity_StillSixTransparentFills)
{
    TraceCapture trace;
    app.renderTarget->BeginDraw();
    DrawGlow(app, {0.0f, 0.0f}, 6.0f, {1.0f, 0.7f, 0.26f, 1.0f}, 0.0f);
    app.renderTarget->EndDraw(nullptr, nullptr);
    const std::vector<std::string> fills = trace.Calls("FillEllipse");
    ASSERT_EQ(fills.size(), 6u);
    for (const std::string& fill : fills) {
        // The alpha is the last number on the line, so the text after the last space is compared.
        // Zero intensity does not shorten the list of calls, it only makes each fill transparent.
        EXPECT_EQ(fill.substr(fill.rfind(' ') + 1), "0") << fill;
    }
}

// The hash is the fraction that is left after taking the floor of sine times k. For a sine of -1
// that is -43758.546875 + 43759 = 0.453125. Cutting towards zero would give -0.546875 and leave
// the interval.
TEST(SinHash, NegativeSine_StaysInUnitInterval)
{
    const float halfPi = 1.57079637f;  // rounds to a sine of exactly 1 in single precision
    EXPECT_EQ(SinHash(0.0f, 43758.547f), 0.0f);
    EXPECT_EQ(SinHash(halfPi, 43758.547f), 0.546875f);   // 43758.546875 is the float constant
    EXPECT_EQ(SinHash(-halfPi, 43758.547f), 0.453125f);  // floor goes toward minus infinity
    for (int i = 0; i < 200; ++i) {
        const float h = SinHash(78.233f * static_cast<float>(i), 12345.679f);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
    }
}

// Arguments whose single-precision sine glibc gets a unit wrong in the last
// place (firefly seeds); the Windows build sees the correctly rounded sine.
struct HashCase {
    const char* seed;
    float x;
    float k;
    float expected;
};

// googletest finds this overload through the argument's type, so it has to stay in the same
// namespace as HashCase. It makes a failure show the seed's name instead of the raw bytes.
void PrintTo(const HashCase& c, std::ostream* out)
{
    *out << c.seed;
}

class SinHashRounding : public ::testing::TestWithParam<HashCase> {};

// The sine's error is multiplied by k before the fraction is taken. For a sine between 0.5 and 1
// one unit is about 6e-8, which k = 19473.53 turns into about 0.0012, so only exact equality tells
// the two sines apart.
TEST_P(SinHashRounding, SinHash_SineOffByOneUnitInSinf_UsesTheRoundedSine)
{
    const HashCase c = GetParam();
    EXPECT_EQ(SinHash(c.x, c.k), c.expected);
}

// The arguments are kept as float products, so that they carry the same single-precision rounding
// as a constant multiplied by an index at run time.
INSTANTIATE_TEST_SUITE_P(FireflySeeds, SinHashRounding,
                         ::testing::Values(HashCase{"Firefly2Twinkle", 53.663f * 2.0f, 19473.53f, 0.89453125f},
                                           HashCase{"Firefly7Path", 91.137f * 7.0f, 63174.28f, 0.2294921875f},
                                           HashCase{"Firefly10Twinkle", 53.663f * 10.0f, 19473.53f, 0.029296875f},
                                           HashCase{"Firefly12Clock", 37.719f * 12.0f, 24634.635f, 0.10546875f},
                                           HashCase{"Firefly15Twinkle", 53.663f * 15.0f, 19473.53f, 0.8408203125f}),
                         [](const ::testing::TestParamInfo<HashCase>& info) { return std::string(info.param.seed); });

// The window's origin is subtracted before the division by the scale. With the left edge at -300,
// the point -200 is 100 pixels in, which gives 200 units at scale 0.5 and 50 at scale 2.
TEST_F(FrameTest, SurfacePoint_OriginAndOffsetByScale)
{
    app.windowLeft = -300.0f;
    app.windowTop = 200.0f;
    for (const float scale : {0.5f, 1.0f, 1.5f, 2.0f}) {
        app.scale = scale;
        const D2D1_POINT_2F origin = SurfacePoint(app, -300.0f, 200.0f);
        EXPECT_EQ(origin.x, 0.0f);
        EXPECT_EQ(origin.y, 0.0f);
        EXPECT_EQ(SurfacePoint(app, -200.0f, 200.0f).x, 100.0f / scale);
    }
}

}  // namespace
