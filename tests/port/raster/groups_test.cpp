// A layer is one group and a figure is one shape: whatever overlaps inside
// either is painted once, so half opacity is half alpha everywhere and
// nowhere more, with our rasteriser as with Cairo. Discs and figures our
// painter holds back, to paint together with what follows them, still land
// in their place among the rest.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "port/raster/surface.h"
#include "support/fixture.h"

namespace {

using rastertest::Surface;

constexpr int kWidth = 140;
constexpr int kHeight = 100;
// Width of the guard margin OpenSurface is asked for; Draw checks after its pass that no guard
// pixel has changed.
constexpr int kGuard = 4;
// 0.5 x 255 is 127.5, which rounds up to 128. Where a test allows a difference of 1, it leaves
// room for the other rounding.
constexpr int kHalf = 128;  // alpha 0.5 in 8 bits
constexpr D2D1_COLOR_F kHalfWhite = {1.0f, 1.0f, 1.0f, 0.5f};
constexpr D2D1_COLOR_F kRed = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr D2D1_COLOR_F kBlue = {0.0f, 0.0f, 1.0f, 1.0f};
// Pixels are read as 0xAARRGGBB with colour already multiplied by alpha, so opaque red is ff in
// both alpha and red.
constexpr uint32_t kRedPixel = 0xffff0000u;
constexpr uint32_t kBluePixel = 0xff0000ffu;
constexpr uint32_t kNothing = 0u;
// Half white over half white: 128 + 128 x 127 / 255, rounded.
constexpr uint32_t kTwoHalves = 0xc0c0c0c0u;
constexpr D2D1_MATRIX_3X2_F kIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

struct Painter {
    const char* name;
    port::PainterKind kind;
};
constexpr Painter kPainters[] = {{"own", port::PainterKind::Own}, {"cairo", port::PainterKind::Cairo}};

class RasterGroups : public DesktopTest {
protected:
    // The base fixture comes up first, as the surface is built on top of it. If OpenSurface fails,
    // gtest skips the test body but still runs TearDown.
    void SetUp() override
    {
        DesktopTest::SetUp();
        ASSERT_TRUE(rastertest::OpenSurface(surface, kWidth, kHeight, kGuard));
    }

    void TearDown() override
    {
        rastertest::CloseSurface(surface);
        DesktopTest::TearDown();
    }

    // Runs one full pass with the given painter on blanked pixels. EndDraw comes before the pixels
    // are read, since a painter may hold shapes back until then. The transform, antialias mode and
    // brush colour are not reset here, so a test that changes them must set them itself. A failed
    // ASSERT leaves Draw alone; the calling test goes on to its own checks.
    void Draw(port::PainterKind painter, const std::function<void()>& calls)
    {
        port::SetPainter(painter);
        rastertest::ResetPixels(surface);
        surface.target->BeginDraw();
        calls();
        ASSERT_EQ(surface.target->EndDraw(nullptr, nullptr), S_OK);
        EXPECT_EQ(rastertest::ChangedGuardPixel(surface), -1);
    }

    // Paints in whatever colour the shared brush has at the moment. The layer tests don't set one
    // and count on it being opaque, so that the layer's opacity alone decides the alpha.
    void Disc(float cx, float cy, float r)
    {
        const D2D1_ELLIPSE ellipse = {{cx, cy}, r, r};
        surface.target->FillEllipse(&ellipse, surface.brush);
    }

    // Scans the whole canvas, so one stray doubled pixel anywhere shows up. A blank canvas gives 0
    // and would meet an upper bound, so the tests pair this with a probe or a lower bound.
    int LargestAlpha() const
    {
        int largest = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                largest = std::max(largest, rastertest::AlphaAt(surface, x, y));
            }
        }
        return largest;
    }

    Surface surface;
};

