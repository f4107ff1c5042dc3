// Our rasteriser fed what no frame should hold: huge, infinite and NaN
// numbers in every argument, zero and negative sizes, a million-pixel pen,
// a million-point figure, transforms it cannot or will not stroke under,
// layers left open, a bound rectangle hanging off the DIB. Whatever it gets,
// it writes nothing outside the bound rectangle, leaves every pixel validly
// premultiplied, returns, and draws the next frame as usual. The sanitizer
// build runs these too.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "port/raster/surface.h"
#include "support/fixture.h"

namespace {

using rastertest::Surface;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kGuard = 16;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr D2D1_MATRIX_3X2_F kIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// Put in place of each argument in turn.
constexpr float kHostile[] = {1e30f, -1e30f, kNaN, kInf, -kInf, 0.0f, -7.5f, 1e6f};

class RasterHostile : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        port::SetPainter(port::PainterKind::Own);
        ASSERT_TRUE(rastertest::OpenSurface(surface, kWidth, kHeight, kGuard));
    }

    void TearDown() override
    {
        rastertest::CloseSurface(surface);
        DesktopTest::TearDown();
    }

    void Pass(const std::function<void()>& calls)
    {
        surface.target->BeginDraw();
        calls();
        surface.target->EndDraw(nullptr, nullptr);
    }

    void Disc(float cx, float cy, float r, ID2D1Brush* brush)
    {
        const D2D1_ELLIPSE ellipse = {{cx, cy}, r, r};
        surface.target->FillEllipse(&ellipse, brush);
    }

    // No colour channel above alpha: anything else is not a premultiplied
    // pixel and would show as garbage once composited.
    void ExpectPremultiplied() const
    {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t p = rastertest::PixelAt(surface, x, y);
                const uint32_t a = p >> 24;
                ASSERT_TRUE((p & 0xFFu) <= a && ((p >> 8) & 0xFFu) <= a && ((p >> 16) & 0xFFu) <= a)
                    << "pixel " << x << "," << y << " is " << std::hex << p;
            }
        }
    }

    void ExpectUntouched() const
    {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(rastertest::PixelAt(surface, x, y), 0u) << "pixel " << x << "," << y;
            }
        }
    }

    // The next ordinary frame comes out as ever: the target has not kept
    // anything of the hostile one.
    void ExpectNextFrameDraws()
    {
        rastertest::ResetPixels(surface);
        surface.brush->SetColor(&rastertest::kOpaqueWhite);
        Pass([&] {
            surface.target->SetTransform(&kIdentity);
            Disc(32.0f, 24.0f, 6.0f, surface.brush);
        });
        EXPECT_EQ(rastertest::AlphaAt(surface, 32, 24), 255);
        EXPECT_EQ(rastertest::AlphaAt(surface, 32, 10), 0);
    }

    void ExpectSurvived()
    {
        EXPECT_EQ(rastertest::ChangedGuardPixel(surface), -1);
        ExpectPremultiplied();
        ExpectNextFrameDraws();
        EXPECT_EQ(rastertest::ChangedGuardPixel(surface), -1);
    }

    Surface surface;
};

// One drawing call and the ordinary values of its numbers.
struct Call {
    const char* name;
    std::vector<float> normal;
    std::function<void(Surface&, const std::vector<float>&)> draw;
};

void Ellipse(Surface& s, const std::vector<float>& v, ID2D1StrokeStyle* style, bool fill)
{
    const D2D1_ELLIPSE ellipse = {{v[0], v[1]}, v[2], v[3]};
    if (fill) {
        s.target->FillEllipse(&ellipse, s.brush);
    } else {
        s.target->DrawEllipse(&ellipse, s.brush, v[4], style);
    }
}

// Strokes a figure through the pairs of v, the last number its width.
void Figure(Surface& s, const std::vector<float>& v, ID2D1StrokeStyle* style)
{
    std::vector<D2D1_POINT_2F> points;
    for (size_t k = 0; k + 1 < v.size(); k += 2) {
        points.push_back({v[k], v[k + 1]});
    }
    rastertest::DrawFigure(s, points, v.back(), s.brush, style);
}

