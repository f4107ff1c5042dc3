// A thin figure's two strokes painted together (StrokePair) against the
// same two strokes painted one after the other (StrokePolyline): the same
// picture within a few levels, nothing outside the figure's
// neighbourhood or the canvas touched, the figure painted once however it
// overlaps itself, and nothing drawn at all for what it does not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "raster/raster.h"

namespace {

using port::raster::Box;
using port::raster::Cap;
using port::raster::Colour;
using port::raster::Join;
using port::raster::Pen;
using port::raster::Point;
using port::raster::Raster;
using port::raster::Source;

constexpr int kWidth = 120;
constexpr int kHeight = 90;
// Pixels of the buffer around the canvas, and past each row's end, that no
// drawing may change; the stride is odd so no row starts aligned.
constexpr int kGuard = 9;
constexpr int kStride = kWidth + 2 * kGuard + 1;
constexpr int kRows = kHeight + 2 * kGuard;
// Further off the canvas than its larger side, a point is refused.
constexpr float kMargin = static_cast<float>(std::max(kWidth, kHeight));
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Largest difference of one channel between the pair painted together and
// its two strokes painted in turn, in 0..255 steps, over the table below:
// both take a pixel's coverage from its distance to the centre line, and
// differ by a few steps where segments meet at a slight turn (there the
// pair is the nearer of the two to the exact area).
constexpr int kLargestDifference = 6;  // measured 5, the silk strand of line 1.3
// The mean over pixels either picture drew.
constexpr double kMeanDifferenceLimit = 0.01;  // measured 0.0057 over 13046 pixels

// The canvas within a guard band of its buffer.
struct Board {
    std::vector<uint32_t> buffer = std::vector<uint32_t>(static_cast<size_t>(kStride) * kRows);

    // A value no drawing is likely to leave, different for every place.
    static uint32_t GuardPixel(size_t index) { return 0x9E3779B9u * static_cast<uint32_t>(index + 1) | 1u; }

    static bool OnCanvas(int bx, int by)
    {
        return bx >= kGuard && bx < kGuard + kWidth && by >= kGuard && by < kGuard + kHeight;
    }

    // Guard values around a canvas of `background`.
    explicit Board(uint32_t background = 0u)
    {
        for (int by = 0; by < kRows; ++by) {
            for (int bx = 0; bx < kStride; ++bx) {
                const size_t i = static_cast<size_t>(by) * kStride + bx;
                buffer[i] = OnCanvas(bx, by) ? background : GuardPixel(i);
            }
        }
    }

    port::raster::Canvas Canvas() { return {buffer.data() + kGuard * kStride + kGuard, kWidth, kHeight, kStride}; }

    uint32_t At(int x, int y) const { return buffer[static_cast<size_t>(y + kGuard) * kStride + x + kGuard]; }

    // The first place off the canvas whose guard value changed, or -1.
    long ChangedGuard() const
    {
        for (int by = 0; by < kRows; ++by) {
            for (int bx = 0; bx < kStride; ++bx) {
                const size_t i = static_cast<size_t>(by) * kStride + bx;
                if (!OnCanvas(bx, by) && buffer[i] != GuardPixel(i)) {
                    return static_cast<long>(i);
                }
            }
        }
        return -1;
    }
};

// The second stroke's paint: one colour, or a ramp from the figure's first
// point to its last, as a strand's line has.
struct Second {
    Colour colour;
    bool ramp = false;
    Colour rampEnd = {0, 0, 0, 0};
};

struct Figure {
    std::string name;
    std::vector<Point> points;
    Pen first;
    Colour firstColour;
    Pen second;
    Second paint;
};

Pen RoundPen(float width, Cap cap = Cap::Round)
{
    Pen pen;
    pen.width = width;
    pen.startCap = cap;
    pen.endCap = cap;
    pen.join = Join::Round;
    return pen;
}

// The source a figure's second stroke is painted with; `ramp` holds its
// colours when it has them.
Source SecondSource(const Figure& f, std::vector<uint32_t>& ramp)
{
    Source source;
    source.colour = f.paint.colour;
    if (!f.paint.ramp) {
        return source;
    }
    ramp.resize(port::raster::kRampSize);
    const port::raster::Stop stops[2] = {{0.0f, f.paint.colour}, {1.0f, f.paint.rampEnd}};
    port::raster::MakeRamp(stops, 2, 1.0f, ramp.data());
    const Point a = f.points.front(), b = f.points.back();
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double squared = dx * dx + dy * dy;
    source.ramp = ramp.data();
    source.gx = dx / squared;
    source.gy = dy / squared;
    source.g0 = -(source.gx * a.x + source.gy * a.y);
    return source;
}

// The strand's 25 points from a to b: the straight line displaced sideways
// by a wave that vanishes at both ends.
std::vector<Point> Strand(Point a, Point b, float wobble, float phase)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const Point normal = {-dy / length, dx / length};
    std::vector<Point> points;
    for (int k = 0; k < 25; ++k) {
        const float t = static_cast<float>(k) / 24.0f;
        const float w = wobble * std::sin(3.1415927f * t) * std::sin(6.2831855f * t + phase);
        points.push_back({a.x + t * dx + w * normal.x, a.y + t * dy + w * normal.y});
    }
    return points;
}