// At row 50 the discs cover columns 20 to 80 and 60 to 120, so they share 60 to 80. If the opacity
// were applied to each disc instead of the group, the shared part would come out at 192, not 128.
TEST_F(RasterGroups, HalfOpacityLayer_OverlappingOpaqueDiscs_HalfAlphaAcrossTheUnionAndNoMore)
{
    const D2D1_LAYER_PARAMETERS half = rastertest::WholeLayer(0.5f);
    for (const Painter& painter : kPainters) {
        SCOPED_TRACE(painter.name);
        Draw(painter.kind, [&] {
            surface.target->PushLayer(&half, nullptr);
            Disc(50.0f, 50.0f, 30.0f);
            Disc(90.0f, 50.0f, 30.0f);
            surface.target->PopLayer();
        });
        struct Probe {
            const char* where;
            int x, y;
        };
        // The two circles cross at x = 70, about 22.4 above and below the centres, so near y =
        // 27.6. Pixel (70, 29) is close to that tip but still wholly inside both discs.
        for (const Probe& p : {Probe{"first disc alone", 30, 50}, Probe{"overlap", 70, 50},
                               Probe{"second disc alone", 110, 50}, Probe{"overlap near its tip", 70, 29}}) {
            SCOPED_TRACE(p.where);
            EXPECT_NEAR(rastertest::AlphaAt(surface, p.x, p.y), kHalf, 1);
            // With premultiplied colour, a brush of full blue has a blue byte equal to its alpha.
            // Opacity applied to alpha but not to colour, or the reverse, would break the
            // equality.
            EXPECT_EQ(rastertest::PixelAt(surface, p.x, p.y) & 0xFFu, rastertest::PixelAt(surface, p.x, p.y) >> 24);
        }
        // The probes accept 127 to 129, but this bound has no tolerance, so together they leave
        // 127 or 128.
        EXPECT_LE(LargestAlpha(), kHalf);
    }
}

// The first disc passes through both layers: 255 x 0.5 x 0.5 is 63.75, so 64. The second is drawn
// after the inner pop and is halved once, to 128. The discs span columns 20 to 80 and 80 to 120
// and so do not overlap, which keeps the largest alpha at 128.
TEST_F(RasterGroups, NestedLayers_OpaqueDisc_OpacitiesMultiply)
{
    const D2D1_LAYER_PARAMETERS half = rastertest::WholeLayer(0.5f);
    for (const Painter& painter : kPainters) {
        SCOPED_TRACE(painter.name);
        Draw(painter.kind, [&] {
            surface.target->PushLayer(&half, nullptr);
            surface.target->PushLayer(&half, nullptr);
            Disc(50.0f, 50.0f, 30.0f);
            surface.target->PopLayer();
            Disc(100.0f, 50.0f, 20.0f);  // in the outer layer only
            surface.target->PopLayer();
        });
        EXPECT_NEAR(rastertest::AlphaAt(surface, 40, 50), 64, 1);
        EXPECT_NEAR(rastertest::AlphaAt(surface, 110, 50), kHalf, 1);
        EXPECT_LE(LargestAlpha(), kHalf);
    }
}

