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

using port::x11::AddAlphaShapeChange;
using port::x11::AlphaShape;
using port::x11::AlphaShapeChangeInto;
using port::x11::AlphaShapeInto;
using port::x11::kInputAlpha;
using port::x11::kOpaqueAlpha;
using port::x11::ShapeChange;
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

// How many rectangles cover each pixel.
std::vector<int> Coverage(const std::vector<ShapeRect>& rects, int width, int height)
{
    std::vector<int> covered(static_cast<size_t>(width) * height, 0);
    for (const ShapeRect& rect : rects)
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x) ++covered[y * width + x];
    return covered;
}

// Sorted by y then x, every rectangle of a band with the band's y and
// height, bands and rectangles apart: what YXBanded promises the server.
::testing::AssertionResult IsYXBanded(const std::vector<ShapeRect>& rects)
{
    for (size_t i = 1; i < rects.size(); ++i) {
        const ShapeRect& before = rects[i - 1];
        const ShapeRect& after = rects[i];
        const bool sameBand = after.y == before.y && after.height == before.height && after.x > before.x + before.width;
        if (!sameBand && after.y < before.y + before.height)
            return ::testing::AssertionFailure() << "rect " << i << " " << after << " after " << before;
    }
    return ::testing::AssertionSuccess();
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

constexpr int kRandomWidth = 67;
constexpr int kRandomHeight = 29;

// Random blotches over rows left..right-exclusive of the rows top..bottom-exclusive.
void Blotches(std::vector<uint32_t>& pixels, std::mt19937& random, int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        // Rows repeat often so that bands form.
        if (y > top && random() % 3 != 0) {
            std::copy_n(&pixels[(y - 1) * kRandomWidth + left], right - left, &pixels[y * kRandomWidth + left]);
            continue;
        }
        // Stretches of one alpha, some longer than the scan's blocks.
        for (int x = left; x < right;) {
            const uint32_t pixel = (random() % 256) << 24;
            for (int end = std::min(right, x + 1 + static_cast<int>(random() % 24)); x < end; ++x)
                pixels[y * kRandomWidth + x] = pixel;
        }
    }
}

// Random blotches: the rectangles cover exactly the passing pixels once
// each, and the list keeps the YX-banded order the Shape request relies on.
TEST(AlphaShape, RandomPictures_CoverPassingPixelsInYXBands)
{
    constexpr int kWidth = kRandomWidth;
    constexpr int kHeight = kRandomHeight;
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint32_t> pixels(kWidth * kHeight, 0);
        Blotches(pixels, random, 0, 0, kWidth, kHeight);
        const uint8_t minAlpha = static_cast<uint8_t>(1 + random() % 255);
        const std::vector<ShapeRect> rects = AlphaShape(pixels.data(), kWidth, kHeight, minAlpha);

        const std::vector<int> covered = Coverage(rects, kWidth, kHeight);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(covered[i], (pixels[i] >> 24) >= minAlpha ? 1 : 0) << "round " << round << " pixel " << i;
        ASSERT_TRUE(IsYXBanded(rects)) << "round " << round;
    }
}

}  // namespace