// A strand as the silk draws it: its glow 2.1 times as wide as its line,
// faint and cyan, the line a ramp along it.
Figure SilkStrand(const std::string& name, std::vector<Point> points, float width)
{
    const Colour cyan = {70.0f / 255.0f, 230.0f / 255.0f, 1.0f, 0.14f};
    return {name, std::move(points), RoundPen(2.1f * width), cyan, RoundPen(width),
            {{0.9f, 0.97f, 1.0f, 0.95f}, true, {70.0f / 255.0f, 230.0f / 255.0f, 1.0f, 0.55f}}};
}

// Strong colours, so that every coverage step shows in every channel.
Figure Strong(const std::string& name, std::vector<Point> points, Pen first, Pen second, bool ramp = false)
{
    return {name, std::move(points), first, {1.0f, 0.3f, 0.1f, 0.8f}, second,
            {{1.0f, 1.0f, 1.0f, 1.0f}, ramp, {0.1f, 0.2f, 1.0f, 0.7f}}};
}

// A zigzag of `count` points across the canvas and back.
std::vector<Point> Zigzag(int count)
{
    std::vector<Point> points;
    for (int k = 0; k < count; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(count - 1);
        points.push_back({10.0f + 100.0f * t, 45.0f + 30.0f * std::sin(40.0f * t) * (k % 2 == 0 ? 1.0f : 0.8f)});
    }
    return points;
}