// A glow and its line over it, as a strand is stroked: the figure through
// the pairs of v in the brush's colour v[n - 2] wide, then the same points
// v[n - 1] wide with `line`, or the brush when null. Round, solid and no
// wider the second time, the two are painted together as one pair.
void Pair(Surface& s, const std::vector<float>& v, ID2D1Brush* line)
{
    std::vector<D2D1_POINT_2F> points;
    for (size_t k = 0; k + 3 < v.size(); k += 2) {
        points.push_back({v[k], v[k + 1]});
    }
    rastertest::DrawFigure(s, points, v[v.size() - 2], s.brush, s.round);
    rastertest::DrawFigure(s, points, v.back(), line != nullptr ? line : s.brush, s.round);
}

// The same with the line a gradient from the first point to the third.
void PairWithGradient(Surface& s, const std::vector<float>& v)
{
    ID2D1LinearGradientBrush* gradient =
        rastertest::MakeGradient(s, {1.0f, 1.0f, 1.0f, 0.9f}, {0.3f, 0.9f, 1.0f, 0.5f}, {v[0], v[1]}, {v[4], v[5]});
    ASSERT_NE(gradient, nullptr);
    Pair(s, v, gradient);
    gradient->Release();
}

// A glow: discs about (v[0], v[1]) from radius v[2] down to v[3], each at
// alpha v[4].
void Stack(Surface& s, const std::vector<float>& v)
{
    for (int n = 3; n >= 0; --n) {
        const D2D1_COLOR_F colour = {0.3f, 0.9f, 1.0f, v[4]};
        s.brush->SetColor(&colour);
        const float r = v[3] + (v[2] - v[3]) * static_cast<float>(n) / 3.0f;
        const D2D1_ELLIPSE disc = {{v[0], v[1]}, r, r};
        s.target->FillEllipse(&disc, s.brush);
    }
    s.brush->SetColor(&rastertest::kOpaqueWhite);
}

// A gradient from v (ends, then the two stops' positions) filling a disc
// and along a round line.
void Gradient(Surface& s, const std::vector<float>& v)
{
    const D2D1_GRADIENT_STOP stops[2] = {{v[4], {1, 0, 0, 1}}, {v[5], {0, 0, 1, 0.5f}}};
    ID2D1GradientStopCollection* collection = nullptr;
    ASSERT_EQ(s.target->CreateGradientStopCollection(stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &collection),
              S_OK);
    const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES ends = {{v[0], v[1]}, {v[2], v[3]}};
    ID2D1LinearGradientBrush* gradient = nullptr;
    ASSERT_EQ(s.target->CreateLinearGradientBrush(&ends, nullptr, collection, &gradient), S_OK);
    collection->Release();
    const D2D1_ELLIPSE disc = {{32.0f, 24.0f}, 20.0f, 20.0f};
    s.target->FillEllipse(&disc, gradient);
    s.target->DrawLine({2.0f, 2.0f}, {60.0f, 40.0f}, gradient, 5.0f, s.round);
    gradient->Release();
}

// Every kind of shape, for hostile state set before them.
void EveryShape(Surface& s)
{
    Ellipse(s, {32.0f, 24.0f, 12.0f, 9.0f}, nullptr, true);
    Ellipse(s, {32.0f, 24.0f, 15.0f, 11.0f, 3.0f}, s.round, false);
    s.target->DrawLine({3.0f, 5.0f}, {60.0f, 44.0f}, s.brush, 2.5f, nullptr);
    Figure(s, {5.0f, 40.0f, 30.0f, 8.0f, 58.0f, 40.0f, 4.0f}, s.round);
    Figure(s, {5.0f, 30.0f, 30.0f, 2.0f, 58.0f, 30.0f, 4.0f}, nullptr);
    Pair(s, {4.0f, 20.0f, 30.0f, 44.0f, 59.0f, 12.0f, 5.0f, 2.0f}, nullptr);
    Gradient(s, {0.0f, 0.0f, 64.0f, 48.0f, 0.0f, 1.0f});
    Stack(s, {30.0f, 20.0f, 18.0f, 3.0f, 0.4f});
}