// Figures at alpha 0.5 whose pieces overlap themselves: where a polyline
// folds back, at sharp joints with their round caps, and all around a ring,
// whose polygon has a joint every few pixels.
TEST_F(RasterGroups, HalfAlphaFigure_OverlappingItself_PaintedOnceNeverAboveHalf)
{
    struct Case {
        const char* name;
        std::vector<D2D1_POINT_2F> points;  // empty: the ring
        float width;
        // True strokes with the surface's round style, false with a null style.
        bool round;
    };
    // In the shapes that double back, the legs lie within 2.5 rows of each other under a 9 pixel
    // pen, so many pixels are covered three times. Painted leg by leg at half alpha they would
    // climb from 128 to 192 and then 224.
    const Case cases[] = {
        {"doubles back, round", {{10.0f, 50.0f}, {130.0f, 50.0f}, {20.0f, 51.0f}, {120.0f, 52.5f}}, 9.0f, true},
        {"doubles back, flat", {{10.0f, 50.0f}, {130.0f, 50.0f}, {20.0f, 51.0f}, {120.0f, 52.5f}}, 9.0f, false},
        {"retraces exactly", {{20.0f, 20.0f}, {120.0f, 80.0f}, {20.0f, 20.0f}}, 5.0f, true},
        {"sharp zigzag, round",
         {{10.0f, 90.0f}, {30.0f, 10.0f}, {40.0f, 90.0f}, {55.0f, 10.0f}, {60.0f, 90.0f}, {130.0f, 50.0f}, {12.0f, 52.0f}},
         7.0f, true},
        {"sharp zigzag, thin", {{10.0f, 90.0f}, {30.0f, 10.0f}, {40.0f, 90.0f}, {55.0f, 10.0f}, {60.0f, 90.0f}}, 1.2f, true},
        {"crossing star", {{70.0f, 5.0f}, {95.0f, 95.0f}, {20.0f, 35.0f}, {120.0f, 35.0f}, {45.0f, 95.0f}, {70.0f, 5.0f}},
         6.0f, true},
        {"ring", {}, 6.0f, false},
    };
    for (const Painter& painter : kPainters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(painter.name) + ": " + c.name);
            Draw(painter.kind, [&] {
                // Here the half alpha comes from the brush and no layer is pushed, so the stroke
                // itself has to count as one shape.
                surface.brush->SetColor(&kHalfWhite);
                ID2D1StrokeStyle* style = c.round ? surface.round : nullptr;
                if (c.points.empty()) {
                    // Radius 35 with a 6 pixel pen covers radii 32 to 38, which stays inside the
                    // 100 pixel high canvas.
                    const D2D1_ELLIPSE ring = {{70.0f, 50.0f}, 35.0f, 35.0f};
                    surface.target->DrawEllipse(&ring, surface.brush, c.width, style);
                } else {
                    rastertest::DrawFigure(surface, c.points, c.width, surface.brush, style);
                }
            });
            // The upper bound catches doubled coverage; the lower one catches a figure that was
            // lost or came out too faint.
            const int largest = LargestAlpha();
            EXPECT_LE(largest, kHalf);
            EXPECT_GE(largest, kHalf - 1);  // somewhere the figure covers a whole pixel
        }
    }
}

// Discs about one centre in one colour are held back and painted together
// as a stack: whatever comes between them and the next call, each must end
// up where it would have been painted one by one.
struct Probe {
    int x, y;
    // Compared exactly, with no tolerance, so a probe must sit on a pixel that is wholly covered
    // or not covered at all, away from soft edges.
    uint32_t pixel;
};

struct Case {
    const char* name;
    std::function<void(Surface&)> calls;
    std::vector<Probe> probes;
};

// Recolours the one shared brush and leaves it so. A painter that holds a disc back must therefore
// keep the colour of the call, since the next Fill changes the same brush.
void Fill(Surface& s, D2D1_COLOR_F colour, float cx, float cy, float r)
{
    s.brush->SetColor(&colour);
    const D2D1_ELLIPSE ellipse = {{cx, cy}, r, r};
    s.target->FillEllipse(&ellipse, s.brush);
}

// Two red discs about (40, 40): a stack, held back after its second disc.
void RedStack(Surface& s)
{
    Fill(s, kRed, 40.0f, 40.0f, 30.0f);
    Fill(s, kRed, 40.0f, 40.0f, 15.0f);
}