std::vector<Figure> Figures()
{
    std::vector<Figure> figures;
    for (const float width : {1.0f, 1.3f, 1.8f}) {
        char name[40];
        std::snprintf(name, sizeof name, "silk strand, line %.1f px", width);
        figures.push_back(SilkStrand(name, Strand({8.3f, 14.6f}, {111.2f, 71.9f}, 9.0f * width, width), width));
    }
    figures.push_back(SilkStrand("short strand", Strand({40.2f, 40.7f}, {43.9f, 42.1f}, 0.8f, 0.5f), 1.2f));
    figures.push_back(Strong("single segment", {{12.3f, 70.1f}, {97.6f, 18.4f}}, RoundPen(3.0f), RoundPen(1.4f)));
    figures.push_back(
        Strong("segment shorter than a pixel", {{50.2f, 50.3f}, {50.7f, 50.6f}}, RoundPen(2.5f), RoundPen(0.9f)));
    figures.push_back(Strong("folding back on itself", {{10.0f, 30.0f}, {90.0f, 33.0f}, {20.0f, 35.5f}, {70.0f, 60.0f}},
                             RoundPen(3.6f), RoundPen(1.5f)));
    figures.push_back(Strong("steep", {{60.2f, 2.0f}, {62.9f, 44.0f}, {59.1f, 88.0f}}, RoundPen(2.8f), RoundPen(1.2f)));
    figures.push_back(
        Strong("horizontal", {{5.0f, 40.5f}, {60.0f, 40.5f}, {115.0f, 40.5f}}, RoundPen(3.0f), RoundPen(1.0f)));
    figures.push_back(
        Strong("vertical", {{33.5f, 3.0f}, {33.5f, 50.0f}, {33.5f, 87.0f}}, RoundPen(2.2f), RoundPen(2.2f)));
    figures.push_back(Strong("partly off the canvas, a point on the margin",
                             {{-kMargin, -30.0f}, {40.0f, 45.0f}, {kWidth + 60.0f, kHeight + kMargin}},
                             RoundPen(4.0f), RoundPen(1.5f), true));
    figures.push_back(Strong("beside the canvas, within the margin", {{-60.0f, 10.0f}, {-20.0f, 80.0f}, {-30.0f, 5.0f}},
                             RoundPen(4.0f), RoundPen(1.5f)));
    // A square cap is the band carried on half the width past the point,
    // corners and all.
    figures.push_back(Strong("square caps", {{20.0f, 20.0f}, {60.0f, 28.0f}, {100.0f, 31.0f}},
                             RoundPen(5.0f, Cap::Square), RoundPen(1.6f, Cap::Square)));
    figures.push_back(Strong("flat caps", {{20.0f, 70.0f}, {60.0f, 64.0f}, {100.0f, 61.0f}}, RoundPen(5.0f, Cap::Flat),
                             RoundPen(1.6f, Cap::Flat)));
    // The round joint next to a flat end reaches past it where the end's
    // segment is shorter than the half width.
    figures.push_back(Strong("flat caps, end segments shorter than the half width",
                             {{40.0f, 45.0f}, {39.0f, 45.2f}, {5.0f, 36.0f}, {4.2f, 35.4f}}, RoundPen(3.0f, Cap::Flat),
                             RoundPen(1.0f, Cap::Flat)));
    // Where two segments' bands overlap in a pixel, inside a bend, both
    // cover it: the union is more than either band gives alone. At 19
    // degrees the nearer one alone is still within a few levels of the two.
    figures.push_back(Strong("inside a 19 degree bend", {{30.3f, 45.2f}, {60.3f, 45.2f}, {88.7f, 55.0f}},
                             RoundPen(3.0f), RoundPen(0.8f)));
    figures.push_back(Strong("inside a 60 degree bend", {{30.3f, 45.2f}, {60.3f, 45.2f}, {75.3f, 71.1808f}},
                             RoundPen(3.0f), RoundPen(0.8f)));
    figures.push_back(Strong("inside a 90 degree bend, both strokes wide", {{20.5f, 20.5f}, {80.5f, 20.5f}, {80.5f, 80.5f}},
                             RoundPen(8.0f), RoundPen(3.0f)));
    figures.push_back(Strong("thin round caps over a square one", {{15.5f, 15.5f}, {100.5f, 15.5f}, {100.5f, 75.5f}},
                             RoundPen(1.9f, Cap::Square), RoundPen(0.6f)));
    figures.push_back(Strong("hairlines", Zigzag(12), RoundPen(0.7f), RoundPen(0.2f), true));
    figures.push_back(Strong("256 points, the most it takes", Zigzag(256), RoundPen(2.2f), RoundPen(1.0f)));
    figures.push_back(Strong("16 px, the widest it takes, twice", {{20.0f, 45.0f}, {60.0f, 30.0f}, {100.0f, 45.0f}},
                             RoundPen(16.0f), RoundPen(16.0f)));
    figures.push_back(Strong("bevel joins taken as round", Strand({8.0f, 50.0f}, {112.0f, 40.0f}, 20.0f, 1.0f),
                             [] {
                                 Pen p = RoundPen(2.4f);
                                 p.join = Join::Bevel;
                                 return p;
                             }(),
                             RoundPen(1.1f)));
    return figures;
}

// How far the pixel centre (x, y) lies from the figure, its first and last
// segments lengthened by `extend` past their ends.
double DistanceToFigure(const std::vector<Point>& points, double extend, double x, double y)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        double ax = points[k].x, ay = points[k].y, bx = points[k + 1].x, by = points[k + 1].y;
        const double length = std::hypot(bx - ax, by - ay);
        if (length > 0.0) {
            const double ux = (bx - ax) / length, uy = (by - ay) / length;
            if (k == 0) {
                ax -= extend * ux;
                ay -= extend * uy;
            }
            if (k + 2 == points.size()) {
                bx += extend * ux;
                by += extend * uy;
            }
        }
        const double dx = bx - ax, dy = by - ay, squared = dx * dx + dy * dy;
        const double t = squared > 0.0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / squared, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return nearest;
}

int ChannelDifference(uint32_t a, uint32_t b, int shift)
{
    return std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu));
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

