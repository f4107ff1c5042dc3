// A polyline stroked twice in one pass against the two strokes painted one
// after the other: the same pixels and the same changed squares, and the
// scratch left clean for the next shape.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster/raster.h"

namespace {

using port::raster::Cap;
using port::raster::Colour;
using port::raster::Join;
using port::raster::Pen;
using port::raster::Point;
using port::raster::Raster;
using port::raster::Source;

constexpr int kWidth = 120;
constexpr int kHeight = 90;

// Canvas pixels with a raster drawing on them, a pattern underneath so
// that what is painted over matters.
struct Drawing {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight);
    Raster raster;

    Drawing()
    {
        for (size_t k = 0; k < pixels.size(); ++k) {
            pixels[k] = k % 7 == 0 ? 0x80402010u : 0u;
        }
        port::raster::Begin(raster, {pixels.data(), kWidth, kHeight, kWidth});
    }
};

std::vector<Point> Strand(float fromX, float fromY, float toX, float toY, float wave)
{
    std::vector<Point> points;
    for (int k = 0; k < 25; ++k) {
        const float t = static_cast<float>(k) / 24.0f;
        const float w = wave * std::sin(3.1415927f * t) * std::sin(9.0f * t);
        points.push_back({fromX + t * (toX - fromX) - w * (toY - fromY) * 0.02f,
                          fromY + t * (toY - fromY) + w * (toX - fromX) * 0.02f});
    }
    return points;
}

Pen RoundPen(float width)
{
    Pen pen;
    pen.width = width;
    pen.startCap = pen.endCap = Cap::Round;
    pen.join = Join::Round;
    return pen;
}

TEST(RasterStroke, StrokePolylineTwice_AnyPensAndFigures_MatchesTwoStrokesToTheBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<Point>> figures = {
        Strand(10.0f, 80.0f, 110.0f, 12.0f, 6.0f),                          // a quivering strand
        Strand(60.0f, 5.0f, 62.0f, 85.0f, 14.0f),                           // nearly upright
        {{20.0f, 20.0f}, {90.0f, 30.0f}, {25.0f, 24.0f}, {95.0f, 50.0f}},   // folding back on itself
        {{40.5f, 40.5f}, {40.5f, 40.5f}},                                   // one point: caps alone
        {{-30.0f, 10.0f}, {60.0f, 45.0f}, {200.0f, 70.0f}},                 // off the canvas at both ends
        {{10.0f, 10.0f}, {nan, 20.0f}, {50.0f, 60.0f}},                     // draws nothing
    };
    Pen miter = RoundPen(5.0f);
    miter.join = Join::Miter;
    miter.startCap = Cap::Square;
    struct Pens {
        Pen under;
        Pen over;
    };
    const Pens pens[] = {
        {RoundPen(2.6f), RoundPen(1.2f)},  // a glow under a line, as the silk's
        {RoundPen(1.0f), RoundPen(3.5f)},  // the one on top wider
        {RoundPen(0.0f), RoundPen(1.5f)},  // nothing under
        {RoundPen(4.0f), RoundPen(nan)},   // nothing over
        {miter, RoundPen(0.6f)},
    };
    uint32_t ramp[port::raster::kRampSize];
    const port::raster::Stop stops[] = {{0.0f, {0.3f, 0.9f, 1.0f, 0.2f}}, {1.0f, {1.0f, 1.0f, 1.0f, 0.9f}}};
    port::raster::MakeRamp(stops, 2, 1.0f, ramp);
    Source gradient;
    gradient.ramp = ramp;
    gradient.gx = 0.008;
    gradient.gy = -0.004;
    gradient.g0 = 0.1;
    Source solid;
    solid.colour = {1.0f, 0.5f, 0.25f, 0.8f};
    const Colour glow = {0.27f, 0.9f, 1.0f, 0.14f};
    const std::vector<Point> after = {{5.0f, 85.0f}, {115.0f, 5.0f}};

    for (size_t f = 0; f < figures.size(); ++f) {
        for (size_t p = 0; p < std::size(pens); ++p) {
            for (const Source* over : {&gradient, &solid}) {
                SCOPED_TRACE(::testing::Message() << "figure " << f << " pens " << p << " gradient "
                                                  << (over == &gradient));
                const std::vector<Point>& points = figures[f];
                const int count = static_cast<int>(points.size());
                Drawing once, twice;
                port::raster::StrokePolylineTwice(once.raster, points.data(), count, false, pens[p].under, glow,
                                                  pens[p].over, *over);
                Source under;
                under.colour = glow;
                port::raster::StrokePolyline(twice.raster, points.data(), count, false, pens[p].under, under);
                port::raster::StrokePolyline(twice.raster, points.data(), count, false, pens[p].over, *over);
                EXPECT_EQ(once.pixels, twice.pixels);
                EXPECT_EQ(once.raster.drawn.marks, twice.raster.drawn.marks);

                // Coverage left behind would show in the next shape.
                port::raster::StrokePolyline(once.raster, after.data(), 2, false, RoundPen(1.5f), solid);
                port::raster::StrokePolyline(twice.raster, after.data(), 2, false, RoundPen(1.5f), solid);
                EXPECT_EQ(once.pixels, twice.pixels);
            }
        }
    }
}

}  // namespace