TEST_F(RasterGroups, CallsBetweenStackedDiscs_BothPainters_EachPaintedInItsPlace)
{
    const D2D1_LAYER_PARAMETERS whole = rastertest::WholeLayer(1.0f);
    const D2D1_MATRIX_3X2_F shifted = {1.0f, 0.0f, 0.0f, 1.0f, 50.0f, 0.0f};
    const Case cases[] = {
        {"a stack alone, at the end of the pass",
         RedStack,
         {{40, 40, kRedPixel}, {40, 15, kRedPixel}, {5, 5, kNothing}}},
        {"a line over the stack",
         [](Surface& s) {
             RedStack(s);
             s.brush->SetColor(&kBlue);
             // Centred on y = 40.5 and 3 wide, the line spans 39 to 42, exactly three whole rows,
             // so its pixels are pure blue.
             s.target->DrawLine({0.0f, 40.5f}, {120.0f, 40.5f}, s.brush, 3.0f, nullptr);
         },
         {{40, 40, kBluePixel}, {40, 30, kRedPixel}}},
        {"a disc of another colour between",
         [](Surface& s) {
             // The probes lie about 0, 15 and 25 from the centre, one in each visible band.
             // Joining the two red discs across the blue one would put the wrong colour at the
             // centre or at row 25.
             Fill(s, kRed, 40.0f, 40.0f, 30.0f);
             Fill(s, kBlue, 40.0f, 40.0f, 20.0f);
             Fill(s, kRed, 40.0f, 40.0f, 10.0f);
         },
         {{40, 40, kRedPixel}, {40, 25, kBluePixel}, {40, 15, kRedPixel}}},
        {"a larger disc after a smaller one",
         [](Surface& s) {
             // The radii grow instead of shrinking. Row 25 is about 15 from the centre, which the
             // second disc alone reaches, so red there shows the larger disc was not lost behind
             // the smaller.
             Fill(s, kRed, 40.0f, 40.0f, 10.0f);
             Fill(s, kRed, 40.0f, 40.0f, 20.0f);
             Fill(s, kBlue, 40.0f, 40.0f, 5.0f);
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"another centre",
         [](Surface& s) {
             // The discs end at x = 60 and begin at x = 80, so (65, 40) stays empty unless one is
             // painted about the other's centre.
             Fill(s, kRed, 40.0f, 40.0f, 20.0f);
             Fill(s, kRed, 90.0f, 40.0f, 10.0f);
         },
         {{40, 40, kRedPixel}, {90, 40, kRedPixel}, {65, 40, kNothing}}},
        {"a clear after the stack",
         [](Surface& s) {
             RedStack(s);
             // Discs still held at this point must not be painted after the clear, or red would
             // come back.
             s.target->Clear(nullptr);
         },
         {{40, 40, kNothing}}},
        {"a layer after the stack",
         [&whole](Surface& s) {
             RedStack(s);
             // The stack was called before the push and belongs beneath the layer. Painted after
             // the pop, it would cover the blue disc.
             s.target->PushLayer(&whole, nullptr);
             Fill(s, kBlue, 40.0f, 40.0f, 8.0f);
             s.target->PopLayer();
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"a new transform after the stack",
         [&shifted](Surface& s) {
             RedStack(s);
             s.target->SetTransform(&shifted);
             // Shifted by 50, the centre (-10, 40) lands on (40, 40), in the middle of the stack.
             // If the held stack took the new transform, it would move to (90, 40) and leave (40,
             // 25) empty.
             Fill(s, kBlue, -10.0f, 40.0f, 4.0f);
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"half alpha twice",
         [](Surface& s) {
             // Unlike overlaps inside one figure or layer, two separate calls do add up: 128, then
             // 192 where both discs lie. Painting them together must not merge them into one
             // shape.
             Fill(s, kHalfWhite, 40.0f, 40.0f, 30.0f);
             Fill(s, kHalfWhite, 40.0f, 40.0f, 15.0f);
         },
         {{40, 40, kTwoHalves}}},
    };
    for (const Painter& painter : kPainters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " (" + painter.name + ")");
            Draw(painter.kind, [&] {
                // One case leaves a shifted transform on the target, so each case starts from the
                // identity.
                surface.target->SetTransform(&kIdentity);
                c.calls(surface);
            });
            for (const Probe& p : c.probes) {
                EXPECT_EQ(rastertest::PixelAt(surface, p.x, p.y), p.pixel) << "at " << p.x << "," << p.y;
            }
        }
    }
}

// A figure of several segments stroked in one colour is held back, to go
// with the next call when that strokes the same points no wider (a
// strand's line over its glow): whatever comes instead, each stroke must
// end up where it would have been painted one by one. Gradients here run
// from a colour to itself, so their pixels are as exact as a solid's.
using Points = std::vector<D2D1_POINT_2F>;

// Along, then a bend down, as a strand sags; glows 12 pixels wide cover
// rows 34..45 of its first leg and columns 64..75 of its second, lines 4
// pixels wide rows 38..41 and columns 68..71.
const Points kBent = {{10.0f, 40.0f}, {70.0f, 40.0f}, {70.0f, 90.0f}};
constexpr D2D1_COLOR_F kGreen = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr uint32_t kGreenPixel = 0xff00ff00u;

// Recolours the shared brush like Fill and uses the round style, so two calls with the same points
// differ in colour and width alone.
void Stroke(Surface& s, D2D1_COLOR_F colour, const Points& points, float width)
{
    s.brush->SetColor(&colour);
    rastertest::DrawFigure(s, points, width, s.brush, s.round);
}

// kBent's glow: red, 12 pixels wide, held back after the call.
void RedGlow(Surface& s)
{
    Stroke(s, kRed, kBent, 12.0f);
}

// kBent's line: blue, 4 pixels wide.
void BlueLine(Surface& s)
{
    Stroke(s, kBlue, kBent, 4.0f);
}

// Where the glow and the line over it show on kBent's first leg.
const std::vector<Probe> kLineOverGlow = {
    {30, 40, kBluePixel}, {30, 35, kRedPixel}, {30, 44, kRedPixel}, {30, 30, kNothing}};

// The cases vary what follows a held figure: its points, width, brush, transform, antialias mode,
// layer or pass. The probes are placed where a figure painted too late, dropped, or wrongly joined
// to the next call would show another colour.
TEST_F(RasterGroups, CallsAfterAHeldFigure_BothPainters_EachPaintedInItsPlace)
{
    const D2D1_LAYER_PARAMETERS whole = rastertest::WholeLayer(1.0f);
    const D2D1_LAYER_PARAMETERS none = rastertest::WholeLayer(0.0f);
    const D2D1_MATRIX_3X2_F shifted = {1.0f, 0.0f, 0.0f, 1.0f, 50.0f, 0.0f};
    const D2D1_MATRIX_3X2_F doubled = {2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f};
    const Case cases[] = {
        {"a figure alone, at the end of the pass",
         RedGlow,
         {{30, 40, kRedPixel}, {30, 35, kRedPixel}, {70, 70, kRedPixel}, {30, 30, kNothing}}},
        {"the same points narrower in another colour",
         [](Surface& s) {
             RedGlow(s);
             BlueLine(s);
         },
         {{30, 40, kBluePixel}, {30, 35, kRedPixel}, {30, 44, kRedPixel}, {70, 70, kBluePixel},
          {65, 70, kRedPixel}, {30, 30, kNothing}}},
        {"the same points as wide",
         [](Surface& s) {
             RedGlow(s);
             // The limit of "no wider": an equally wide line hides the glow completely, so no red
             // may remain at the edges.
             Stroke(s, kBlue, kBent, 12.0f);
         },
         {{30, 40, kBluePixel}, {30, 35, kBluePixel}, {65, 70, kBluePixel}}},
        {"the same points wider",
         [](Surface& s) {
             // The second stroke is the wider one and must cover the first. Treating the two as a
             // glow and its line in the wrong order would leave red along the middle.
             Stroke(s, kRed, kBent, 4.0f);
             Stroke(s, kBlue, kBent, 12.0f);
         },
         {{30, 40, kBluePixel}, {30, 35, kBluePixel}, {70, 70, kBluePixel}}},
        {"a last point elsewhere",
         [](Surface& s) {
             RedGlow(s);
             // The first two points match and the last one goes up instead of down, so the
             // comparison has to reach the final point. The glow's lower leg stays red at (70,
             // 70).
             Stroke(s, kBlue, {{10.0f, 40.0f}, {70.0f, 40.0f}, {70.0f, 5.0f}}, 4.0f);
         },
         {{30, 40, kBluePixel}, {30, 35, kRedPixel}, {70, 70, kRedPixel}, {70, 20, kBluePixel}}},
        {"the same points and one more",
         [](Surface& s) {
             RedGlow(s);
             // The held points are a mere prefix of these. Blue at (100, 90) shows the extra leg
             // was painted and not cut off at the held figure's length.
             Stroke(s, kBlue, {{10.0f, 40.0f}, {70.0f, 40.0f}, {70.0f, 90.0f}, {130.0f, 90.0f}}, 4.0f);
         },
         {{30, 40, kBluePixel}, {30, 35, kRedPixel}, {100, 90, kBluePixel}}},
        {"a line of other points",
         [](Surface& s) {
             RedGlow(s);
             s.brush->SetColor(&kBlue);
             s.target->DrawLine({30.5f, 10.0f}, {30.5f, 90.0f}, s.brush, 4.0f, nullptr);
         },
         {{30, 40, kBluePixel}, {30, 20, kBluePixel}, {20, 40, kRedPixel}, {40, 35, kRedPixel}}},
        {"a line over a line of the same two points",
         [](Surface& s) {
             // The glow comes through DrawFigure and the line through DrawLine with the same ends.
             // Whichever way they are painted, the result must match that of a longer figure's
             // glow and line.
             Stroke(s, kRed, {{10.0f, 40.0f}, {130.0f, 40.0f}}, 12.0f);
             s.brush->SetColor(&kBlue);
             s.target->DrawLine({10.0f, 40.0f}, {130.0f, 40.0f}, s.brush, 4.0f, s.round);
         },
         kLineOverGlow},
        {"a disc after the figure",
         [](Surface& s) {
             RedGlow(s);
             Fill(s, kBlue, 30.5f, 40.5f, 4.0f);
         },
         {{30, 40, kBluePixel}, {20, 40, kRedPixel}, {30, 35, kRedPixel}}},
        {"discs between a glow and its line",
         [](Surface& s) {
             RedGlow(s);
             Fill(s, kBlue, 30.5f, 40.5f, 10.0f);
             Fill(s, kBlue, 30.5f, 40.5f, 5.0f);
             // This line has the glow's points, but the discs came between. Pixel (30, 44) is
             // inside the larger disc and outside the line's rows 38 to 41, so it must be blue,
             // while the line is red again at (30, 40).
             Stroke(s, kRed, kBent, 4.0f);
         },
         {{30, 40, kRedPixel}, {30, 44, kBluePixel}, {50, 35, kRedPixel}}},
        {"a ring after the figure",
         [](Surface& s) {
             RedGlow(s);
             s.brush->SetColor(&kBlue);
             // A 3 pixel pen at radius 8 covers radii 6.5 to 9.5, which is columns 37 to 39 on the
             // right and 21 to 23 on the left. The middle stays open and shows the glow.
             const D2D1_ELLIPSE ring = {{30.5f, 40.5f}, 8.0f, 8.0f};
             s.target->DrawEllipse(&ring, s.brush, 3.0f, nullptr);
         },
         {{38, 40, kBluePixel}, {22, 40, kBluePixel}, {30, 40, kRedPixel}, {50, 40, kRedPixel}}},
        {"a clear after the figure",
         [](Surface& s) {
             RedGlow(s);
             s.target->Clear(nullptr);
         },
         {{30, 40, kNothing}, {70, 70, kNothing}}},
        {"a clear in a colour between a glow and its line",
         [](Surface& s) {
             RedGlow(s);
             // The clear wipes out the glow, so the matching line that follows has nothing to pair
             // with: row 35 must be green, not red.
             s.target->Clear(&kGreen);
             BlueLine(s);
         },
         {{30, 40, kBluePixel}, {30, 35, kGreenPixel}, {30, 30, kGreenPixel}}},
        {"a layer after the figure",
         [&whole](Surface& s) {
             RedGlow(s);
             s.target->PushLayer(&whole, nullptr);
             Fill(s, kBlue, 30.5f, 40.5f, 4.0f);
             s.target->PopLayer();
         },
         {{30, 40, kBluePixel}, {20, 40, kRedPixel}}},
        {"a layer of no opacity after the figure",
         [&none](Surface& s) {
             RedGlow(s);
             // The disc vanishes with its layer, while the glow was called before the push and
             // must stay. If it were painted late, inside the layer, it would vanish too.
             s.target->PushLayer(&none, nullptr);
             Fill(s, kBlue, 30.5f, 40.5f, 4.0f);
             s.target->PopLayer();
         },
         {{30, 40, kRedPixel}, {20, 40, kRedPixel}}},
        {"a figure inside a layer of no opacity",
         [&none](Surface& s) {
             s.target->PushLayer(&none, nullptr);
             RedGlow(s);
             // The held figure has to go into the layer before the pop drops it. Painted
             // afterwards, it would land on the canvas at full strength.
             s.target->PopLayer();
         },
         {{30, 40, kNothing}, {70, 70, kNothing}}},
        {"a glow inside a layer, its line after it",
         [&none](Surface& s) {
             s.target->PushLayer(&none, nullptr);
             RedGlow(s);
             s.target->PopLayer();
             // Pairing this line with the glow from the closed layer would bring red out at (30,
             // 35), where nothing may show.
             BlueLine(s);
         },
         {{30, 40, kBluePixel}, {30, 35, kNothing}}},
        {"a new transform between a glow and its line",
         [&shifted](Surface& s) {
             RedGlow(s);
             // The points passed are the same, but they now land 50 pixels to the right, so equal
             // points are not enough to make a pair. The glow stays at (30, 40) and the line
             // appears at (80, 40).
             s.target->SetTransform(&shifted);
             BlueLine(s);
         },
         {{30, 40, kRedPixel}, {30, 35, kRedPixel}, {80, 40, kBluePixel}, {120, 70, kBluePixel},
          {70, 70, kRedPixel}}},
        {"a glow and its line under a transform that doubles",
         [&doubled](Surface& s) {
             s.target->SetTransform(&doubled);
             // Doubled, these points become kBent and the widths 6 and 2 become 12 and 4, so the
             // probes are those of the untransformed glow and line.
             const Points half = {{5.0f, 20.0f}, {35.0f, 20.0f}, {35.0f, 45.0f}};
             Stroke(s, kRed, half, 6.0f);
             Stroke(s, kBlue, half, 2.0f);
         },
         {{30, 40, kBluePixel}, {30, 35, kRedPixel}, {30, 44, kRedPixel}, {70, 70, kBluePixel},
          {65, 70, kRedPixel}}},
        {"antialiasing switched off between a glow and its line",
         [](Surface& s) {
             RedGlow(s);
             // The edges of both strokes fall on whole pixel borders, rows 34 to 46 and 38 to 42,
             // so the same pixels are expected in either mode.
             s.target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
             BlueLine(s);
         },
         kLineOverGlow},
        {"antialiasing switched on between a glow and its line",
         [](Surface& s) {
             // Edges at rows 34.3 and 45.7: aliased, rows 34 and 45 are
             // whole; antialiased they would be partly covered.
             s.target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
             Stroke(s, kRed, kBent, 11.4f);
             // The held glow must keep the mode it was called under. Painted antialiased, row 34
             // would be covered from 34.3 to 35, about 0.7, and would no longer be solid red.
             s.target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
             BlueLine(s);
         },
         {{30, 40, kBluePixel}, {30, 34, kRedPixel}, {30, 45, kRedPixel}, {30, 33, kNothing}}},
        {"the pass ended and begun again between a glow and its line",
         [](Surface& s) {
             RedGlow(s);
             // Ends the pass that Draw began and opens another, which Draw then ends, so the calls
             // stay balanced. The glow must be on the canvas by this EndDraw and survive the new
             // BeginDraw.
             s.target->EndDraw(nullptr, nullptr);
             s.target->BeginDraw();
             BlueLine(s);
         },
         kLineOverGlow},
        {"a gradient figure, then a solid one over the same points",
         [](Surface& s) {
             ID2D1LinearGradientBrush* red = rastertest::MakeGradient(s, kRed, kRed, {0.0f, 0.0f}, {100.0f, 0.0f});
             ASSERT_NE(red, nullptr);
             rastertest::DrawFigure(s, kBent, 12.0f, red, s.round);
             // The caller gives up its reference while the figure may still be held back, so what
             // the painter needs from the brush must outlast this release.
             rastertest::ReleaseOf(red);
             BlueLine(s);
         },
         kLineOverGlow},
        {"a solid glow, then a gradient line over it",
         [](Surface& s) {
             ID2D1LinearGradientBrush* blue = rastertest::MakeGradient(s, kBlue, kBlue, {0.0f, 0.0f}, {100.0f, 0.0f});
             ASSERT_NE(blue, nullptr);
             RedGlow(s);
             rastertest::DrawFigure(s, kBent, 4.0f, blue, s.round);
             rastertest::ReleaseOf(blue);
         },
         kLineOverGlow},
    };
    for (const Painter& painter : kPainters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " (" + painter.name + ")");
            Draw(painter.kind, [&] {
                surface.target->SetTransform(&kIdentity);
                // Some cases leave aliasing on or a transform set, and both outlast a pass, so
                // they are put back before each case.
                surface.target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
                c.calls(surface);
            });
            for (const Probe& p : c.probes) {
                EXPECT_EQ(rastertest::PixelAt(surface, p.x, p.y), p.pixel) << "at " << p.x << "," << p.y;
            }
        }
    }
}