std::vector<Call> Calls()
{
    return {
        {"FillEllipse", {32.0f, 24.0f, 10.0f, 7.0f}, [](Surface& s, const auto& v) { Ellipse(s, v, nullptr, true); }},
        {"DrawEllipse", {32.0f, 24.0f, 10.0f, 7.0f, 3.0f},
         [](Surface& s, const auto& v) { Ellipse(s, v, nullptr, false); }},
        {"DrawEllipse round", {32.0f, 24.0f, 10.0f, 7.0f, 3.0f},
         [](Surface& s, const auto& v) { Ellipse(s, v, s.round, false); }},
        {"FillEllipse stacked", {32.0f, 24.0f, 20.0f, 4.0f, 0.3f},
         [](Surface& s, const auto& v) { Stack(s, v); }},
        {"DrawLine", {5.0f, 5.0f, 60.0f, 40.0f, 3.0f},
         [](Surface& s, const auto& v) { s.target->DrawLine({v[0], v[1]}, {v[2], v[3]}, s.brush, v[4], nullptr); }},
        {"DrawLine round", {5.0f, 5.0f, 60.0f, 40.0f, 3.0f},
         [](Surface& s, const auto& v) { s.target->DrawLine({v[0], v[1]}, {v[2], v[3]}, s.brush, v[4], s.round); }},
        {"DrawGeometry round", {5.0f, 5.0f, 30.0f, 40.0f, 60.0f, 10.0f, 4.0f},
         [](Surface& s, const auto& v) { Figure(s, v, s.round); }},
        {"DrawGeometry miter", {5.0f, 5.0f, 30.0f, 40.0f, 33.0f, 5.0f, 4.0f},
         [](Surface& s, const auto& v) { Figure(s, v, nullptr); }},
        {"DrawGeometry glow, then its line", {5.0f, 5.0f, 30.0f, 40.0f, 60.0f, 10.0f, 6.0f, 2.5f},
         [](Surface& s, const auto& v) { Pair(s, v, nullptr); }},
        {"DrawGeometry glow, then its line in a gradient", {5.0f, 5.0f, 30.0f, 40.0f, 60.0f, 10.0f, 6.0f, 2.5f},
         [](Surface& s, const auto& v) { PairWithGradient(s, v); }},
        {"gradient ends and stops", {0.0f, 0.0f, 64.0f, 48.0f, 0.0f, 1.0f},
         [](Surface& s, const auto& v) { Gradient(s, v); }},
        {"SetTransform", {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
         [](Surface& s, const auto& v) {
             const D2D1_MATRIX_3X2_F m = {v[0], v[1], v[2], v[3], v[4], v[5]};
             s.target->SetTransform(&m);
             EveryShape(s);
         }},
        {"uniform scale", {1.0f},
         [](Surface& s, const auto& v) {
             const D2D1_MATRIX_3X2_F m = {v[0], 0.0f, 0.0f, v[0], 0.0f, 0.0f};
             s.target->SetTransform(&m);
             EveryShape(s);
         }},
        {"layer opacity", {0.5f},
         [](Surface& s, const auto& v) {
             const D2D1_LAYER_PARAMETERS layer = rastertest::WholeLayer(v[0]);
             s.target->PushLayer(&layer, nullptr);
             EveryShape(s);
             s.target->PopLayer();
         }},
        {"Clear colour", {0.2f, 0.4f, 0.6f, 0.8f},
         [](Surface& s, const auto& v) {
             const D2D1_COLOR_F colour = {v[0], v[1], v[2], v[3]};
             s.target->Clear(&colour);
         }},
        {"brush colour", {0.9f, 0.6f, 0.3f, 0.5f},
         [](Surface& s, const auto& v) {
             const D2D1_COLOR_F colour = {v[0], v[1], v[2], v[3]};
             s.brush->SetColor(&colour);
             EveryShape(s);
         }},
        {"brush opacity", {0.5f},
         [](Surface& s, const auto& v) {
             D2D1_BRUSH_PROPERTIES properties = {};
             properties.opacity = v[0];
             properties.transform = kIdentity;
             ID2D1SolidColorBrush* brush = nullptr;
             ASSERT_EQ(s.target->CreateSolidColorBrush(&rastertest::kOpaqueWhite, &properties, &brush), S_OK);
             const D2D1_ELLIPSE disc = {{32.0f, 24.0f}, 10.0f, 10.0f};
             s.target->FillEllipse(&disc, brush);
             s.target->DrawLine({2.0f, 2.0f}, {60.0f, 40.0f}, brush, 5.0f, s.round);
             brush->Release();
         }},
    };
}

TEST_F(RasterHostile, EveryArgument_HugeInfiniteNaNZeroOrNegative_StaysInsideAndRecovers)
{
    for (const Call& call : Calls()) {
        for (size_t k = 0; k < call.normal.size(); ++k) {
            for (float value : kHostile) {
                std::vector<float> v = call.normal;
                v[k] = value;
                SCOPED_TRACE(std::string(call.name) + ", argument " + std::to_string(k) + " = " + std::to_string(value));
                rastertest::ResetPixels(surface);
                Pass([&] { call.draw(surface, v); });
                ExpectSurvived();
            }
        }
    }
}

// A million points far past the canvas, through it, all on one spot, in a
// dense scribble; with pens from hairline to far wider than the canvas.
TEST_F(RasterHostile, MillionPointFigure_AnyPen_StaysInsideAndRecovers)
{
    constexpr size_t kPoints = 1000000;
    struct Case {
        const char* name;
        std::function<D2D1_POINT_2F(size_t)> point;
    };
    const Case cases[] = {
        {"scribble over the canvas",
         [](size_t k) {
             return D2D1_POINT_2F{static_cast<float>((k * 7919) % 100) - 18.0f,
                                  static_cast<float>((k * 104729) % 90) - 21.0f};
         }},
        {"one spot", [](size_t) { return D2D1_POINT_2F{20.5f, 20.5f}; }},
        {"huge zigzag", [](size_t k) { return D2D1_POINT_2F{k % 2 ? 1e7f : -1e7f, static_cast<float>(k % 48)}; }},
        {"slow spiral", [](size_t k) {
             const double turn = 1e-4 * static_cast<double>(k);
             return D2D1_POINT_2F{static_cast<float>(32.0 + 20.0 * std::cos(turn)),
                                  static_cast<float>(24.0 + 20.0 * std::sin(turn))};
         }},
    };
    for (const Case& c : cases) {
        std::vector<D2D1_POINT_2F> points(kPoints);
        for (size_t k = 0; k < kPoints; ++k) {
            points[k] = c.point(k);
        }
        ID2D1PathGeometry* figure = rastertest::OpenFigure(surface.factory, points.data(), points.size());
        ASSERT_NE(figure, nullptr);
        for (float width : {0.4f, 3.0f, 300.0f, 1e6f}) {
            for (ID2D1StrokeStyle* style : {surface.round, static_cast<ID2D1StrokeStyle*>(nullptr)}) {
                SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width) + (style ? ", round" : ", miter"));
                rastertest::ResetPixels(surface);
                Pass([&] { surface.target->DrawGeometry(figure, surface.brush, width, style); });
                ExpectSurvived();
            }
        }
        figure->Release();
    }
}

