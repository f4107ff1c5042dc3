// The vector loops of the rasteriser against their scalar twins: the same
// bits for every pixel, whatever the band, coverage or colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raster/rows.h"

namespace {

using port::raster::Band;
using port::raster::BandSpans;
using port::raster::Lanes;
using port::raster::SpreadOf;

// The remainder is three for both vector widths: 67 is sixteen groups of four and three more, or
// eight groups of eight and three more. A width that divides evenly would leave the scalar tails
// of full rows untested.
constexpr int kWidth = 67;  // not a multiple of four, so every row has a scalar tail
constexpr int kHeight = 40;
// Coverage rows carry eight spare floats, so a span rounded up to whole groups stays inside its
// own row: columns 0 to 67 round up to 68, and 2 to 67 round up to column 70, both below the
// stride of 75. Pixel rows have no such padding.
constexpr size_t kStride = kWidth + 8;

// Builds a band from a random point, direction and length, with the widths and ends the caller
// chooses. The draws come from one shared generator, so adding, removing or reordering one changes
// each band and span made after it, in this test case and its later rounds.
Band MakeBand(std::mt19937& random, float half, float extend, bool round)
{
    // Starting points reach a little past the canvas on each side, so bands also enter from
    // outside it or miss it.
    std::uniform_real_distribution<float> coordinate(-5.0f, 70.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    Band band{};
    band.ax = coordinate(random);
    band.ay = coordinate(random);
    const float a = angle(random);
    band.ux = std::cos(a);
    band.uy = std::sin(a);
    band.length = std::uniform_real_distribution<float>(0.0f, 40.0f)(random);
    band.half = half;
    band.extendStart = extend;
    band.extendEnd = 0.5f * extend;
    band.roundStart = round;
    band.roundEnd = round;
    // An exactly vertical or horizontal direction has a zero component. Its inverse is stored as
    // zero, so no infinity gets into the loops through these fields.
    band.inverseUx = band.ux != 0.0f ? 1.0f / band.ux : 0.0f;
    band.inverseUy = band.uy != 0.0f ? 1.0f / band.uy : 0.0f;
    band.spread = SpreadOf(band.ux, band.uy);
    // Neighbours turning either way, or none, so that some pixels beyond
    // each round end are left to them and some are not.
    const float turn = std::uniform_real_distribution<float>(-1.5f, 1.5f)(random);
    // About two bands in three get neighbours. For the others the limits are set to minus and plus
    // 1e30, far beyond any distance on this canvas, so that no pixel falls to a neighbour.
    const bool neighbours = random() % 3 != 0;
    band.prevX = std::cos(a - turn);
    band.prevY = std::sin(a - turn);
    band.prevLimit = neighbours ? 0.0f : -1e30f;
    band.nextX = std::cos(a + turn);
    band.nextY = std::sin(a + turn);
    // The band's end point, measured from its start along the next direction. The dot product is
    // the cosine of the turn: a band 40 long with no turn gives 40, while a turn of 1.5 radians
    // gives about 40 * 0.0707 = 2.8.
    band.nextLimit = neighbours ? band.length * (band.ux * band.nextX + band.uy * band.nextY) : 1e30f;
    return band;
}

// Compares bytes because == would not do: it calls NaN unequal to itself and takes 0.0 and -0.0 as
// equal. The length comes from the first vector alone, so the second must be at least as long.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(RasterRows, BandRows_AnyBandAtEveryWidth_MatchesScalarToTheBit)
{
    struct Case {
        const char* name;
        float half;
        float extend;
        bool round;  // round ends: the disc beyond each
    };
    const Case cases[] = {
        {"hairline", 0.15f, 0.1f, false}, {"thin", 0.6f, 0.47f, false},   {"pixel wide", 0.71f, 0.0f, false},
        {"wide", 1.3f, 0.4f, false},      {"very wide", 9.0f, 9.0f, false}, {"thin, round", 0.45f, 0.0f, true},
        {"wide, round", 1.2f, 0.0f, true}, {"very wide, round", 7.5f, 0.0f, true},
    };
    // A fixed seed makes a failing round repeatable on the same standard library. The generator's
    // own sequence is standardised, but the distributions may turn it into different values
    // elsewhere.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 40; ++round) {
            const Band band = MakeBand(random, c.half, c.extend, c.round);
            std::vector<int> left(kHeight), right(kHeight);
            std::uniform_int_distribution<int> column(0, kWidth);
            for (int y = 0; y < kHeight; ++y) {
                left[y] = column(random);
                // Keeps the right column from falling before the left. Equal columns are allowed
                // and give an empty row, also at column 67, just past the last pixel.
                right[y] = std::max(left[y], column(random));
                // Every third round uses spans of exactly four or eight columns. Since the
                // coverage below alternates by round % 2, six rounds in a row meet each mix of
                // span kind and starting coverage.
                if (round % 3 == 2) {
                    // Whole groups of four, as the stroker gives: mostly
                    // one group, as a thin strand's rows have, sometimes two.
                    left[y] = std::min(left[y], kWidth - 8);
                    // The left column is at most 59 here, so even two groups end at 67 or before.
                    right[y] = left[y] + (random() % 4 == 0 ? 8 : 4);
                }
            }
            const BandSpans spans = {0, kHeight, left.data(), right.data()};
            std::vector<float> vector(kStride * kHeight), scalar;
            std::uniform_real_distribution<float> earlier(0.0f, 1.0f);
            for (float& value : vector) {
                // Even rounds start from clear coverage, odd ones from values an earlier band
                // could have left, so that the way a band combines with what is already there is
                // compared too.
                value = round % 2 == 0 ? 0.0f : earlier(random);
            }
            // The scalar loop and each vector width must start from the same coverage. The
            // original is kept unpainted in `vector` and copied again for each width.
            scalar = vector;
            port::raster::BandRowsScalar(band, spans, scalar.data(), kStride);
            for (const Lanes lanes : {Lanes::Four, Lanes::Eight}) {
                // A width the machine cannot run is skipped, not failed, so a pass speaks only for
                // the widths present.
                if (!port::raster::HasLanes(lanes)) {
                    continue;
                }
                std::vector<float> wide = vector;
                port::raster::LoopsOf(lanes).bandRows(band, spans, wide.data(), kStride);
                ASSERT_TRUE(SameBits(wide, scalar)) << "round " << round << ", lanes " << static_cast<int>(lanes);
            }
        }
    }
}