// A glow and its line at alpha 0.5 over figures that overlap themselves:
// each is one shape, so no pixel takes more than one glow and one line,
// whether the two are painted together or one after the other.
TEST_F(RasterGroups, HalfAlphaGlowAndLine_SamePointsOverlappingThemselves_NeverAboveOneOfEach)
{
    // The top byte of 0xc0c0c0c0 is 192: one half-alpha glow with one half-alpha line over it.
    constexpr int kGlowAndLine = static_cast<int>(kTwoHalves >> 24);
    const Points doublesBack = {{10.0f, 50.0f}, {130.0f, 50.0f}, {20.0f, 51.0f}, {120.0f, 52.5f}};
    const Points zigzag = {{10.0f, 90.0f}, {30.0f, 10.0f},  {40.0f, 90.0f}, {55.0f, 10.0f},
                           {60.0f, 90.0f}, {130.0f, 50.0f}, {12.0f, 52.0f}};
    struct Shape {
        const char* name;
        Points points;
        float glow;
        float line;
    };
    const Shape shapes[] = {
        {"doubles back", doublesBack, 9.0f, 4.0f},
        {"retraces exactly", {{20.0f, 20.0f}, {120.0f, 80.0f}, {20.0f, 20.0f}}, 7.0f, 3.0f},
        {"sharp zigzag", zigzag, 6.0f, 3.0f},
        {"glow as wide as the line", doublesBack, 5.0f, 5.0f},
        // Thinner than two pixels, with flat ends for round caps; row 50
        // lies whole inside both.
        {"thin, doubles back", {{10.0f, 50.5f}, {130.0f, 50.5f}, {20.0f, 51.0f}, {120.0f, 52.5f}}, 2.9f, 1.4f},
    };
    // Both ends have the same colour, so a gradient line should give the same alpha as a solid one
    // and share its bounds. It is made once and used in the passes of both painters.
    ID2D1LinearGradientBrush* gradient =
        rastertest::MakeGradient(surface, kHalfWhite, kHalfWhite, {0.0f, 0.0f}, {140.0f, 100.0f});
    ASSERT_NE(gradient, nullptr);
    for (const Painter& painter : kPainters) {
        for (const Shape& shape : shapes) {
            for (const bool gradientLine : {false, true}) {
                SCOPED_TRACE(std::string(painter.name) + ": " + shape.name + (gradientLine ? ", gradient line" : ""));
                Draw(painter.kind, [&] {
                    surface.target->SetTransform(&kIdentity);
                    surface.brush->SetColor(&kHalfWhite);
                    rastertest::DrawFigure(surface, shape.points, shape.glow, surface.brush, surface.round);
                    // The two brushes are of different interface types, so one is cast to their
                    // common base for the conditional expression to have a type.
                    ID2D1Brush* line = gradientLine ? static_cast<ID2D1Brush*>(gradient) : surface.brush;
                    rastertest::DrawFigure(surface, shape.points, shape.line, line, surface.round);
                });
                const int largest = LargestAlpha();
                // A third coverage of the same pixel would raise 192 to 224, so one overlap
                // painted twice is enough to fail this.
                EXPECT_LE(largest, kGlowAndLine);
                EXPECT_GE(largest, kGlowAndLine - 1);  // somewhere both cover a whole pixel
            }
        }
    }
    // Released after the last pass has ended. A failed ASSERT inside Draw returns from Draw alone,
    // so this line is still reached.
    rastertest::ReleaseOf(gradient);
}

}  // namespace