// A glow and its line at the edges of what is painted as one pair and
// just past them: the most points and one more, points on the margin of
// a canvas's size around the canvas and past it, the widest glow and
// wider, a line as wide as its glow and wider, widths of nothing.
TEST_F(RasterHostile, GlowAndLine_AtAndPastWhatIsPaintedAsAPair_StaysInsideAndRecovers)
{
    // The canvas's larger side: as far off it as a pair's points may lie.
    constexpr float kMargin = static_cast<float>(std::max(kWidth, kHeight));
    struct Points {
        const char* name;
        std::function<D2D1_POINT_2F(size_t)> point;
    };
    const Points shapes[] = {
        {"scribble over the canvas",
         [](size_t k) {
             return D2D1_POINT_2F{static_cast<float>((k * 7919) % 100) - 18.0f,
                                  static_cast<float>((k * 104729) % 90) - 21.0f};
         }},
        {"corner to corner of the margin",
         [=](size_t k) {
             return k % 2 == 0 ? D2D1_POINT_2F{-kMargin, -kMargin} : D2D1_POINT_2F{kWidth + kMargin, kHeight + kMargin};
         }},
        {"just past the margin",
         [=](size_t k) {
             return D2D1_POINT_2F{k % 3 == 0 ? -kMargin - 0.5f : 30.0f, static_cast<float>(k % 48)};
         }},
        {"one spot", [](size_t) { return D2D1_POINT_2F{20.5f, 20.5f}; }},
        {"huge zigzag", [](size_t k) { return D2D1_POINT_2F{k % 2 ? 1e7f : -1e7f, static_cast<float>(k % 48)}; }},
    };
    // The glow's width, then the line's; every other line a gradient.
    const float widths[][2] = {{3.0f, 1.4f}, {16.0f, 16.0f}, {16.5f, 1.0f}, {1.0f, 1.5f}, {0.01f, 0.005f},
                               {1e6f, 1e6f}, {kNaN, 1.0f},   {1.0f, kNaN},  {1.0f, 0.0f}, {kInf, -7.5f}};
    for (const Points& shape : shapes) {
        for (const size_t count : {size_t{3}, size_t{256}, size_t{257}, size_t{5000}}) {
            std::vector<float> v;
            for (size_t k = 0; k < count; ++k) {
                const D2D1_POINT_2F p = shape.point(k);
                v.push_back(p.x);
                v.push_back(p.y);
            }
            v.resize(v.size() + 2);
            for (size_t w = 0; w < std::size(widths); ++w) {
                SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(count) + " points, widths " +
                             std::to_string(widths[w][0]) + " and " + std::to_string(widths[w][1]));
                v[v.size() - 2] = widths[w][0];
                v.back() = widths[w][1];
                rastertest::ResetPixels(surface);
                Pass([&] {
                    if (w % 2 == 0) {
                        Pair(surface, v, nullptr);
                    } else {
                        PairWithGradient(surface, v);
                    }
                });
                ExpectSurvived();
            }
        }
    }
}