TEST(RasterRows, SpanRows_AnyLines_MatchScalarAndStayOnTheCanvas)
{
    std::mt19937 random(5);
    // Positions from -30 to 100 lie well to either side of the 67 columns, so lines leave the
    // canvas both ways and the bounds checked at the end of the round are put to use.
    std::uniform_real_distribution<float> at(-30.0f, 100.0f), step(-3.0f, 3.0f), spread(0.0f, 12.0f);
    constexpr int kRows = 43;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        port::raster::RowLines lines = {at(random), step(random), spread(random), at(random), at(random), step(random)};
        if (round % 10 == 0) {
            lines.spread = std::numeric_limits<float>::quiet_NaN();  // no row is reached
        }
        // Rows start at -7, which no row inside the run may hold because its left column must be
        // at least zero. A -7 afterwards therefore marks a row that was not written.
        std::vector<int> left(kRows, -7), right(kRows, -7), spanLeft(kRows), spanRight(kRows);
        for (int y = 0; y < kRows; ++y) {
            // Every third row has its span's left at 75 and its right at 0, a reversed pair
            // holding no column. The others start on the canvas and are zero to eight columns
            // wide.
            spanLeft[y] = y % 3 == 0 ? kWidth + 8 : static_cast<int>(random() % kWidth);
            spanRight[y] = y % 3 == 0 ? 0 : spanLeft[y] + static_cast<int>(random() % 9);
        }
        std::vector<int> leftB = left, rightB = right, spanLeftB = spanLeft, spanRightB = spanRight;
        // Runs of rows of every length, none at all and fewer than four among them.
        const int first = 1 + round % 5;
        // The max keeps the run from being reversed. Round 39 has first = 5 and 43 - 39 = 4, so
        // last becomes 5 and the run is empty; round 38 gives 4 to 5, a single row. As first is
        // never zero, row 0 lies outside each run.
        const int last = std::max(first, kRows - round % 41);
        const long vector = port::raster::SpanRows(lines, first, last, kWidth, left.data(), right.data(),
                                                   spanLeft.data(), spanRight.data());
        const long scalar = port::raster::SpanRowsScalar(lines, first, last, kWidth, leftB.data(), rightB.data(),
                                                         spanLeftB.data(), spanRightB.data());
        // The result and all four arrays are compared, the spans included, since both calls
        // receive those through writable pointers.
        EXPECT_EQ(vector, scalar);
        EXPECT_EQ(left, leftB);
        EXPECT_EQ(right, rightB);
        EXPECT_EQ(spanLeft, spanLeftB);
        EXPECT_EQ(spanRight, spanRightB);
        for (int y = 0; y < kRows; ++y) {
            if (y < first || y >= last) {
                EXPECT_EQ(left[y], -7) << y;  // rows outside the run are left alone
                continue;
            }
            // Whole groups of four from a column on the canvas, within its padding.
            EXPECT_GE(left[y], 0);
            // Rounding up to whole groups can pass the last column by three at most: from column 2
            // the 65 columns left become 68, ending at 70.
            EXPECT_LE(right[y], kWidth + 3);
            EXPECT_EQ((right[y] - left[y]) % 4, 0);
        }
    }
}