namespace {

// 5x4: runs at both edges, a clear row, a full row.
const std::vector<std::string> kChangePicture = {"F..FF", "F..FF", ".....", "FFFFF"};

struct ChangeCase {
    const char* name;
    ShapeRect area;
    std::vector<ShapeRect> shown;
    std::vector<ShapeRect> clear;
};

class AlphaShapeChangeTable : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AlphaShapeChangeTable, Area_GivesShownAndClearRectangles)
{
    const ChangeCase& c = GetParam();
    const Picture picture = Draw(kChangePicture);
    ShapeChange change;
    AlphaShapeChangeInto(change, picture.pixels.data(), picture.width, picture.height, c.area, kInputAlpha);
    EXPECT_EQ(change.shown, c.shown);
    EXPECT_EQ(change.clear, c.clear);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, AlphaShapeChangeTable,
    ::testing::Values(
        ChangeCase{"WholeImage_ShownAsAlphaShapeRestClear",
                   {0, 0, 5, 4},
                   {{0, 0, 1, 2}, {3, 0, 2, 2}, {0, 3, 5, 1}},
                   {{1, 0, 2, 2}, {0, 2, 5, 1}}},
        ChangeCase{"RowBetweenRuns_GapIsClear", {0, 0, 5, 1}, {{0, 0, 1, 1}, {3, 0, 2, 1}}, {{1, 0, 2, 1}}},
        ChangeCase{"LeftEdge_RunsCutAtAreaEdge",
                   {0, 0, 2, 4},
                   {{0, 0, 1, 2}, {0, 3, 2, 1}},
                   {{1, 0, 1, 2}, {0, 2, 2, 1}}},
        ChangeCase{"BottomRightCorner_WithinArea", {3, 2, 2, 2}, {{3, 3, 2, 1}}, {{3, 2, 2, 1}}},
        ChangeCase{"PastRightAndBottom_Clipped",
                   {2, 1, 10, 10},
                   {{3, 1, 2, 1}, {2, 3, 3, 1}},
                   {{2, 1, 1, 1}, {2, 2, 3, 1}}},
        ChangeCase{"PastLeftAndTop_Clipped", {-2, -1, 4, 3}, {{0, 0, 1, 2}}, {{1, 0, 1, 2}}},
        ChangeCase{"NoWidth_Nothing", {1, 1, 0, 2}, {}, {}},
        ChangeCase{"NoHeight_Nothing", {1, 1, 2, 0}, {}, {}},
        ChangeCase{"OutsideImage_Nothing", {5, 0, 2, 2}, {}, {}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A change kept from the previous frame holds only the new part's
// rectangles; no image gives none.
TEST(AlphaShapeChange, ReusedChange_HoldsOnlyNewPart)
{
    const Picture picture = Draw({"..F", "..F"});
    ShapeChange change{{{0, 0, 9, 9}}, {{1, 1, 1, 1}}};
    AlphaShapeChangeInto(change, picture.pixels.data(), picture.width, picture.height, {1, 0, 2, 2}, kInputAlpha);
    EXPECT_EQ(change.shown, (std::vector<ShapeRect>{{2, 0, 1, 2}}));
    EXPECT_EQ(change.clear, (std::vector<ShapeRect>{{1, 0, 1, 2}}));

    AlphaShapeChangeInto(change, nullptr, picture.width, picture.height, {0, 0, 3, 2}, kInputAlpha);
    EXPECT_TRUE(change.shown.empty());
    EXPECT_TRUE(change.clear.empty());
}

// Parts of one band: each span's runs cut at its edges, the gaps within
// the spans clear, nothing between them.
TEST(AlphaShapeChange, PartsOfOneBand_EachSpanAloneNothingBetween)
{
    const Picture picture = Draw(kChangePicture);
    ShapeChange change;
    const ShapeRect parts[] = {{0, 0, 2, 4}, {3, 0, 1, 4}};
    AddAlphaShapeChange(change, picture.pixels.data(), picture.width, picture.height, parts, 2, kInputAlpha);
    EXPECT_EQ(change.shown, (std::vector<ShapeRect>{{0, 0, 1, 2}, {3, 0, 1, 2}, {0, 3, 2, 1}, {3, 3, 1, 1}}));
    EXPECT_EQ(change.clear, (std::vector<ShapeRect>{{1, 0, 1, 2}, {0, 2, 2, 1}, {3, 2, 1, 1}}));
}

// A random picture with its cut-off and region (how many rectangles hold
// each pixel), for a change to bring up to date.
struct OldPicture {
    std::vector<uint32_t> pixels;
    uint8_t minAlpha;
    std::vector<int> region;
};

OldPicture RandomOldPicture(std::mt19937& random)
{
    OldPicture old{std::vector<uint32_t>(kRandomWidth * kRandomHeight, 0), 0, {}};
    Blotches(old.pixels, random, 0, 0, kRandomWidth, kRandomHeight);
    old.minAlpha = static_cast<uint8_t>(1 + random() % 255);
    old.region = Coverage(AlphaShape(old.pixels.data(), kRandomWidth, kRandomHeight, old.minAlpha), kRandomWidth,
                          kRandomHeight);
    return old;
}

// What the X server does with the two lists: a region made from the old
// picture (oldRegion, how many rectangles held each pixel), with shown added
// and then clear taken out, is the new picture's region. Between them the
// lists hold the changed pixels (inParts) once each and nothing else, both
// YX-banded.
::testing::AssertionResult BringsRegionToNew(const std::vector<int>& oldRegion, const std::vector<uint32_t>& pixels,
                                             uint8_t minAlpha, const ShapeChange& change,
                                             const std::vector<int>& inParts)
{
    constexpr int kWidth = kRandomWidth;
    constexpr int kHeight = kRandomHeight;
    if (!IsYXBanded(change.shown) || !IsYXBanded(change.clear))
        return ::testing::AssertionFailure() << "lists out of order";
    const std::vector<int> shown = Coverage(change.shown, kWidth, kHeight);
    const std::vector<int> clear = Coverage(change.clear, kWidth, kHeight);
    const std::vector<int> expected = Coverage(AlphaShape(pixels.data(), kWidth, kHeight, minAlpha), kWidth, kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        if (shown[i] + clear[i] != inParts[i])
            return ::testing::AssertionFailure() << "pixel " << i << " listed " << shown[i] + clear[i] << " times";
        const bool kept = (oldRegion[i] > 0 || shown[i] > 0) && clear[i] == 0;
        if (kept != (expected[i] > 0)) return ::testing::AssertionFailure() << "pixel " << i << " kept " << kept;
    }
    return ::testing::AssertionSuccess();
}

// Bands of parts added one below another, as a grid of changed squares
// gives them: the lists stay YX-banded and bring the old region to the new
// within the parts alone.
TEST(AlphaShapeChange, RandomSquares_BandsAddedInTurn_BringOldRegionToNew)
{
    constexpr int kWidth = kRandomWidth;
    constexpr int kHeight = kRandomHeight;
    constexpr int kSquare = 4;
    std::mt19937 random(23);
    for (int round = 0; round < 100; ++round) {
        auto [pixels, minAlpha, region] = RandomOldPicture(random);
        std::vector<int> inParts(kWidth * kHeight, 0);
        ShapeChange change;
        for (int top = 0; top < kHeight; top += kSquare) {
            const int height = std::min(kSquare, kHeight - top);
            std::vector<ShapeRect> band;
            for (int left = 0; left < kWidth; left += kSquare) {
                if (random() % 3 != 0) continue;
                const int width = std::min(kSquare, kWidth - left);
                if (!band.empty() && band.back().x + band.back().width == left)
                    band.back().width += width;
                else
                    band.push_back({left, top, width, height});
            }
            for (const ShapeRect& part : band) {
                Blotches(pixels, random, part.x, part.y, part.x + part.width, part.y + part.height);
                for (int y = part.y; y < part.y + part.height; ++y)
                    for (int x = part.x; x < part.x + part.width; ++x) inParts[y * kWidth + x] = 1;
            }
            if (!band.empty())
                AddAlphaShapeChange(change, pixels.data(), kWidth, kHeight, band.data(), static_cast<int>(band.size()),
                                    minAlpha);
        }
        ASSERT_TRUE(BringsRegionToNew(region, pixels, minAlpha, change, inParts)) << "round " << round;
    }
}

// One part anywhere (at the edges, past them, empty) or the whole picture,
// where shown is what AlphaShape gives.
TEST(AlphaShapeChange, RandomRepaints_BringOldRegionToNew)
{
    constexpr int kWidth = kRandomWidth;
    constexpr int kHeight = kRandomHeight;
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        auto [pixels, minAlpha, region] = RandomOldPicture(random);

        const bool whole = round % 10 == 0;
        const int x = whole ? 0 : static_cast<int>(random() % (kWidth + 10)) - 5;
        const int y = whole ? 0 : static_cast<int>(random() % (kHeight + 10)) - 5;
        const ShapeRect area{x, y, whole ? kWidth : static_cast<int>(random() % 40),
                             whole ? kHeight : static_cast<int>(random() % 20)};
        const int left = std::max(area.x, 0), right = std::min(area.x + area.width, kWidth);
        const int top = std::max(area.y, 0), bottom = std::min(area.y + area.height, kHeight);
        if (left < right && top < bottom) Blotches(pixels, random, left, top, right, bottom);

        ShapeChange change;
        AlphaShapeChangeInto(change, pixels.data(), kWidth, kHeight, area, minAlpha);
        std::vector<int> inArea(kWidth * kHeight, 0);
        for (int py = top; py < bottom; ++py)
            for (int px = left; px < right; ++px) inArea[py * kWidth + px] = 1;
        ASSERT_TRUE(BringsRegionToNew(region, pixels, minAlpha, change, inArea)) << "round " << round;
        if (whole) {
            ASSERT_EQ(change.shown, AlphaShape(pixels.data(), kWidth, kHeight, minAlpha)) << "round " << round;
        }
    }
}

}  // namespace