TEST_F(RasterHostile, SingularTransform_EveryShape_DrawsNothing)
{
    const D2D1_MATRIX_3X2_F singular[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 5.0f},
        {1.0f, 2.0f, 2.0f, 4.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 0.0f, 0.0f, 10.0f, 10.0f},
        {1e-30f, 0.0f, 0.0f, 1e-30f, 32.0f, 24.0f},
    };
    for (const D2D1_MATRIX_3X2_F& m : singular) {
        SCOPED_TRACE(std::to_string(m._11) + " " + std::to_string(m._12) + " " + std::to_string(m._21) + " " +
                     std::to_string(m._22));
        rastertest::ResetPixels(surface);
        Pass([&] {
            surface.target->SetTransform(&m);
            EveryShape(surface);
        });
        ExpectUntouched();
        ExpectSurvived();
    }
}

// Strokes are refused where the transform would widen them unevenly, and
// the trace says so; fills still draw.
TEST_F(RasterHostile, UnevenTransform_Strokes_RefusedAndTraced)
{
    const D2D1_MATRIX_3X2_F uneven[] = {
        {2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 0.0f, -3.0f, 0.0f, 40.0f},
    };
    const D2D1_ELLIPSE ring = {{20.0f, 12.0f}, 8.0f, 6.0f};
    for (const D2D1_MATRIX_3X2_F& m : uneven) {
        SCOPED_TRACE(std::to_string(m._11) + " " + std::to_string(m._12) + " " + std::to_string(m._21) + " " +
                     std::to_string(m._22));
        std::ostringstream trace;
        port::SetTrace(&trace);
        rastertest::ResetPixels(surface);
        Pass([&] {
            surface.target->SetTransform(&m);
            surface.target->DrawLine({3.0f, 5.0f}, {30.0f, 10.0f}, surface.brush, 2.5f, nullptr);
            surface.target->DrawEllipse(&ring, surface.brush, 2.0f, surface.round);
            Figure(surface, {5.0f, 5.0f, 15.0f, 10.0f, 25.0f, 5.0f, 3.0f}, surface.round);
        });
        port::SetTrace(nullptr);
        ExpectUntouched();
        std::istringstream lines(trace.str());
        int refused = 0;
        for (std::string line; std::getline(lines, line);) {
            refused += line == "Refused uneven-transform" ? 1 : 0;
        }
        EXPECT_EQ(refused, 3) << trace.str();

        Pass([&] {
            surface.target->SetTransform(&m);
            Disc(16.0f, 12.0f, 4.0f, surface.brush);
        });
        EXPECT_EQ(rastertest::AlphaAt(surface, static_cast<int>(16.0f * m._11 + 12.0f * m._21 + m._31),
                                      static_cast<int>(16.0f * m._12 + 12.0f * m._22 + m._32)),
                  255);
        ExpectSurvived();
    }
}