// Coverage values a row can hold, the odd ones included.
std::vector<float> Coverages(std::mt19937& random)
{
    const float special[] = {0.0f, 1.0f, 0.5f, 0.499999f, 1e-4f, 1.5f, -0.25f,
                             std::numeric_limits<float>::quiet_NaN(), 0.002f, 0.998f};
    std::vector<float> cover(kStride);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (size_t x = 0; x < cover.size(); ++x) {
        // The special values sit three columns apart. As three shares no factor with four or
        // eight, they pass through every position of a vector group, and NaN comes up in columns
        // 21 and 51.
        cover[x] = x % 3 == 0 ? special[(x / 3) % 10] : any(random);
    }
    return cover;
}

std::vector<uint32_t> Pixels(std::mt19937& random)
{
    // Exactly as long as the canvas is wide, with no padding: unlike a coverage row, a pixel row
    // has no room for a group written past its end.
    std::vector<uint32_t> row(kWidth);
    for (uint32_t& pixel : row) {
        // Premultiplied: no channel above the alpha.
        const uint32_t a = random() % 256;
        // Taking the remainder by a + 1 limits each channel to 0..a and stays defined for a = 0,
        // where the whole pixel is zero. The order in which the operands of | are evaluated is
        // unspecified, so compilers may deal the draws to the channels differently.
        pixel = a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | (random() % (a + 1));
    }
    return row;
}

// A band painted straight onto the pixels gives what gathering it into
// clear coverage and painting that gives, at every width.
TEST(RasterRows, PaintBand_AnyBand_MatchesGatheringThenPainting)
{
    const bool rounds[] = {false, true};
    const float halves[] = {0.15f, 0.6f, 1.3f, 7.5f};
    std::mt19937 random(13);
    for (int round = 0; round < 64; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // The half width changes each round and the kind of end every four, so eight rounds go
        // through all pairs and the 64 rounds meet each pair eight times.
        const Band band = MakeBand(random, halves[round % 4], 0.3f, rounds[(round / 4) % 2]);
        std::vector<int> left(kHeight), right(kHeight);
        std::uniform_int_distribution<int> column(0, kWidth);
        for (int y = 0; y < kHeight; ++y) {
            left[y] = column(random);
            // Whole groups of four, which may run past the row's end.
            right[y] = std::max(left[y], column(random));
            // Adding 3 and clearing the low two bits rounds the width up to a multiple of four: 0
            // stays 0, 5 becomes 8 and 8 stays 8. The left column is kept and the right one may
            // reach 70.
            right[y] = left[y] + ((right[y] - left[y] + 3) & ~3);
        }
        const BandSpans spans = {0, kHeight, left.data(), right.data()};
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y) {
            const std::vector<uint32_t> row = Pixels(random);
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
        const uint32_t colour = 0xc0a06020u;
        std::vector<uint32_t> expected = pixels;
        std::vector<float> cover(kStride * kHeight, 0.0f);
        port::raster::BandRowsScalar(band, spans, cover.data(), kStride);
        for (int y = 0; y < kHeight; ++y) {
            port::raster::PaintRowSolidScalar(expected.data() + y * kWidth, cover.data() + y * kStride, left[y],
                                              std::min(right[y], kWidth), colour, true);
        }
        // The single lane loops are tested as well, because the expected pixels come from the two
        // separate steps and not from a scalar `paintBand`.
        for (const Lanes lanes : {Lanes::One, Lanes::Four, Lanes::Eight}) {
            if (!port::raster::HasLanes(lanes)) {
                continue;
            }
            std::vector<uint32_t> painted = pixels;
            // The spans go in uncut, so painting has to stop at the row's end by itself. A group
            // running on would colour the first pixels of the next row and show in the comparison
            // of the whole image.
            port::raster::LoopsOf(lanes).paintBand(band, spans, painted.data(), kWidth, kWidth, colour);
            EXPECT_EQ(painted, expected) << "lanes " << static_cast<int>(lanes);
        }
    }
}