class RasterStrokePair : public ::testing::Test {
protected:
    bool DrawPair(Board& board, const Figure& f)
    {
        std::vector<uint32_t> ramp;
        const Source second = SecondSource(f, ramp);
        port::raster::Begin(raster, board.Canvas());
        const bool taken = port::raster::StrokePair(raster, f.points.data(), static_cast<int>(f.points.size()), f.first,
                                                    f.firstColour, f.second, second);
        port::raster::TileBoxes(raster.drawn, drawn);
        port::raster::End(raster);
        return taken;
    }

    void DrawInTurn(Board& board, const Figure& f)
    {
        std::vector<uint32_t> ramp;
        const Source second = SecondSource(f, ramp);
        Source first;
        first.colour = f.firstColour;
        const int count = static_cast<int>(f.points.size());
        port::raster::Begin(raster, board.Canvas());
        port::raster::StrokePolyline(raster, f.points.data(), count, false, f.first, first);
        port::raster::StrokePolyline(raster, f.points.data(), count, false, f.second, second);
        port::raster::End(raster);
    }

    // One raster for every drawing, as a painter keeps one: what a figure
    // leaves in its scratch must not reach the next.
    Raster raster;
    std::vector<Box> drawn;  // the squares the last pair marked
};

TEST_F(RasterStrokePair, ThinFigures_PaintedTogether_MatchTheTwoStrokesInTurn)
{
    int largest = 0;
    double sum = 0.0;
    long compared = 0;
    for (const Figure& f : Figures()) {
        SCOPED_TRACE(f.name);
        Board together, inTurn;
        ASSERT_TRUE(DrawPair(together, f));
        DrawInTurn(inTurn, f);
        EXPECT_EQ(together.ChangedGuard(), -1);
        EXPECT_EQ(inTurn.ChangedGuard(), -1);

        const double extend = f.first.startCap == Cap::Square || f.first.endCap == Cap::Square ? 0.5 * f.first.width
                                                                                               : 0.0;
        const double neighbourhood = 0.5 * f.first.width + 2.0;
        int figureLargest = 0;
        std::string worst;
        long strays = 0, unmarked = 0;
        std::string firstStray, firstUnmarked;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t a = together.At(x, y), b = inTurn.At(x, y);
                const std::string at = std::to_string(x) + "," + std::to_string(y);
                if (a != 0u && DistanceToFigure(f.points, extend, x + 0.5, y + 0.5) > neighbourhood) {
                    firstStray = strays++ == 0 ? at : firstStray;
                }
                if (a != 0u && !InBoxes(drawn, x, y)) {
                    firstUnmarked = unmarked++ == 0 ? at : firstUnmarked;
                }
                if (a == 0u && b == 0u) {
                    continue;
                }
                ++compared;
                for (const int shift : {0, 8, 16, 24}) {
                    const int difference = ChannelDifference(a, b, shift);
                    sum += difference / 4.0;
                    if (difference > figureLargest) {
                        figureLargest = difference;
                        char where[96];
                        std::snprintf(where, sizeof where, "at %d,%d together %08x, in turn %08x", x, y, a, b);
                        worst = where;
                    }
                }
            }
        }
        EXPECT_EQ(strays, 0) << "painted away from the figure, first at " << firstStray;
        EXPECT_EQ(unmarked, 0) << "painted without marking the square, first at " << firstUnmarked;
        std::printf("  %-52s largest %d\n", f.name.c_str(), figureLargest);
        EXPECT_LE(figureLargest, kLargestDifference) << worst;
        largest = std::max(largest, figureLargest);
    }
    const double mean = sum / static_cast<double>(compared);
    std::printf("  whole table: largest %d, mean %.4f over %ld pixels\n", largest, mean, compared);
    EXPECT_LT(mean, kMeanDifferenceLimit);
}

// A figure and pens the pair would take but for one thing.
struct Refusal {
    const char* name;
    std::vector<Point> points;
    Pen first = RoundPen(3.0f);
    Pen second = RoundPen(1.2f);
    bool antialias = true;
};

Pen Mitered(Pen pen)
{
    pen.join = Join::Miter;
    return pen;
}