TEST_F(RasterHostile, UnbalancedLayers_PopsIgnoredOpenLayersDropped)
{
    const D2D1_LAYER_PARAMETERS half = rastertest::WholeLayer(0.5f);
    struct Case {
        const char* name;
        std::function<void()> calls;
        int alpha;  // at the disc's centre afterwards
    };
    const Case cases[] = {
        {"pop without a push",
         [&] {
             surface.target->PopLayer();
             Disc(32.0f, 24.0f, 8.0f, surface.brush);
             surface.target->PopLayer();
         },
         255},
        {"one push, two pops",
         [&] {
             surface.target->PushLayer(&half, nullptr);
             Disc(32.0f, 24.0f, 8.0f, surface.brush);
             surface.target->PopLayer();
             surface.target->PopLayer();
         },
         128},
        {"left pushed at EndDraw",
         [&] {
             surface.target->PushLayer(&half, nullptr);
             Disc(32.0f, 24.0f, 8.0f, surface.brush);
         },
         0},
        {"a hundred left pushed, one cleared",
         [&] {
             for (int k = 0; k < 100; ++k) {
                 surface.target->PushLayer(&half, nullptr);
                 surface.target->Clear(&rastertest::kOpaqueWhite);
             }
             Disc(32.0f, 24.0f, 8.0f, surface.brush);
         },
         0},
        {"drawn under an open layer",
         [&] {
             Disc(32.0f, 24.0f, 8.0f, surface.brush);
             surface.target->PushLayer(&half, nullptr);
             Disc(10.0f, 10.0f, 5.0f, surface.brush);
         },
         255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rastertest::ResetPixels(surface);
        Pass(c.calls);
        EXPECT_NEAR(rastertest::AlphaAt(surface, 32, 24), c.alpha, 1);
        EXPECT_EQ(rastertest::AlphaAt(surface, 10, 10), 0);  // nothing of a dropped layer shows
        ExpectSurvived();
    }
}

// Index of the first DIB pixel outside `rect` that changed, or -1.
long ChangedOutside(const Surface& s, const RECT& rect)
{
    for (int y = 0; y < s.dibHeight; ++y) {
        for (int x = 0; x < s.dibWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * s.dibWidth + x;
            const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            if (!inside && s.bits[i] != rastertest::GuardPixel(i)) {
                return static_cast<long>(i);
            }
        }
    }
    return -1;
}

void FillWithGuard(Surface& s)
{
    for (size_t i = 0; i < static_cast<size_t>(s.dibWidth) * s.dibHeight; ++i) {
        s.bits[i] = rastertest::GuardPixel(i);
    }
}

// Bound rectangles hanging off each side of the DIB, wholly off it, huge,
// and back to front: only the part on the DIB is drawn, user (0, 0) stays
// at the rectangle's corner, and nothing else of the DIB changes.
TEST_F(RasterHostile, BindDC_RectangleOffTheDib_DrawsOnlyWhereBothOverlap)
{
    const int w = surface.dibWidth, h = surface.dibHeight;
    const RECT rects[] = {
        {-20, -10, 40, 30}, {w - 30, h - 20, w + 50, h + 40}, {-5, 10, w + 5, 30},
        {w + 10, 0, w + 60, h}, {-1000000, -1000000, 1000000, 1000000}, {50, 40, 10, 5},
    };
    const D2D1_COLOR_F red = {1.0f, 0.0f, 0.0f, 1.0f};
    for (const RECT& r : rects) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
                     std::to_string(r.bottom));
        FillWithGuard(surface);
        ASSERT_TRUE(rastertest::BindTo(surface, r));
        Pass([&] {
            surface.target->Clear(&red);
            Disc(0.0f, 0.0f, 3.0f, surface.brush);
        });
        EXPECT_EQ(ChangedOutside(surface, r), -1);
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, h); ++y) {
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, w); ++x) {
                ASSERT_EQ(surface.bits[static_cast<size_t>(y) * w + x] >> 24, 255u) << "pixel " << x << "," << y;
            }
        }
        if (r.left >= 0 && r.top >= 0 && r.left < w && r.top < h && r.left < r.right && r.top < r.bottom) {
            EXPECT_EQ(surface.bits[static_cast<size_t>(r.top) * w + r.left], 0xFFFFFFFFu);  // the disc at (0, 0)
        }
        Pass([&] {
            surface.target->DrawLine({-1e6f, -1e6f}, {1e6f, 1e6f}, surface.brush, 1e5f, surface.round);
            EveryShape(surface);
        });
        EXPECT_EQ(ChangedOutside(surface, r), -1);
    }
    ASSERT_TRUE(rastertest::BindInside(surface));
    rastertest::ResetPixels(surface);
    ExpectNextFrameDraws();
}

}  // namespace