TEST(RasterRows, PaintRowsAndRuns_AnyCoverageAndColourAtEveryWidth_MatchScalarToTheBit)
{
    // Opaque, translucent and wholly clear colours, down to the smallest alpha above zero; each is
    // premultiplied, as the pixels are.
    const std::vector<uint32_t> colours = {0xff00ffffu, 0x24091d24u, 0x00000000u, 0x80402010u, 0x01010101u};
    std::vector<uint32_t> ramp(256);
    for (size_t k = 0; k < ramp.size(); ++k) {
        const auto a = static_cast<uint32_t>(k);
        // Alpha rises with the index while the other channels take a half, a third and a quarter
        // of it, so the entries stay premultiplied and channels put in the wrong order show.
        ramp[k] = a << 24 | (a / 2) << 16 | (a / 3) << 8 | (a / 4);
    }
    // Counted in steps, the value passes 0 at the fifteenth, -0.3 + 15 * 0.021 = 0.015, and passes
    // 1 at the sixty-second, 1.002.
    const float start = -0.3f, step = 0.021f;  // runs past both ends of the ramp
    std::mt19937 random(11);
    for (const Lanes lanes : {Lanes::Four, Lanes::Eight}) {
        if (!port::raster::HasLanes(lanes)) {
            continue;
        }
        const port::raster::RowLoops& loops = port::raster::LoopsOf(lanes);
        for (const bool antialias : {true, false}) {
            for (const uint32_t colour : colours) {
                SCOPED_TRACE(::testing::Message() << "lanes " << static_cast<int>(lanes) << " colour " << std::hex
                                                  << colour << " antialias " << antialias);
                const std::vector<float> cover = Coverages(random);
                const std::vector<uint32_t> row = Pixels(random);
                // From several first columns, so that each row ends in every
                // kind of tail.
                for (int left = 0; left < 8; ++left) {
                    std::vector<float> coverA = cover, coverB = cover;
                    std::vector<uint32_t> rowA = row, rowB = row;
                    loops.paintRowSolid(rowA.data(), coverA.data(), left, kWidth, colour, antialias);
                    port::raster::PaintRowSolidScalar(rowB.data(), coverB.data(), left, kWidth, colour, antialias);
                    EXPECT_EQ(rowA, rowB);
                    EXPECT_TRUE(SameBits(coverA, coverB));

                    // Painting a row uses up its coverage and leaves zeros, so both sides need
                    // fresh copies before the ramp is tried. Without them the ramp would have
                    // nothing to paint and the comparison would pass without testing it.
                    coverA = cover;
                    coverB = cover;
                    rowA = row;
                    rowB = row;
                    loops.paintRowRamp(rowA.data(), coverA.data(), left, kWidth, ramp.data(), 256, start, step,
                                       antialias);
                    port::raster::PaintRowRampScalar(rowB.data(), coverB.data(), left, kWidth, ramp.data(), 256, start,
                                                     step, antialias);
                    EXPECT_EQ(rowA, rowB);
                    EXPECT_TRUE(SameBits(coverA, coverB));

                    rowA = row;
                    rowB = row;
                    loops.paintRunSolid(rowA.data(), left, kWidth, colour);
                    port::raster::PaintRunSolidScalar(rowB.data(), left, kWidth, colour);
                    EXPECT_EQ(rowA, rowB);
                }
            }
        }
    }
}

// Pixels with stretches of nothing, as a glow is mostly painted onto.
std::vector<uint32_t> PixelsWithGaps(std::mt19937& random)
{
    std::vector<uint32_t> row = Pixels(random);
    for (int x = 0; x < kWidth; ++x) {
        // Stretches of eleven are longer than a group of eight and no multiple of four, so the row
        // holds groups that are all clear, groups that are all painted, and groups across a
        // border.
        if ((x / 11) % 2 == 0) {
            row[x] = 0u;
        }
    }
    return row;
}

std::vector<port::raster::Disc> MakeStack(std::mt19937& random, int count)
{
    std::vector<port::raster::Disc> discs;
    float radius = std::uniform_real_distribution<float>(1.0f, 40.0f)(random);
    const float alphas[] = {0.0f, 1.0f, 0.14f, 0.55f, 0.077f, 0.5f, 0.9f, 0.3f};
    for (int k = 0; k < count; ++k) {
        discs.push_back({radius, alphas[random() % 8]});
        // The next radius is drawn up to the present one, so the stack runs from the largest disc
        // to the smallest. The present disc has to be stored before this draw.
        radius = std::uniform_real_distribution<float>(1.0f, radius)(random);
    }
    return discs;
}

// Each disc's columns within the one before's, some with no inside, from
// past the row's start to past its end.
std::vector<port::raster::DiscColumns> MakeColumns(std::mt19937& random, int count)
{
    std::vector<port::raster::DiscColumns> columns;
    int left = -4 + static_cast<int>(random() % 10), right = kWidth + 4 - static_cast<int>(random() % 30);
    int innerLeft = left + 1 + static_cast<int>(random() % 5), innerRight = right - 1 - static_cast<int>(random() % 5);
    for (int k = 0; k < count; ++k) {
        columns.push_back({left, right, innerLeft, innerRight});
        // The left edge moves in by at least one column and may pass the previous inner edge by
        // two at most. With left 0 and inner left 3, the largest draw gives min(5, 6) = 5. The
        // right edge mirrors this, so the soft edges of successive discs can overlap.
        left = std::min(innerLeft + 2, left + 1 + static_cast<int>(random() % 6));
        right = std::max(innerRight - 2, right - 1 - static_cast<int>(random() % 6));
        // The inner edge never lies outside its own disc's edge. Both inner edges keep moving in,
        // so for later discs they may meet or cross, which leaves no inside.
        innerLeft = std::max(innerLeft, left) + static_cast<int>(random() % 8);
        innerRight = std::min(innerRight, right) - static_cast<int>(random() % 8);
    }
    return columns;
}

