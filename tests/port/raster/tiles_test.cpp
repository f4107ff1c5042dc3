// The grid of changed squares: what it marks for a box, the boxes it gives
// back, and that painting marks every pixel it changes and little more.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace port::raster {
static bool operator==(const Box& a, const Box& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "{" << b.left << "," << b.top << "," << b.right << "," << b.bottom << "}";
}
}  // namespace port::raster

namespace {

using port::raster::Box;
using port::raster::Tiles;

// A 40 x 20 canvas: three columns of squares, the last 8 pixels wide, and
// two rows, the last 4 pixels high.
constexpr int kWidth = 40;
constexpr int kHeight = 20;

std::vector<Box> BoxesOf(const Tiles& tiles)
{
    std::vector<Box> boxes;
    port::raster::TileBoxes(tiles, boxes);
    return boxes;
}

struct MarkCase {
    const char* name;
    std::vector<Box> marked;
    std::vector<Box> boxes;
};

class TilesTable : public ::testing::TestWithParam<MarkCase> {};

TEST_P(TilesTable, MarkedBoxes_GiveTheirSquaresAsRunsWithinTheCanvas)
{
    const MarkCase& c = GetParam();
    Tiles tiles;
    port::raster::SizeTiles(tiles, kWidth, kHeight);
    for (const Box& box : c.marked) {
        port::raster::MarkTiles(tiles, box);
    }
    EXPECT_EQ(BoxesOf(tiles), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, TilesTable,
    ::testing::Values(MarkCase{"Nothing_NoBoxes", {}, {}},
                      MarkCase{"OnePixel_ItsSquare", {{17, 3, 18, 4}}, {{16, 0, 32, 16}}},
                      MarkCase{"AcrossAnEdge_BothSquaresOneRun", {{15, 15, 17, 17}},
                               {{0, 0, 32, 16}, {0, 16, 32, 20}}},
                      MarkCase{"LastSquares_CutAtTheCanvas", {{39, 19, 40, 20}}, {{32, 16, 40, 20}}},
                      MarkCase{"PastTheCanvas_Clipped", {{-50, -50, 3, 3}, {38, 18, 90, 90}},
                               {{0, 0, 16, 16}, {32, 16, 40, 20}}},
                      MarkCase{"Apart_OneBoxEach", {{1, 1, 2, 2}, {33, 1, 34, 2}}, {{0, 0, 16, 16}, {32, 0, 40, 16}}},
                      MarkCase{"EmptyBoxes_Nothing", {{5, 5, 5, 9}, {8, 8, 2, 9}}, {}},
                      MarkCase{"Whole_OneRunARow", {{0, 0, kWidth, kHeight}}, {{0, 0, 40, 16}, {0, 16, 40, 20}}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

TEST(Tiles, AddTiles_SameSizeUnites_OtherSizeMarksAll)
{
    Tiles a, b, other;
    port::raster::SizeTiles(a, kWidth, kHeight);
    port::raster::SizeTiles(b, kWidth, kHeight);
    port::raster::SizeTiles(other, 8, 8);
    port::raster::MarkTiles(a, {0, 0, 1, 1});
    port::raster::MarkTiles(b, {33, 17, 34, 18});
    port::raster::AddTiles(a, b);
    EXPECT_EQ(BoxesOf(a), (std::vector<Box>{{0, 0, 16, 16}, {32, 16, 40, 20}}));

    port::raster::ClearTiles(a);
    EXPECT_TRUE(BoxesOf(a).empty());
    port::raster::AddTiles(a, other);
    EXPECT_EQ(BoxesOf(a), (std::vector<Box>{{0, 0, 40, 16}, {0, 16, 40, 20}}));
}

bool InBoxes(const std::vector<Box>& boxes, int x, int y)
{
    for (const Box& b : boxes) {
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) {
            return true;
        }
    }
    return false;
}

// A thin diagonal across the canvas changes a few squares along it, never
// its bounding box; every pixel it changed lies in one of them.
TEST(Tiles, DiagonalStroke_MarksEveryChangedPixelAndFewSquares)
{
    constexpr int kSide = 256;
    std::vector<uint32_t> pixels(kSide * kSide, 0u);
    port::raster::Raster raster;
    port::raster::Begin(raster, {pixels.data(), kSide, kSide, kSide});
    const port::raster::Point line[2] = {{3.0f, 5.0f}, {250.0f, 249.0f}};
    port::raster::Pen pen;
    pen.width = 1.5f;
    port::raster::Source source;
    source.colour = {1.0f, 1.0f, 1.0f, 1.0f};
    port::raster::StrokePolyline(raster, line, 2, false, pen, source);
    const std::vector<Box> boxes = BoxesOf(raster.drawn);
    long area = 0;
    for (const Box& b : boxes) {
        area += static_cast<long>(b.right - b.left) * (b.bottom - b.top);
    }
    long changed = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (pixels[y * kSide + x] != 0u) {
                ++changed;
                ASSERT_TRUE(InBoxes(boxes, x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(changed, 0);
    // About two squares for each of the 16 the line crosses, a tenth of the box.
    EXPECT_LE(area, 3L * 16 * 16 * 16);
    port::raster::End(raster);
}

}  // namespace
