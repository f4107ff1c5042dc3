/*
 * Checks the curved strands that run from neighbouring anchors to the hub, by drawing them alone
 * and reading the strokes back from the trace. A test adds anchors with AddNeighbour, calls Draw
 * for one pass, and turns the DrawGeometry lines into points, width and brush with ParseStrand.
 * Each anchor gives a dot, and a strand that can be drawn adds two strokes of the same curve, a
 * wide solid halo and then a narrow gradient core.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/strands.h"
#include "support/fixture.h"
#include "support/trace.h"

namespace {

// The focus (the hub) at surface point (200, 150), scale 1.
class StrandsTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // The base fixture has run by now, so clearing both lists makes the trace depend only on
        // the anchors that a test adds itself.
        app.anchors.clear();
        app.neighbours.clear();
        app.windowLeft = 0.0f;
        app.windowTop = 0.0f;
        app.scale = 1.0f;
        app.focusX = 200.0f;
        app.focusY = 150.0f;
    }
    void AddNeighbour(float x, float y, float size, float weight = 1.0f, float phase = 0.0f)
    {
        // The index is taken before the anchor is appended, so it is the place the anchor is about
        // to get; in the other order it would point one past the end. The order of adding is also
        // the anchor's rank, which affects the intensity. Note that the anchor stores phase before
        // weight, the reverse of the parameters.
        app.neighbours.push_back(static_cast<int32_t>(app.anchors.size()));
        app.anchors.push_back({x, y, size, phase, weight});
    }
    // The trace of one pass drawing the strands alone.
    std::vector<std::string> Draw()
    {
        TraceCapture trace;
        // DrawStrands does not open a pass itself. The two calls around it are recorded too, so
        // the first drawn line has index 1.
        app.renderTarget->BeginDraw();
        DrawStrands(app);
        app.renderTarget->EndDraw(nullptr, nullptr);
        return trace.Lines();
    }
};

struct Strand {
    std::vector<D2D1_POINT_2F> points;
    float width;
    std::string brush;  // "solid" or "gradient K"
};

// DrawGeometry n x0 y0 ... width BRUSH
Strand ParseStrand(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    size_t count = 0;
    in >> word >> count;
    Strand strand;
    for (size_t k = 0; k < count; ++k) {
        D2D1_POINT_2F p;
        in >> p.x >> p.y;
        strand.points.push_back(p);
    }
    in >> strand.width >> strand.brush;
    // Only a gradient needs its next word, the index K, to tell one brush from another. A solid
    // brush's colour stays unread here, and tests that need its alpha take it from the end of the
    // line.
    if (strand.brush == "gradient") {
        in >> word;
        strand.brush += " " + word;
    }
    return strand;
}

TEST_F(StrandsTest, DrawStrands_NoNeighbours_DrawsNothing)
{
    EXPECT_EQ(Draw().size(), 2u);  // BeginDraw, EndDraw
}

TEST_F(StrandsTest, DrawStrands_OneAnchor_DotHaloThenGradientCore)
{
    AddNeighbour(100.0f, 150.0f, 1.0f);
    const std::vector<std::string> lines = Draw();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "FillEllipse 100 150 1.25 1.25 solid 0.274509817 0.90196079 1 0.379999995");
    const Strand halo = ParseStrand(lines[2]);
    const Strand core = ParseStrand(lines[3]);
    ASSERT_EQ(halo.points.size(), 25u);
    EXPECT_NEAR(halo.width, 2.1f * 1.45f, 1e-5);
    EXPECT_EQ(halo.brush, "solid");
    EXPECT_NEAR(Numbers(lines[2]).back(), 0.14f, 1e-6);  // intensity 1
    EXPECT_EQ(core.brush, "gradient 9");
    EXPECT_NEAR(core.width, 1.45f, 1e-6);
    // Both ends are fixed: the anchor's dot and the hub.
    EXPECT_EQ(core.points.front().x, 100.0f);
    EXPECT_EQ(core.points.front().y, 150.0f);
    EXPECT_NEAR(core.points.back().x, 200.0f, 1e-4);
    EXPECT_NEAR(core.points.back().y, 150.0f, 1e-4);
    // The gradient runs from the anchor end to the hub end.
    const std::vector<float> numbers = Numbers(lines[3]);
    // A gradient stroke ends with the start x, start y, end x and end y of its gradient, so n - 4
    // and n - 2 are the two x values.
    const size_t n = numbers.size();
    EXPECT_EQ(numbers[n - 4], 100.0f);
    EXPECT_NEAR(numbers[n - 2], 200.0f, 1e-4);
}

// The amplitude is a fifth of the length, capped at 40, times the weight. With weight 1.2 the
// three lengths allow 24, 48 and 48. The anchor lies level with the hub, so any distance from y =
// 150 is wobble, and the lower bound of half the limit catches a curve that is nearly straight.
TEST_F(StrandsTest, DrawStrands_Wobble_AmplitudeFollowsLengthUpToForty)
{
    struct {
        float length;
        float limit;
    } const rows[] = {{100.0f, 20.0f}, {200.0f, 40.0f}, {400.0f, 40.0f}};
    for (const auto& row : rows) {
        app.anchors.clear();
        app.neighbours.clear();
        AddNeighbour(200.0f - row.length, 150.0f, 0.5f, 1.2f, 0.7f);
        const Strand strand = ParseStrand(CallsIn(Draw(), "DrawGeometry")[0]);
        float widest = 0.0f;
        for (const D2D1_POINT_2F& p : strand.points) {
            widest = std::max(widest, std::fabs(p.y - 150.0f));
        }
        EXPECT_LE(widest, row.limit * 1.2f + 1e-3f) << row.length;
        EXPECT_GT(widest, row.limit * 1.2f * 0.5f) << row.length;
    }
}

TEST_F(StrandsTest, DrawStrands_FullTension_SagsMiddleAndLiftsHubEnd)
{
    app.dragTension = 1.0f;
    app.animTime = 0.0f;
    AddNeighbour(100.0f, 150.0f, 0.5f, 0.0f);  // no wobble: only the sag
    const Strand strand = ParseStrand(CallsIn(Draw(), "DrawGeometry")[0]);
    EXPECT_NEAR(strand.points.back().y, 144.0f, 1e-4);  // lifted 6 units, no sway at t = 0
    EXPECT_NEAR(strand.points.back().x, 200.0f, 1e-4);
    // Point 12 of 25 is halfway along. It lies at the mean height of the two ends, 147, plus a sag
    // of 22, which makes 169.
    const D2D1_POINT_2F middle = strand.points[12];
    EXPECT_NEAR(middle.y, 150.0f + 0.5f * (144.0f - 150.0f) + 22.0f, 1e-3);
}

// The anchor is only 1.5 units from the hub, too short for a strand, but its dot is still drawn.
TEST_F(StrandsTest, DrawStrands_AnchorAtHub_DotButNoStrand)
{
    AddNeighbour(201.5f, 150.0f, 0.5f);
    const std::vector<std::string> lines = Draw();
    EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), 1u);
    EXPECT_TRUE(CallsIn(lines, "DrawGeometry").empty());
}

TEST_F(StrandsTest, DrawStrands_IntensityByRankAndSize_PicksGradient)
{
    for (int i = 0; i < 40; ++i) {
        AddNeighbour(100.0f, 150.0f + static_cast<float>(i), i == 39 ? 0.35f : 1.0f);
    }
    const std::vector<std::string> strokes = CallsIn(Draw(), "DrawGeometry");
    // Two strokes for each of 40 strands, so the last strand, rank 39, has its halo at 78 and its
    // core at 79. The anchors are at least 100 units from the hub, so none is dropped for being
    // too short.
    ASSERT_EQ(strokes.size(), 80u);
    EXPECT_EQ(ParseStrand(strokes[1]).brush, "gradient 9");
    EXPECT_EQ(ParseStrand(strokes[79]).brush, "gradient 3");  // I = (1 - 39/68)(0.55 + 0.45 * 0.35) = 0.302
    EXPECT_NEAR(Numbers(strokes[78]).back(), 0.14f * (1.0f - 39.0f / 68.0f) * (0.55f + 0.45f * 0.35f), 1e-5);
}

// A gradient can be missing after a partly failed surface build. The strand then loses its core
// stroke but keeps the halo, which uses a solid brush.
TEST_F(StrandsTest, DrawStrands_MissingGradient_HaloOnly)
{
    app.strandGradients[9]->Release();
    app.strandGradients[9] = nullptr;
    AddNeighbour(100.0f, 150.0f, 1.0f);
    const std::vector<std::string> strokes = CallsIn(Draw(), "DrawGeometry");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(ParseStrand(strokes[0]).brush, "solid");
}

TEST_F(StrandsTest, DrawStrands_GeometryRefused_SkipsStrandAndLeaksNothing)
{
    AddNeighbour(100.0f, 150.0f, 1.0f);
    AddNeighbour(300.0f, 150.0f, 1.0f);
    for (const char* fault : {"CreatePathGeometry", "Open"}) {
        // Clearing first keeps the fault of the previous round from reaching this one.
        port::ClearFaults();
        port::Fail(fault, 1);
        const std::vector<std::string> lines = Draw();
        EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), 2u) << fault;
        EXPECT_EQ(CallsIn(lines, "DrawGeometry").size(), 2u) << fault;  // the second strand only
        // When Open is refused the geometry already exists, so the early way out has to release it
        // as well.
        EXPECT_EQ(port::Live().geometries, 0) << fault;
    }
}

}  // namespace