// Each colour as a run of its own, in turn.
uint32_t OverInTurn(const std::vector<uint32_t>& colours, int count, uint32_t pixel)
{
    for (int k = 0; k < count; ++k) {
        port::raster::PaintRunSolidScalar(&pixel, 0, 1, colours[k]);
    }
    return pixel;
}

TEST(RasterRows, DiscRows_AnyStackAtEveryWidth_MatchScalarToTheBit)
{
    std::mt19937 random(5);
    // The generator lives outside this loop, so each width is tried on stacks of its own. On a
    // machine that lacks one width, the next receives the stacks that one would have had.
    for (const Lanes lanes : {Lanes::Four, Lanes::Eight}) {
        if (!port::raster::HasLanes(lanes)) {
            continue;
        }
        const port::raster::RowLoops& loops = port::raster::LoopsOf(lanes);
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(::testing::Message() << "lanes " << static_cast<int>(lanes) << ", round " << round);
            const int count = 1 + round % port::raster::kMostDiscs;
            const std::vector<port::raster::Disc> discs = MakeStack(random, count);
            std::vector<uint32_t> colours;
            for (const port::raster::Disc& d : discs) {
                // Alpha is rounded to the nearest of 255 steps: 0.14 gives 35.7 + 0.5, cut to 36,
                // and the channels then take 27, 18 and 7, none above the alpha.
                const auto a = static_cast<uint32_t>(d.alpha * 255.0f + 0.5f);
                colours.push_back(a << 24 | (a * 3 / 4) << 16 | (a / 2) << 8 | (a / 5));
            }
            const std::vector<port::raster::DiscColumns> columns = MakeColumns(random, count);
            std::vector<uint32_t> onClear;
            // One entry more than there are discs: entry k holds the first k colours laid over a
            // clear pixel, so entry 0 is clear and the last holds the whole stack.
            for (int k = 0; k <= count; ++k) {
                onClear.push_back(OverInTurn(colours, k, 0u));
            }
            const float squashes[] = {1.0f, 1.0f / 0.86f, 2.0f, 0.5f};
            // The row holds bare pointers into the vectors above, which must stay alive and keep
            // their size while it is in use.
            const port::raster::DiscRow disc = {std::uniform_real_distribution<float>(-10.0f, 77.0f)(random),
                                                std::uniform_real_distribution<float>(-45.0f, 45.0f)(random),
                                                squashes[round % 4],
                                                discs.data(),
                                                columns.data(),
                                                count,
                                                colours.data(),
                                                onClear.data()};
            const std::vector<uint32_t> row = PixelsWithGaps(random);
            for (int left = 0; left < 8; ++left) {
                std::vector<uint32_t> rowA = row, rowB = row;
                loops.discRow(disc, rowA.data(), left, kWidth);
                port::raster::DiscRowScalar(disc, rowB.data(), left, kWidth);
                EXPECT_EQ(rowA, rowB) << "left " << left;

                // Discs covering every pixel whole paint as runs of their
                // own, one after the other; discs reaching none leave all alone.
                for (const bool covered : {true, false}) {
                    std::vector<port::raster::DiscColumns> all(static_cast<size_t>(count));
                    for (port::raster::DiscColumns& c : all) {
                        // Covered discs have outer and inner columns from -1 to 68, beyond both
                        // ends of the row, so each pixel is inside. The others start at column 68,
                        // past the last pixel.
                        c = covered ? port::raster::DiscColumns{-1, kWidth + 1, -1, kWidth + 1}
                                    : port::raster::DiscColumns{kWidth + 1, kWidth + 9, kWidth + 2, kWidth + 8};
                    }
                    // A copy of the row that differs in its columns alone; the colours and the
                    // results on clear are shared with the first.
                    port::raster::DiscRow whole = disc;
                    whole.columns = all.data();
                    rowA = row;
                    loops.discRow(whole, rowA.data(), left, kWidth);
                    for (int x = 0; x < kWidth; ++x) {
                        // The expected value comes from single runs and not from `DiscRowScalar`,
                        // so a mistake shared by the scalar and vector disc loops would still
                        // show. Pixels before the first column must keep their value.
                        ASSERT_EQ(rowA[x], covered && x >= left ? OverInTurn(colours, count, row[x]) : row[x])
                            << "left " << left << ", x " << x << (covered ? ", covered" : ", reaching none");
                    }
                }
            }
        }
    }
}