// `count` points, the first third on one spot, the next on another, the
// rest on a third: three distinct.
std::vector<Point> ThreeSpots(int count)
{
    std::vector<Point> points;
    for (int k = 0; k < count; ++k) {
        const int third = 3 * k / count;
        points.push_back(third == 0 ? Point{10.0f, 10.0f} : third == 1 ? Point{60.0f, 50.0f} : Point{100.0f, 20.0f});
    }
    return points;
}

std::vector<Refusal> Refusals()
{
    const std::vector<Point> bend = {{20.0f, 20.0f}, {60.0f, 30.0f}, {100.0f, 36.0f}};
    const auto with = [&](size_t k, Point p) {
        std::vector<Point> points = bend;
        points[k] = p;
        return points;
    };
    return {
        {"no antialiasing", bend, RoundPen(3.0f), RoundPen(1.2f), false},
        {"no points", {}},
        {"one point", {{40.0f, 40.0f}}},
        {"every point on one spot", {{40.0f, 40.0f}, {40.0f, 40.0f}, {40.0f, 40.0f}}},
        {"257 points", Zigzag(257)},
        {"257 points on three spots", ThreeSpots(257)},
        {"second wider than the first", bend, RoundPen(2.0f), RoundPen(2.01f)},
        {"second no width", bend, RoundPen(3.0f), RoundPen(0.0f)},
        {"second of negative width", bend, RoundPen(3.0f), RoundPen(-1.0f)},
        {"second NaN wide", bend, RoundPen(3.0f), RoundPen(kNaN)},
        {"first wider than 16 px", bend, RoundPen(16.01f), RoundPen(1.2f)},
        {"first infinitely wide", bend, RoundPen(kInf), RoundPen(1.2f)},
        {"first NaN wide", bend, RoundPen(kNaN), RoundPen(1.2f)},
        {"miter joins on the first", bend, Mitered(RoundPen(3.0f)), RoundPen(1.2f)},
        {"miter joins on the second", bend, RoundPen(3.0f), Mitered(RoundPen(1.2f))},
        {"a NaN point", with(1, {kNaN, 50.0f})},
        {"an infinite point", with(2, {100.0f, -kInf})},
        {"a point 1e30 off", with(0, {-1e30f, 20.0f})},
        {"a point just past the margin on the left", with(0, {-kMargin - 0.01f, 20.0f})},
        {"a point just past the margin on the right", with(2, {kWidth + kMargin + 0.01f, 30.0f})},
        {"a point just past the margin above", with(1, {60.0f, -kMargin - 0.01f})},
        {"a point just past the margin below", with(1, {60.0f, kHeight + kMargin + 0.02f})},
    };
}

TEST_F(RasterStrokePair, FiguresItDoesNotTake_Refused_NothingDrawnAndStrokesInTurnUnaffected)
{
    // Not transparent, so that any pixel painted over shows.
    constexpr uint32_t kBackground = 0x40102030u;
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        Figure f = Strong(r.name, r.points, r.first, r.second);
        f.firstColour = {1.0f, 0.0f, 0.0f, 1.0f};
        Board board(kBackground);
        raster.antialias = r.antialias;
        EXPECT_FALSE(DrawPair(board, f));
        EXPECT_EQ(board.buffer, Board(kBackground).buffer);
        EXPECT_TRUE(drawn.empty());

        // What the caller strokes instead comes out as on a raster that
        // never saw the pair.
        if (r.points.size() >= 2) {
            Board after(kBackground), fresh(kBackground);
            DrawInTurn(after, f);
            Raster other;
            other.antialias = r.antialias;
            std::swap(raster, other);
            DrawInTurn(fresh, f);
            std::swap(raster, other);
            EXPECT_EQ(after.buffer, fresh.buffer);
        }
    }
    raster.antialias = true;
}

