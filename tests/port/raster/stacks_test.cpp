// Discs about one centre in one colour are held back and painted together
// as a stack: whatever comes between them and the next call, each must end
// up where it would have been painted one by one.
#include <functional>
#include <vector>

#include "port/raster/surface.h"
#include "support/fixture.h"

namespace {

using rastertest::Surface;

constexpr int kWidth = 120;
constexpr int kHeight = 80;
// Width of the band round the canvas that no drawing may change; each case checks it after its
// pass.
constexpr int kGuard = 4;
constexpr D2D1_COLOR_F kRed = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr D2D1_COLOR_F kBlue = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr D2D1_COLOR_F kHalfWhite = {1.0f, 1.0f, 1.0f, 0.5f};
constexpr uint32_t kRedPixel = 0xffff0000u;
constexpr uint32_t kBluePixel = 0xff0000ffu;
constexpr uint32_t kNothing = 0u;
// Half white over half white: 128 + 128 x 127 / 255, rounded.
constexpr uint32_t kTwoHalves = 0xc0c0c0c0u;
constexpr D2D1_MATRIX_3X2_F kIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// The match is exact, so probes sit well inside a disc or well outside it, never on an antialiased
// edge.
struct Probe {
    int x, y;
    uint32_t pixel;
};

// The calls run between BeginDraw and EndDraw, once for each painter, so they must leave nothing
// behind in their captures.
struct Case {
    const char* name;
    std::function<void(Surface&)> calls;
    std::vector<Probe> probes;
};

void Disc(Surface& s, D2D1_COLOR_F colour, float cx, float cy, float r)
{
    // The brush is shared by the whole surface and keeps this colour until the next SetColor.
    s.brush->SetColor(&colour);
    const D2D1_ELLIPSE ellipse = {{cx, cy}, r, r};
    s.target->FillEllipse(&ellipse, s.brush);
}

// Two red discs about (40, 40): a stack, held back after its second disc.
void RedStack(Surface& s)
{
    Disc(s, kRed, 40.0f, 40.0f, 30.0f);
    Disc(s, kRed, 40.0f, 40.0f, 15.0f);
}

class RasterStacks : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // A failure here skips the test body, but TearDown still runs and closes the surface.
        ASSERT_TRUE(rastertest::OpenSurface(surface, kWidth, kHeight, kGuard));
    }

    void TearDown() override
    {
        rastertest::CloseSurface(surface);
        DesktopTest::TearDown();
    }

    Surface surface;
};

TEST_F(RasterStacks, CallsBetweenDiscs_BothPainters_EachPaintedInItsPlace)
{
    const D2D1_LAYER_PARAMETERS whole = rastertest::WholeLayer(1.0f);
    const D2D1_MATRIX_3X2_F shifted = {1.0f, 0.0f, 0.0f, 1.0f, 50.0f, 0.0f};
    const Case cases[] = {
        {"a stack alone, at the end of the pass", RedStack, {{40, 40, kRedPixel}, {40, 15, kRedPixel}, {5, 5, kNothing}}},
        {"a line over the stack",
         [](Surface& s) {
             RedStack(s);
             s.brush->SetColor(&kBlue);
             // Three pixels wide about y 40.5, the line covers 39 to 42, so row 40 is fully blue
             // and row 30 stays red.
             s.target->DrawLine({0.0f, 40.5f}, {120.0f, 40.5f}, s.brush, 3.0f, nullptr);
         },
         {{40, 40, kBluePixel}, {40, 30, kRedPixel}}},
        {"a disc of another colour between",
         [](Surface& s) {
             Disc(s, kRed, 40.0f, 40.0f, 30.0f);
             // Probe (40, 25) is about 14.5 from the centre, between radii 10 and 20: it turns red
             // if the blue disc is lost or painted too early.
             Disc(s, kBlue, 40.0f, 40.0f, 20.0f);
             Disc(s, kRed, 40.0f, 40.0f, 10.0f);
         },
         {{40, 40, kRedPixel}, {40, 25, kBluePixel}, {40, 15, kRedPixel}}},
        {"a larger disc after a smaller one",
         [](Surface& s) {
             Disc(s, kRed, 40.0f, 40.0f, 10.0f);
             Disc(s, kRed, 40.0f, 40.0f, 20.0f);
             Disc(s, kBlue, 40.0f, 40.0f, 5.0f);
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"another centre",
         [](Surface& s) {
             Disc(s, kRed, 40.0f, 40.0f, 20.0f);
             // The discs end at x 60 and start again at x 80, so x 65 must stay empty.
             Disc(s, kRed, 90.0f, 40.0f, 10.0f);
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
             Disc(s, kBlue, 40.0f, 40.0f, 8.0f);
             s.target->PopLayer();
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"a new transform after the stack",
         [&shifted](Surface& s) {
             RedStack(s);
             s.target->SetTransform(&shifted);
             // The shift of 50 brings -10 to 40. A stack painted only now, under the new
             // transform, would centre on 90 and leave (40, 25) empty.
             Disc(s, kBlue, -10.0f, 40.0f, 4.0f);
         },
         {{40, 40, kBluePixel}, {40, 25, kRedPixel}}},
        {"half alpha twice",
         [](Surface& s) {
             Disc(s, kHalfWhite, 40.0f, 40.0f, 30.0f);
             // Same colour does not mean the smaller disc can be dropped: painted once, the centre
             // would be 0x80808080.
             Disc(s, kHalfWhite, 40.0f, 40.0f, 15.0f);
         },
         {{40, 40, kTwoHalves}}},
    };
    for (const port::PainterKind painter : {port::PainterKind::Own, port::PainterKind::Cairo}) {
        port::SetPainter(painter);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (painter == port::PainterKind::Own ? " (own)" : " (cairo)"));
            rastertest::ResetPixels(surface);
            surface.target->BeginDraw();
            // The target outlives the case, so without this the shift set by one case would move
            // the discs of the next.
            surface.target->SetTransform(&kIdentity);
            c.calls(surface);
            // A stack with no call after it has to be painted by now. A failure here ends the
            // whole test, while a wrong probe lets the other cases run.
            ASSERT_EQ(surface.target->EndDraw(nullptr, nullptr), S_OK);
            EXPECT_EQ(rastertest::ChangedGuardPixel(surface), -1);
            for (const Probe& p : c.probes) {
                EXPECT_EQ(rastertest::PixelAt(surface, p.x, p.y), p.pixel) << "at " << p.x << "," << p.y;
            }
        }
    }
}

}  // namespace