TEST(RasterRows, RingRows_AnyRingAtEveryWidth_MatchScalarToTheBit)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (const Lanes lanes : {Lanes::Four, Lanes::Eight}) {
        if (!port::raster::HasLanes(lanes)) {
            continue;
        }
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(::testing::Message() << "lanes " << static_cast<int>(lanes) << ", round " << round);
            // Values in braces are evaluated from left to right, so these four draws have a fixed
            // order on every compiler.
            const port::raster::RingRow ring = {-10.0f + 87.0f * any(random), -30.0f + 60.0f * any(random),
                                                2.5f + 40.0f * any(random), 0.15f + 3.0f * any(random), 0x80204060u};
            const std::vector<uint32_t> row = PixelsWithGaps(random);
            for (int left = 0; left < 8; ++left) {
                std::vector<uint32_t> rowA = row, rowB = row;
                port::raster::LoopsOf(lanes).ringRow(ring, rowA.data(), left, kWidth);
                port::raster::RingRowScalar(ring, rowB.data(), left, kWidth);
                EXPECT_EQ(rowA, rowB) << "left " << left;
            }
        }
    }
}

// A thin figure of `count` lines joined end to end from (ax, ay), of
// random directions and lengths.
std::vector<port::raster::ThinLine> ThinLinesFrom(std::mt19937& random, float ax, float ay, int count)
{
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), length(0.3f, 25.0f);
    std::vector<port::raster::ThinLine> lines;
    for (int k = 0; k < count; ++k) {
        const float a = angle(random), l = length(random);
        lines.push_back({ax, ay, std::cos(a), std::sin(a), l});
        // The next line starts where this one ends, computed from the stored direction so that the
        // joint matches what the loops will work out. Lengths start at 0.3, so no line is without
        // a direction.
        ax += l * lines.back().ux;
        ay += l * lines.back().uy;
    }
    return lines;
}

// The line from a to b, as the stroker makes it.
port::raster::ThinLine ThinLineBetween(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The two points must differ, since equal ones would divide zero by zero and give a direction
    // of NaN. From (10.5, y) to (30.5, y) the length is 20 and the direction (1, 0).
    return {ax, ay, dx / length, dy / length, length};
}

// A stroke of half width `half` whose ends are flat where asked, reaching
// the given share of the half width past their points (a square cap all of
// it, a thin round one a quarter of pi), else round.
port::raster::ThinPen MakeThinPen(float half, bool flatStart, bool flatEnd, float extendStart, float extendEnd)
{
    // The shares become distances here: a half width of 1.2 with a share of 0.785 reaches about
    // 0.94 past the point. Whether the pen counts as wide is settled once, from the half width.
    return {half, half >= port::raster::kWiderThanAnyPixel, flatStart, flatEnd, extendStart * half,
            extendEnd * half};
}

std::vector<uint32_t> RandomRamp(std::mt19937& random)
{
    std::vector<uint32_t> ramp(port::raster::kRampSize);
    const uint32_t from = random() % 256, to = random() % 256;
    for (size_t k = 0; k < ramp.size(); ++k) {
        // Alpha runs evenly from one random value to the other, rounded to nearest. The
        // subtraction is done in double because a falling ramp would wrap round in unsigned
        // arithmetic.
        const auto a = static_cast<uint32_t>(from + (static_cast<double>(to) - from) * k / (ramp.size() - 1) + 0.5);
        // Each factor is at most one, which keeps the entry premultiplied, and it changes from
        // entry to entry so that a neighbouring index tends to show. With alpha 120 and k = 5 the
        // channels are 100, 120 and 60.
        ramp[k] = a << 24 | (a * (k % 7) / 6) << 16 | (a * (k % 3) / 2) << 8 | (a * (k % 11) / 10);
    }
    return ramp;
}

uint32_t RandomPremultiplied(std::mt19937& random)
{
    const uint32_t alphas[] = {255, 0, 128, 1, 254};
    // Half the draws take an alpha at or beside the ends of the range, or 128, values that an even
    // draw from 256 would seldom give.
    const uint32_t a = random() % 2 == 0 ? alphas[random() % 5] : random() % 256;
    return a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | (random() % (a + 1));
}

