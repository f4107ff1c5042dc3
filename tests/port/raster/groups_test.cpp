// A layer is one group and a figure is one shape: whatever overlaps inside
// either is painted once, so half opacity is half alpha everywhere and
// nowhere more, with our rasteriser as with Cairo. Discs our painter holds
// back to paint as a stack still land in their place among the rest.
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
constexpr int kGuard = 4;
constexpr int kHalf = 128;  // alpha 0.5 in 8 bits
constexpr D2D1_COLOR_F kHalfWhite = {1.0f, 1.0f, 1.0f, 0.5f};
constexpr D2D1_COLOR_F kRed = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr D2D1_COLOR_F kBlue = {0.0f, 0.0f, 1.0f, 1.0f};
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

    void Draw(port::PainterKind painter, const std::function<void()>& calls)
    {
        port::SetPainter(painter);
        rastertest::ResetPixels(surface);
        surface.target->BeginDraw();
        calls();
        ASSERT_EQ(surface.target->EndDraw(nullptr, nullptr), S_OK);
        EXPECT_EQ(rastertest::ChangedGuardPixel(surface), -1);
    }

    void Disc(float cx, float cy, float r)
    {
        const D2D1_ELLIPSE ellipse = {{cx, cy}, r, r};
        surface.target->FillEllipse(&ellipse, surface.brush);
    }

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
        for (const Probe& p : {Probe{"first disc alone", 30, 50}, Probe{"overlap", 70, 50},
                               Probe{"second disc alone", 110, 50}, Probe{"overlap near its tip", 70, 29}}) {
            SCOPED_TRACE(p.where);
            EXPECT_NEAR(rastertest::AlphaAt(surface, p.x, p.y), kHalf, 1);
            EXPECT_EQ(rastertest::PixelAt(surface, p.x, p.y) & 0xFFu, rastertest::PixelAt(surface, p.x, p.y) >> 24);
        }
        EXPECT_LE(LargestAlpha(), kHalf);
    }
}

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
        bool round;
    };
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
                surface.brush->SetColor(&kHalfWhite);
                ID2D1StrokeStyle* style = c.round ? surface.round : nullptr;
                if (c.points.empty()) {
                    const D2D1_ELLIPSE ring = {{70.0f, 50.0f}, 35.0f, 35.0f};
                    surface.target->DrawEllipse(&ring, surface.brush, c.width, style);
                } else {
                    rastertest::DrawFigure(surface, c.points, c.width, surface.brush, style);
                }
            });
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
    uint32_t pixel;
};

struct Case {
    const char* name;
    std::function<void(Surface&)> calls;
    std::vector<Probe> probes;
};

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
             s.target->DrawLine({0.0f, 40.5f}, {120.0f, 40.5f}, s.brush, 3.0f, nullptr);
         },
         {{40, 40, kBluePixel}, {40, 30, kRedPixel}}},
        {"a disc of another colour between",
         [](Surface& s) {
             Fill(s, kRed, 40.0f, 40.0f, 30.0f);
             Fill(s, kBlue, 40.0f, 40.0f, 20.0f);
             Fill(s, kRed, 40.0f, 40.0f, 10.0f);
         },
         {{40, 40, kRedPixel}, {40, 25, kBluePixel}, {40, 15, kRedPixel}}},
        {"a larger disc after a smaller one",
         [](Surface& s) {
             Fill(s, kRed, 40.0f, 40.0f, 10.0f);
             Fill(s, kRed, 40.0f, 40.0f, 20.0f);
             Fill(s, kBlue, 40.0f, 40.0f, 5.0f);
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"another centre",
         [](Surface& s) {
             Fill(s, kRed, 40.0f, 40.0f, 20.0f);
             Fill(s, kRed, 90.0f, 40.0f, 10.0f);
         },
         {{40, 40, kRedPixel}, {90, 40, kRedPixel}, {65, 40, kNothing}}},
        {"a clear after the stack",
         [](Surface& s) {
             RedStack(s);
             s.target->Clear(nullptr);
         },
         {{40, 40, kNothing}}},
        {"a layer after the stack",
         [&whole](Surface& s) {
             RedStack(s);
             s.target->PushLayer(&whole, nullptr);
             Fill(s, kBlue, 40.0f, 40.0f, 8.0f);
             s.target->PopLayer();
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"a new transform after the stack",
         [&shifted](Surface& s) {
             RedStack(s);
             s.target->SetTransform(&shifted);
             Fill(s, kBlue, -10.0f, 40.0f, 4.0f);
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"half alpha twice",
         [](Surface& s) {
             Fill(s, kHalfWhite, 40.0f, 40.0f, 30.0f);
             Fill(s, kHalfWhite, 40.0f, 40.0f, 15.0f);
         },
         {{40, 40, kTwoHalves}}},
    };
    for (const Painter& painter : kPainters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " (" + painter.name + ")");
            Draw(painter.kind, [&] {
                surface.target->SetTransform(&kIdentity);
                c.calls(surface);
            });
            for (const Probe& p : c.probes) {
                EXPECT_EQ(rastertest::PixelAt(surface, p.x, p.y), p.pixel) << "at " << p.x << "," << p.y;
            }
        }
    }
}

}  // namespace
