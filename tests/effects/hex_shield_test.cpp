#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "effects/effects.h"
#include "support/effect_fixture.h"

namespace {

// The pointer at screen (400, 250), the window at (100, 50).
using HexShieldTest = EffectTest<DrawHexShield>;

// Draw order: the bounding circle, 55 cells of six lines, the turning
// hexagon's six lines, six glows of six discs.
constexpr size_t kCells = 55;
constexpr size_t kFirstCellLine = 1;
constexpr size_t kFirstTurningLine = kFirstCellLine + 6 * kCells;
constexpr size_t kFirstGlowFill = kFirstTurningLine + 6;
constexpr size_t kCalls = kFirstGlowFill + 36;

// A cell as drawn: its centre (corner 0 lies 21.16 to the right of it), the
// stroke width and the alpha of its six lines.
struct Cell {
    D2D1_POINT_2F centre;
    float width;
    float alpha;
};

std::vector<Cell> CellsIn(const std::vector<std::string>& lines)
{
    std::vector<Cell> cells;
    for (size_t n = 0; n < kCells; ++n) {
        const std::vector<float> first = Numbers(lines[kFirstCellLine + 6 * n]);  // x0 y0 x1 y1 width r g b a
        const std::vector<float> last = Numbers(lines[kFirstCellLine + 6 * n + 5]);
        EXPECT_EQ(last[2], first[0]) << "cell " << n << " is not closed";
        EXPECT_EQ(last[3], first[1]) << "cell " << n << " is not closed";
        EXPECT_EQ(last[4], first[4]);
        EXPECT_EQ(last[8], first[8]);
        cells.push_back({{first[0] - 21.16f, first[1]}, first[4], first[8]});
    }
    return cells;
}

float Distance(D2D1_POINT_2F a, D2D1_POINT_2F b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// q = 0, r = 0 is the 28th cell drawn: 27 cells come from q = -4 to -1.
constexpr size_t kCentreCell = 27;

TEST_F(HexShieldTest, DrawHexShield_AnyTime_CircleCellsHexagonAndGlowsInOrder)
{
    for (float t : {0.0f, 0.77f, 52.0f}) {
        const std::vector<std::string> lines = Draw(t);
        ASSERT_EQ(lines.size(), kCalls) << t;
        EXPECT_EQ(CallsIn(lines, "DrawEllipse").size(), 1u);
        EXPECT_EQ(CallsIn(lines, "DrawLine").size(), 6 * kCells + 6);
        EXPECT_EQ(CallsIn(lines, "FillEllipse").size(), 36u);
        EXPECT_EQ(lines[0].rfind("DrawEllipse", 0), 0u);
        EXPECT_EQ(lines[kFirstGlowFill].rfind("FillEllipse", 0), 0u);
    }
}

// Surface units throughout: at scale 2 the centre moves to half the screen
// offset, the rings of cells keep their distances.
TEST_F(HexShieldTest, DrawHexShield_EitherScale_FiftyFiveCellsOnTheirRings)
{
    const std::map<int, int> rings = {{0, 1},     {398, 6},  {690, 6},   {797, 6},
                                      {1054, 12}, {1195, 6}, {1380, 6},  {1436, 12}};  // tenths of a unit
    for (float scale : {1.0f, 2.0f}) {
        app.scale = scale;
        const D2D1_POINT_2F c = Centre();
        const std::vector<Cell> cells = CellsIn(Draw(0.3f));
        std::map<int, int> found;
        for (const Cell& cell : cells) {
            ++found[static_cast<int>(std::lround(10.0f * Distance(cell.centre, c)))];
        }
        EXPECT_EQ(found, rings) << scale;
        EXPECT_NEAR(cells[kCentreCell].centre.x, c.x, 1e-4);
        EXPECT_EQ(cells[kCentreCell].centre.y, c.y);
    }
}

// The centre cell has seed 0, so its sparkle is sin(2.6 t) past 0.85; the
// sweep lights it while the ring is within 30 of the centre.
TEST_F(HexShieldTest, DrawHexShield_CentreCell_LitBySweepAndSparkle)
{
    struct {
        float t;
        float alpha;
        const char* why;
    } const rows[] = {
        {0.0f, 0.49f, "ring at the centre"},
        {0.1f, 0.07f + 0.42f * (1.0f - 16.0f / 30.0f), "ring 16 out"},
        {0.1875f, 0.07f, "ring 30 out"},
        {1.1f, 0.07f, "dark pause"},
        {1.3125f, 0.49f, "ring restarts at 210"},
        {std::asin(0.925f) / 2.6f, 0.07f + 0.14f, "half a sparkle"},
        {0.60415f, 0.35f, "full sparkle"},
        {0.60415f + 6.2831855f / 2.6f, 0.35f, "next sparkle, one period on"},
    };
    for (const auto& row : rows) {
        const Cell centre = CellsIn(Draw(row.t))[kCentreCell];
        EXPECT_NEAR(centre.alpha, row.alpha, 2e-4) << row.why;
        EXPECT_NEAR(centre.width, 0.8f + 2.0f * centre.alpha, 1e-6) << row.why;
    }
}

TEST_F(HexShieldTest, DrawHexShield_SweepAt143_6_OutermostCellsFullyLit)
{
    const D2D1_POINT_2F c = Centre();
    size_t outermost = 0;
    for (const Cell& cell : CellsIn(Draw(143.6f / 160.0f))) {
        if (Distance(cell.centre, c) > 143.0f) {
            ++outermost;
            EXPECT_GE(cell.alpha, 0.07f + 0.42f * (1.0f - 0.1f / 30.0f));
        }
    }
    EXPECT_EQ(outermost, 12u);
}

// From a ring radius of 173.6 until the restart no cell carries sweep light:
// each is at its base alpha 0.07 (width 0.94) or sparkling, up to 0.35.
TEST_F(HexShieldTest, DrawHexShield_DarkPause_OnlyBaseAndSparkle)
{
    for (float t : {173.7f / 160.0f, 1.2f, 209.0f / 160.0f}) {
        size_t base = 0;
        for (const Cell& cell : CellsIn(Draw(t))) {
            EXPECT_GE(cell.alpha, 0.07f - 1e-6f) << t;
            EXPECT_LE(cell.alpha, 0.35f + 1e-6f) << t;
            EXPECT_NEAR(cell.width, 0.8f + 2.0f * cell.alpha, 1e-6);
            if (cell.alpha == 0.07f) {
                ++base;
                EXPECT_NEAR(cell.width, 0.94f, 1e-6);
            }
        }
        EXPECT_GT(base, 0u) << t;
    }
}

TEST_F(HexShieldTest, DrawHexShield_BoundingCircleAndTurningHexagon_OnRadius172)
{
    struct {
        float scale;
        float t;
    } const rows[] = {{1.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}};
    for (const auto& row : rows) {
        app.scale = row.scale;
        const D2D1_POINT_2F c = Centre();
        const std::vector<std::string> lines = Draw(row.t);
        const std::vector<float> circle = Numbers(lines[0]);  // cx cy rx ry width r g b a
        EXPECT_EQ(circle[0], c.x);
        EXPECT_EQ(circle[1], c.y);
        EXPECT_EQ(circle[2], 172.0f);
        EXPECT_EQ(circle[3], 172.0f);
        EXPECT_EQ(circle[4], 1.0f);
        EXPECT_NEAR(circle[8], 0.06f, 1e-6);
        for (size_t k = 0; k < 6; ++k) {
            const std::vector<float> side = Numbers(lines[kFirstTurningLine + k]);
            const float angle = 3.1415927f / 3.0f * k + 0.12f * row.t;
            EXPECT_NEAR(side[0], c.x + 172.0f * std::cos(angle), 1e-3);
            EXPECT_NEAR(side[1], c.y + 172.0f * std::sin(angle), 1e-3);
            EXPECT_EQ(side[4], 2.0f);
            EXPECT_NEAR(side[8], 0.3f, 1e-6);
            // Each corner's glow: radius 4, pale cyan, intensity 0.55.
            const std::vector<float> halo = Numbers(lines[kFirstGlowFill + 6 * k]);  // cx cy rx ry r g b a
            const std::vector<float> core = Numbers(lines[kFirstGlowFill + 6 * k + 5]);
            EXPECT_EQ(halo[0], side[0]);
            EXPECT_EQ(halo[1], side[1]);
            EXPECT_EQ(halo[2], 4.0f);
            EXPECT_NEAR(halo[4], 0.82f, 1e-6);
            EXPECT_NEAR(halo[7], 0.14f * 0.55f, 1e-6);
            EXPECT_NEAR(core[7], 0.55f * 0.55f, 1e-6);
        }
    }
}

}  // namespace