TEST(RasterRows, ThinRows_AnyFigureAtEveryWidth_MatchScalarToTheBit)
{
    enum class Figure {
        Random,    // a few joined lines of random directions and lengths about the row
        Single,    // one line: first and last at once
        OnCentres  // lines through pixel centres of the row, a joint and both ends on one
    };
    // Each stroke's ends: whether flat, and how far past its point as a
    // share of the half width.
    struct Ends {
        bool flatStart, flatEnd;
        float extendStart, extendEnd;
    };
    struct Case {
        const char* name;
        Figure figure;
        int lines;
        Ends first, second;
    };
    constexpr Ends kRound = {false, false, 0.0f, 0.0f};
    constexpr float kThinRound = 0.78539816f;
    const Case cases[] = {
        {"strand: round glow, thin line's round ends flat and moved out", Figure::Random, 5, kRound,
         {true, true, kThinRound, kThinRound}},
        {"round", Figure::Random, 4, kRound, kRound},
        {"flat start only", Figure::Random, 3, {true, false, 0.0f, 0.0f}, {true, false, 0.0f, 0.0f}},
        {"square end only", Figure::Random, 3, {false, true, 0.0f, 1.0f}, {false, true, 0.0f, 1.0f}},
        {"square both ends", Figure::Random, 6, {true, true, 1.0f, 1.0f}, {true, true, 1.0f, 1.0f}},
        {"one line, both ends flat", Figure::Single, 1, {true, true, 0.0f, 0.0f}, {true, true, 0.0f, 0.0f}},
        {"one line, square and round", Figure::Single, 1, {true, true, 1.0f, 1.0f}, kRound},
        {"on pixel centres, flat", Figure::OnCentres, 4, {true, true, 0.0f, 0.0f}, {true, true, 0.5f, 0.0f}},
        {"on pixel centres, round", Figure::OnCentres, 5, kRound, kRound},
        {"on pixel centres, back over the start", Figure::OnCentres, 7, {true, true, 0.0f, 0.0f},
         {true, true, 0.5f, 0.5f}},
    };
    // Both halves wide, the first wide over a narrow second, both narrow:
    // a pixel meets a wide stroke's edge once at most, a narrow one's twice.
    const float halves[][2] = {{3.5f, 1.2f}, {1.05f, 0.45f}, {0.7f, 0.2f}, {8.0f, 8.0f}};
    std::mt19937 random(17);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (const Lanes lanes : {Lanes::Four, Lanes::Eight}) {
        if (!port::raster::HasLanes(lanes)) {
            continue;
        }
        const port::raster::RowLoops& loops = port::raster::LoopsOf(lanes);
        for (const Case& c : cases) {
            // Counted over all rounds of one case at one width, because a single random figure may
            // well miss its row.
            long changed = 0;
            for (int round = 0; round < 40; ++round) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", lanes " << static_cast<int>(lanes) << ", round " << round);
                // The row's height is a pixel centre. Halves are exact in binary, so the figures
                // drawn through centres really do pass through them and are not a rounding error
                // away.
                const float py = static_cast<float>(random() % 40) + 0.5f;
                std::vector<port::raster::ThinLine> lines;
                if (c.figure == Figure::OnCentres) {
                    // Along the row from centre 10 to centre 30, a joint on
                    // centre 30, up and across the row through centre 40,
                    // down to centre 53, back on itself, then along the row
                    // again over the start to centre 2: centres as near to
                    // two lines as to one, the figure's start among them.
                    lines = {ThinLineBetween(10.5f, py, 30.5f, py),
                             ThinLineBetween(30.5f, py, 40.5f, py - 6.0f),
                             ThinLineBetween(40.5f, py - 6.0f, 40.5f, py + 7.0f),
                             ThinLineBetween(40.5f, py + 7.0f, 53.5f, py),
                             ThinLineBetween(53.5f, py, 48.5f, py + 5.0f),
                             ThinLineBetween(48.5f, py + 5.0f, 60.5f, py),
                             ThinLineBetween(60.5f, py, 2.5f, py)};
                    // Keeps the first lines only: four end on centre 53, five end below the row
                    // after turning back, and all seven are needed to come back over the start.
                    lines.resize(static_cast<size_t>(c.lines));
                } else {
                    lines = ThinLinesFrom(random, -5.0f + 77.0f * any(random), py - 10.0f + 20.0f * any(random),
                                          c.lines);
                }
                const float* half = halves[round % 4];
                const port::raster::ThinPen pens[2] = {
                    MakeThinPen(half[0], c.first.flatStart, c.first.flatEnd, c.first.extendStart, c.first.extendEnd),
                    MakeThinPen(half[1], c.second.flatStart, c.second.flatEnd, c.second.extendStart,
                                c.second.extendEnd)};
                // Every line reaches the whole row, so that each lane has
                // the same lines to choose from.
                std::vector<port::raster::LineReach> reaches;
                for (int k = 0; k < c.lines; ++k) {
                    reaches.push_back({0, kWidth, k});
                }
                const std::vector<uint32_t> ramp = RandomRamp(random);
                const bool gradient = round % 2 == 1;
                const port::raster::ThinLine& last = lines.back();
                // Inner corners on the row: two of the first stroke's, one
                // of the second's, pixels near them taking the union there.
                std::vector<port::raster::InnerCorner> corners;
                for (int k = 0; k < 3; ++k) {
                    // The two normals are 0.4 to 2.4 radians apart, less than half a turn, so the
                    // corner's edges are never parallel.
                    const float a1 = 6.2831853f * any(random), a2 = a1 + 0.4f + 2.0f * any(random);
                    port::raster::InnerCorner corner{};
                    corner.x = kWidth * any(random);
                    corner.y = py - 1.0f + 2.0f * any(random);
                    corner.n[0][0] = std::cos(a1);
                    corner.n[0][1] = std::sin(a1);
                    corner.n[1][0] = std::cos(a2);
                    corner.n[1][1] = std::sin(a2);
                    for (int e = 0; e < 2; ++e) {
                        // The corner projected onto the edge's normal, plus up to one pixel, so
                        // each edge passes through the corner or a little beyond it along the
                        // normal.
                        corner.offset[e] = corner.n[e][0] * corner.x + corner.n[e][1] * corner.y + any(random);
                    }
                    corners.push_back(corner);
                }
                // Positional like the type itself: values must follow the order of its fields. The
                // corner pointers share one vector, two for the first stroke and the third for the
                // second, and every third round passes counts of zero to run without corners. With
                // a gradient the second colour is zero and the ramp set; otherwise the ramp is
                // null.
                const port::raster::ThinRow thin = {py,
                                                    lines.data(),
                                                    c.lines - 1,
                                                    {SpreadOf(lines[0].ux, lines[0].uy), SpreadOf(last.ux, last.uy)},
                                                    reaches.data(),
                                                    static_cast<int>(reaches.size()),
                                                    {pens[0], pens[1]},
                                                    {corners.data(), corners.data() + 2},
                                                    {round % 3 == 0 ? 0 : 2, round % 3 == 0 ? 0 : 1},
                                                    RandomPremultiplied(random),
                                                    gradient ? 0u : RandomPremultiplied(random),
                                                    gradient ? ramp.data() : nullptr,
                                                    -0.4f + 0.8f * any(random),
                                                    -0.03f + 0.06f * any(random)};  // runs past both ends of the ramp
                const std::vector<uint32_t> row = PixelsWithGaps(random);
                // From several first columns, so that each row ends in every
                // kind of tail.
                for (int left = 0; left < 8; ++left) {
                    std::vector<uint32_t> rowA = row, rowB = row;
                    loops.thinRow(thin, rowA.data(), left, kWidth);
                    port::raster::ThinRowScalar(thin, rowB.data(), left, kWidth);
                    EXPECT_EQ(rowA, rowB) << "left " << left;
                    for (int x = 0; x < kWidth; ++x) {
                        // Counting on the scalar row is enough, since the vector row has just been
                        // compared with it.
                        changed += rowB[x] != row[x] ? 1 : 0;
                    }
                }
            }
            // The rows were painted: equal bits of rows left alone would prove nothing.
            EXPECT_GT(changed, 0) << c.name;
        }
    }
}