// A figure is one shape: where it overlaps itself each stroke still
// paints a pixel once, so half white twice is never more than one half
// over another.
TEST_F(RasterStrokePair, HalfAlphaFigureDoublingBack_EachStrokePaintsOnce_NeverAboveHalfOverHalf)
{
    constexpr int kHalf = 128;     // alpha 0.5 in 8 bits
    constexpr int kTwoHalves = 192;  // half over half: 128 + 128 x 127 / 255, rounded
    const Colour halfWhite = {1.0f, 1.0f, 1.0f, 0.5f};
    // Along, back 2 px below itself, then across both.
    const std::vector<Point> points = {{10.0f, 40.0f}, {100.0f, 42.0f}, {12.0f, 44.0f}, {60.0f, 20.0f}, {61.0f, 75.0f}};
    const auto figure = [&](std::vector<Point> p) {
        return Figure{"", std::move(p), RoundPen(3.4f), halfWhite, RoundPen(1.5f), {halfWhite}};
    };
    const auto largestAlpha = [](const Board& board, int* at) {
        int largest = 0;
        *at = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int alpha = static_cast<int>(board.At(x, y) >> 24);
                *at += alpha == kTwoHalves && board.At(x, y) == 0xc0c0c0c0u ? 1 : 0;
                largest = std::max(largest, alpha);
            }
        }
        return largest;
    };

    Board whole;
    ASSERT_TRUE(DrawPair(whole, figure(points)));
    int reached = 0;
    EXPECT_EQ(largestAlpha(whole, &reached), kTwoHalves);
    EXPECT_GT(reached, 0);
    EXPECT_EQ(whole.At(50, 20) >> 24, 0u);

    // The figure does overlap itself: as two figures, its parts paint the
    // overlap twice.
    Board parts;
    ASSERT_TRUE(DrawPair(parts, figure({points[0], points[1]})));
    ASSERT_TRUE(DrawPair(parts, figure({points.begin() + 1, points.end()})));
    EXPECT_GT(largestAlpha(parts, &reached), kTwoHalves);
    static_assert(kHalf + (kHalf * (255 - kHalf) + 127) / 255 == kTwoHalves);
}

// Inside a layer the pair paints the layer, marking what it painted there,
// and the canvas only gets it when the layer is composited.
TEST_F(RasterStrokePair, InsideALayer_PaintsTheLayer_CanvasGetsItAtTheLayersOpacity)
{
    const Figure strand = SilkStrand("strand", Strand({8.3f, 14.6f}, {111.2f, 71.9f}, 12.0f, 0.4f), 1.5f);
    Board direct;
    ASSERT_TRUE(DrawPair(direct, strand));

    constexpr uint32_t kBackground = 0x20081018u;
    Board board(kBackground);
    std::vector<uint32_t> ramp;
    const Source second = SecondSource(strand, ramp);
    port::raster::Begin(raster, board.Canvas());
    port::raster::PushLayer(raster);
    ASSERT_TRUE(port::raster::StrokePair(raster, strand.points.data(), static_cast<int>(strand.points.size()),
                                         strand.first, strand.firstColour, strand.second, second));
    EXPECT_EQ(board.buffer, Board(kBackground).buffer);
    port::raster::TileBoxes(raster.drawn, drawn);
    EXPECT_TRUE(drawn.empty());
    const port::raster::Layer& layer = raster.layers[0];
    long painted = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = layer.pixels[static_cast<size_t>(y) * kWidth + x];
            ASSERT_EQ(p, direct.At(x, y)) << x << "," << y;
            if (p != 0u) {
                ++painted;
                EXPECT_TRUE(x >= layer.drawn.left && x < layer.drawn.right && y >= layer.drawn.top &&
                            y < layer.drawn.bottom)
                    << "painted at " << x << "," << y << " outside the layer's drawn box";
            }
        }
    }
    EXPECT_GT(painted, 0);

    port::raster::PopLayer(raster, 0.5f);
    port::raster::TileBoxes(raster.drawn, drawn);
    port::raster::End(raster);
    EXPECT_EQ(board.ChangedGuard(), -1);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = board.At(x, y), d = direct.At(x, y);
            if (d == 0u) {
                ASSERT_EQ(p, kBackground) << x << "," << y;
                continue;
            }
            ASSERT_TRUE(InBoxes(drawn, x, y)) << "composited at " << x << "," << y << " without marking its square";
            // Half the layer's pixel over the background, each to within
            // the rounding of 8 bits.
            const double keep = 255.0 - std::round((d >> 24) * 128.0 / 255.0);
            for (const int shift : {0, 8, 16, 24}) {
                const double expected =
                    ((d >> shift) & 0xFFu) * 128.0 / 255.0 + ((kBackground >> shift) & 0xFFu) * keep / 255.0;
                ASSERT_NEAR(static_cast<double>((p >> shift) & 0xFFu), expected, 1.5)
                    << x << "," << y << ", channel at bit " << shift;
            }
        }
    }
}

}  // namespace
