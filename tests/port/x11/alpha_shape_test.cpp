// Alpha cut-off to the rectangles of an X Shape request: exact lists for
// small pictures, and the coverage and banding rules on random ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "x11/alpha_shape.h"

namespace port::x11 {

bool operator==(const ShapeRect& a, const ShapeRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::ostream& operator<<(std::ostream& out, const ShapeRect& rect)
{
    return out << "{" << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height << "}";
}

}  // namespace port::x11

namespace {

using port::x11::AlphaShape;
using port::x11::AlphaShapeInto;
using port::x11::kInputAlpha;
using port::x11::kOpaqueAlpha;
using port::x11::ShapeRect;

// One character per pixel, premultiplied: '.' clear, 'c' colour without
// alpha (additive light), 'h' a halo just under the opaque cut-off, '#'
// exactly at it, 'F' opaque.
// A premultiplied white at this alpha.
uint32_t Grey(uint32_t alpha) { return alpha << 24 | alpha << 16 | alpha << 8 | alpha; }

uint32_t PixelOf(char c)
{
    switch (c) {
    case 'c': return 0x00ffffffu;
    case 'h': return Grey(kOpaqueAlpha - 1);
    case '#': return Grey(kOpaqueAlpha);
    case 'F': return 0xffffffffu;
    default: return 0;
    }
}

struct Picture {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
};

Picture Draw(const std::vector<std::string>& rows)
{
    Picture picture;
    picture.height = static_cast<int>(rows.size());
    picture.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const std::string& row : rows)
        for (char c : row) picture.pixels.push_back(PixelOf(c));
    return picture;
}

struct ShapeCase {
    const char* name;
    std::vector<std::string> rows;
    uint8_t minAlpha;
    std::vector<ShapeRect> expected;
};

class AlphaShapeTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(AlphaShapeTable, Picture_GivesExactRectangles)
{
    const ShapeCase& c = GetParam();
    const Picture picture = Draw(c.rows);
    EXPECT_EQ(AlphaShape(picture.pixels.data(), picture.width, picture.height, c.minAlpha), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, AlphaShapeTable,
    ::testing::Values(
        ShapeCase{"AllClear_Nothing", {"....", "...."}, kInputAlpha, {}},
        ShapeCase{"ColourWithoutAlpha_NoInput", {"cccc", "cccc"}, kInputAlpha, {}},
        ShapeCase{"AllOpaque_OneRectangle", {"FFF", "FFF"}, kOpaqueAlpha, {{0, 0, 3, 2}}},
        ShapeCase{"SinglePixel_OneByOne", {"....", "..F.", "...."}, kInputAlpha, {{2, 1, 1, 1}}},
        ShapeCase{"GapsInRow_OneRectanglePerRun", {"F.F.FF"}, kInputAlpha, {{0, 0, 1, 1}, {2, 0, 1, 1}, {4, 0, 2, 1}}},
        ShapeCase{"RunsAtBothEdges_KeepEdgePixels", {"FF..FF", "FF..FF"}, kInputAlpha, {{0, 0, 2, 2}, {4, 0, 2, 2}}},
        ShapeCase{"AlphaAtCutOff_Kept", {"h#F"}, kOpaqueAlpha, {{1, 0, 2, 1}}},
        ShapeCase{"HaloUnderCutOff_Dropped", {"hhhh", "hFFh", "hhhh"}, kOpaqueAlpha, {{1, 1, 2, 1}}},
        ShapeCase{"HaloForInput_Kept", {"hhhh", "hFFh", "hhhh"}, kInputAlpha, {{0, 0, 4, 3}}},
        ShapeCase{"EqualRows_MergeIntoBands",
                  {".FF.", ".FF.", "FFFF", ".FF."},
                  kInputAlpha,
                  {{1, 0, 2, 2}, {0, 2, 4, 1}, {1, 3, 2, 1}}},
        ShapeCase{"EqualRowsApart_StaySeparate", {"F", ".", "F"}, kInputAlpha, {{0, 0, 1, 1}, {0, 2, 1, 1}}},
        ShapeCase{"ShiftedRun_NewBand", {"FF..", ".FF."}, kInputAlpha, {{0, 0, 2, 1}, {1, 1, 2, 1}}},
        ShapeCase{"SameStartOtherEnd_NewBand", {"FFF.", "FF.."}, kInputAlpha, {{0, 0, 3, 1}, {0, 1, 2, 1}}},
        ShapeCase{"WideRows_RunsAcrossBlocks",
                  {std::string(40, 'F'),
                   std::string(40, 'F'),
                   std::string(16, '.') + std::string(16, 'F') + std::string(8, '.'),
                   std::string(15, 'F') + std::string(19, '.') + std::string(6, 'F'),
                   std::string(16, '.') + "F" + std::string(23, '.')},
                  kInputAlpha,
                  {{0, 0, 40, 2}, {16, 2, 16, 1}, {0, 3, 15, 1}, {34, 3, 6, 1}, {16, 4, 1, 1}}},
        ShapeCase{"ExtraRunInRow_NewBand",
                  {"F..F", "F...", "F..."},
                  kInputAlpha,
                  {{0, 0, 1, 1}, {3, 0, 1, 1}, {0, 1, 1, 2}}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(AlphaShape, NullOrEmptyImage_Nothing)
{
    const uint32_t opaque[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    EXPECT_TRUE(AlphaShape(nullptr, 2, 2, kInputAlpha).empty());
    EXPECT_TRUE(AlphaShape(opaque, 0, 2, kInputAlpha).empty());
    EXPECT_TRUE(AlphaShape(opaque, 2, 0, kInputAlpha).empty());
    EXPECT_TRUE(AlphaShape(opaque, -2, 2, kInputAlpha).empty());
}

// A list kept from the previous frame holds only the new frame's rectangles.
TEST(AlphaShape, ReusedList_HoldsOnlyNewFrame)
{
    const Picture picture = Draw({"..F", "..F"});
    std::vector<ShapeRect> rects = {{0, 0, 9, 9}, {1, 1, 1, 1}};
    AlphaShapeInto(rects, picture.pixels.data(), picture.width, picture.height, kInputAlpha);
    EXPECT_EQ(rects, (std::vector<ShapeRect>{{2, 0, 1, 2}}));
}

// Random blotches: the rectangles cover exactly the passing pixels once
// each, and the list keeps the YX-banded order the Shape request relies on.
TEST(AlphaShape, RandomPictures_CoverPassingPixelsInYXBands)
{
    constexpr int kWidth = 67;
    constexpr int kHeight = 29;
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint32_t> pixels(kWidth * kHeight, 0);
        // Rows repeat often so that bands form.
        for (int y = 0; y < kHeight; ++y) {
            if (y > 0 && random() % 3 != 0) {
                std::copy_n(&pixels[(y - 1) * kWidth], kWidth, &pixels[y * kWidth]);
                continue;
            }
            // Stretches of one alpha, some longer than the scan's blocks.
            for (int x = 0; x < kWidth;) {
                const uint32_t pixel = (random() % 256) << 24;
                for (int end = std::min(kWidth, x + 1 + static_cast<int>(random() % 24)); x < end; ++x)
                    pixels[y * kWidth + x] = pixel;
            }
        }
        const uint8_t minAlpha = static_cast<uint8_t>(1 + random() % 255);
        const std::vector<ShapeRect> rects = AlphaShape(pixels.data(), kWidth, kHeight, minAlpha);

        std::vector<int> covered(pixels.size(), 0);
        for (const ShapeRect& rect : rects)
            for (int y = rect.y; y < rect.y + rect.height; ++y)
                for (int x = rect.x; x < rect.x + rect.width; ++x) ++covered[y * kWidth + x];
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(covered[i], (pixels[i] >> 24) >= minAlpha ? 1 : 0) << "round " << round << " pixel " << i;

        for (size_t i = 1; i < rects.size(); ++i) {
            const ShapeRect& before = rects[i - 1];
            const ShapeRect& after = rects[i];
            if (after.y == before.y) {
                ASSERT_EQ(after.height, before.height) << "round " << round << " rect " << i;
                ASSERT_GT(after.x, before.x + before.width) << "round " << round << " rect " << i;
            } else {
                ASSERT_GE(after.y, before.y + before.height) << "round " << round << " rect " << i;
            }
        }
    }
}

}  // namespace