TEST(RasterRows, PaintRowSolid_Painted_LeavesCoverageZeroAndPixelsOutsideAlone)
{
    std::vector<float> cover(kStride, 1.0f);
    std::vector<uint32_t> row(kWidth, 0x11223344u);
    // Columns 5 to 30 are 25 pixels, one more than whole groups of four or eight, so pixel 29
    // falls to the tail. Full coverage with an opaque colour must give exactly that colour, which
    // lets the test use plain values instead of a scalar twin.
    port::raster::Loops().paintRowSolid(row.data(), cover.data(), 5, 30, 0xff000000u, true);
    for (int x = 0; x < kWidth; ++x) {
        const bool painted = x >= 5 && x < 30;
        EXPECT_EQ(row[x], painted ? 0xff000000u : 0x11223344u) << x;
        EXPECT_EQ(cover[x], painted ? 0.0f : 1.0f) << x;
    }
}

TEST(RasterRows, PaintRunSolid_EndingInsideAGroup_LeavesPixelsPastItAlone)
{
    for (const Lanes lanes : {Lanes::One, Lanes::Four, Lanes::Eight}) {
        if (!port::raster::HasLanes(lanes)) {
            continue;
        }
        std::vector<uint32_t> row(kWidth, 0x11223344u);
        // The run again ends one pixel into a group, at column 29, so a loop that wrote the whole
        // last group would change pixels from column 30 on.
        port::raster::LoopsOf(lanes).paintRunSolid(row.data(), 5, 30, 0xff000000u);
        for (int x = 0; x < kWidth; ++x) {
            const bool painted = x >= 5 && x < 30;
            EXPECT_EQ(row[x], painted ? 0xff000000u : 0x11223344u)
                << "lanes " << static_cast<int>(lanes) << ", x " << x;
        }
    }
}

}  // namespace
