// The portable Direct2D renderer: trace lines, real pixels in the DIB,
// reference counts and injected faults.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "port/d2d1.h"
#include "port/desktop.h"
#include "internal.h"
#include "port/raster/surface.h"
#include "support/fixture.h"

namespace {

// At 32 bits a pixel the DIB's rows need no padding, so bits[y * kWidth + x] reaches any pixel.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr D2D1_COLOR_F kOpaqueWhite = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr D2D1_MATRIX_3X2_F kIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// Channels are held as int so that the tolerance checks subtract without wrapping below zero.
struct Bgra {
    int b, g, r, a;
};

// The caller owns the one reference returned. A failed creation leaves the pointer null, which
// SetUp checks for.
ID2D1Factory* NewFactory()
{
    void* factory = nullptr;
    D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory);
    return static_cast<ID2D1Factory*>(factory);
}

D2D1_RENDER_TARGET_PROPERTIES TargetProperties()
{
    D2D1_RENDER_TARGET_PROPERTIES properties = {};
    properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    // At 96 DPI one drawing unit is one pixel, so the tests can work out pixel positions straight
    // from the coordinates they draw at.
    properties.dpiX = 96.0f;
    properties.dpiY = 96.0f;
    return properties;
}

// A factory, a 64x48 top-down DIB in a memory DC, and a DC render target
// bound to all of it with one solid brush; every call is traced.
class D2DTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // Attached before the factory exists. Creating objects writes no line, so a test's trace
        // starts with its own first drawing call.
        port::SetTrace(&trace);
        factory = NewFactory();
        ASSERT_NE(factory, nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        // A negative height makes the DIB top-down: row 0 is the top row, matching the y axis of
        // the drawing calls.
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* dibBits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &dibBits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        bits = static_cast<uint32_t*>(dibBits);
        dc = CreateCompatibleDC(nullptr);
        // The target draws through the DC, so the DIB has to be selected into it before Bind for
        // the pixels to appear in bits.
        SelectObject(dc, bitmap);
        const D2D1_RENDER_TARGET_PROPERTIES properties = TargetProperties();
        ASSERT_EQ(factory->CreateDCRenderTarget(&properties, &target), S_OK);
        Bind({0, 0, kWidth, kHeight});
        target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        const D2D1_COLOR_F colour = {0.1f, 0.2f, 0.3f, 0.4f};
        ASSERT_EQ(target->CreateSolidColorBrush(&colour, nullptr, &brush), S_OK);
    }

    // Runs after tests that have already released some objects or dropped some handles; those set
    // the members to null, and Release skips null pointers.
    void TearDown() override
    {
        Release(brush);
        Release(target);
        Release(factory);
        // The DC goes before the bitmap, because GDI does not delete a bitmap that is still
        // selected into a DC.
        DeleteDC(dc);
        DeleteObject(bitmap);
        // The stream is a member of this fixture and dies with it, so the port must not keep its
        // address.
        port::SetTrace(nullptr);
        DesktopTest::TearDown();
    }

    // Nulls the caller's pointer as well, so a test can release a member early without TearDown
    // releasing it a second time.
    template <typename T>
    static void Release(T*& object)
    {
        if (object) {
            object->Release();
            object = nullptr;
        }
    }

    // A failed ASSERT_EQ returns from Bind alone; the calling test records the failure and carries
    // on.
    void Bind(RECT rect) { ASSERT_EQ(target->BindDC(dc, &rect), S_OK); }

    void SetColour(D2D1_COLOR_F colour) { brush->SetColor(&colour); }

    // A path geometry filled by `fill` through its sink, which is then closed
    // (Close's result in *closed) unless `closed` is null, and released.
    ID2D1PathGeometry* NewGeometry(const std::function<void(ID2D1GeometrySink*)>& fill, HRESULT* closed)
    {
        ID2D1PathGeometry* geometry = nullptr;
        ID2D1GeometrySink* sink = nullptr;
        EXPECT_EQ(factory->CreatePathGeometry(&geometry), S_OK);
        EXPECT_EQ(geometry->Open(&sink), S_OK);
        fill(sink);
        if (closed) {
            *closed = sink->Close();
        }
        // Drops the sink's reference whether or not it was closed. The geometry returned still
        // holds one reference, which the caller must release.
        sink->Release();
        return geometry;
    }

    void Fill(float cx, float cy, float r, ID2D1Brush* with)
    {
        const D2D1_ELLIPSE ellipse = {{cx, cy}, r, r};
        target->FillEllipse(&ellipse, with);
    }

    // Writes to the DIB's memory directly, so the render target has no record of these pixels
    // having changed.
    void ClearTo(uint32_t value)
    {
        for (int i = 0; i < kWidth * kHeight; ++i) {
            bits[i] = value;
        }
    }

    // Splits a 0xAARRGGBB value into its bytes. The colour channels are premultiplied: half-opaque
    // pure red reads as r = 128, a = 128. For example, 0x01020304 gives a = 1, r = 2, g = 3, b =
    // 4.
    Bgra Pixel(int x, int y) const
    {
        const uint32_t p = bits[y * kWidth + x];
        return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF),
                static_cast<int>(p >> 24)};
    }

    // Splits what the trace has gathered since it was last emptied. The line break at the very end
    // adds no empty entry, so the size is the number of lines written.
    std::vector<std::string> TraceLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(trace.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::ostringstream trace;
    ID2D1Factory* factory = nullptr;
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    // Points into the bitmap's own memory, so it is valid only as long as the bitmap exists.
    uint32_t* bits = nullptr;
    ID2D1DCRenderTarget* target = nullptr;
    ID2D1SolidColorBrush* brush = nullptr;
};

// ---- trace ------------------------------------------------------------------

TEST_F(D2DTest, Trace_EachDrawingCall_WritesItsLineBetweenBeginAndEnd)
{
    ID2D1StrokeStyle* round = nullptr;
    const D2D1_STROKE_STYLE_PROPERTIES roundProperties = rastertest::RoundStyle();
    ASSERT_EQ(factory->CreateStrokeStyle(&roundProperties, nullptr, 0, &round), S_OK);
    const D2D1_LAYER_PARAMETERS layer = rastertest::WholeLayer(0.25f);
    // The colour SetUp gave the brush. Floats are written with nine significant digits, enough to
    // tell any two floats apart, so 0.1f shows as 0.100000001.
    const char* const solid = "solid 0.100000001 0.200000003 0.300000012 0.400000006";
    struct Case {
        std::function<void()> call;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[&] {
             // Turns and scales by the same factor along both axes, so it is not a transform under
             // which strokes are refused.
             const D2D1_MATRIX_3X2_F m = {2.0f, 0.5f, -0.5f, 2.0f, 10.5f, -7.0f};
             target->SetTransform(&m);
         },
         "SetTransform 2 0.5 -0.5 2 10.5 -7"},
        {[&] {
             const D2D1_COLOR_F c = {1.0f, 0.0f, 0.5f, 0.0f};
             target->Clear(&c);
         },
         "Clear 1 0 0.5 0"},
        {[&] { target->DrawLine({1.0f, 2.5f}, {-3.0f, 4.0f}, brush, 1.5f, round); },
         std::string("DrawLine 1 2.5 -3 4 1.5 ") + solid},
        {[&] {
             const D2D1_ELLIPSE e = {{5.0f, 6.0f}, 7.0f, 8.25f};
             target->DrawEllipse(&e, brush, 0.75f, nullptr);
         },
         std::string("DrawEllipse 5 6 7 8.25 0.75 ") + solid},
        {[&] {
             const D2D1_ELLIPSE e = {{5.0f, 6.0f}, 0.7f, 0.7f};
             target->FillEllipse(&e, brush);
         },
         std::string("FillEllipse 5 6 0.699999988 0.699999988 ") + solid},
        {[&] { target->DrawGeometry(nullptr, brush, 2.0f, round); }, std::string("DrawGeometry 0 2 ") + solid},
        {[&] { target->PushLayer(&layer, nullptr); }, "PushLayer 0.25"},
        {[&] { target->PopLayer(); }, "PopLayer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Empties the stream so that each case compares just its own three lines.
        trace.str("");
        target->BeginDraw();
        c.call();
        target->EndDraw(nullptr, nullptr);
        // Holds for the two layer cases too: a push without its pop, and a pop without its push,
        // still end the pass with code 0. The geometry case passes null and is traced with zero
        // points.
        EXPECT_EQ(TraceLines(), (std::vector<std::string>{"BeginDraw", c.line, "EndDraw 0x00000000"}));
    }
    round->Release();
}

TEST_F(D2DTest, Trace_SolidBrushRecoloured_ShowsColourAtEachCall)
{
    target->BeginDraw();
    SetColour({1.0f, 0.0f, 0.0f, 1.0f});
    Fill(1.0f, 2.0f, 3.0f, brush);
    SetColour({0.0f, 0.5f, 0.0f, 0.25f});
    Fill(1.0f, 2.0f, 3.0f, brush);
    target->EndDraw(nullptr, nullptr);
    const std::vector<std::string> lines = TraceLines();
    // BeginDraw, two fills and EndDraw: changing the brush's colour writes no line. Each fill
    // shows the colour the brush had at that moment, not the one it had at the end of the pass.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "FillEllipse 1 2 3 3 solid 1 0 0 1");
    EXPECT_EQ(lines[2], "FillEllipse 1 2 3 3 solid 0 0.5 0 0.25");
}

TEST_F(D2DTest, Trace_BeginDrawHook_WritesHeaderBeforeBeginDraw)
{
    // The hook runs before the target writes its own line, which is what lets a frame header stand
    // above the calls of its frame.
    port::SetBeginDrawHook([this] { trace << "frame 1 tick 50 animTime 0.05\n"; });
    target->BeginDraw();
    target->EndDraw(nullptr, nullptr);
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"frame 1 tick 50 animTime 0.05", "BeginDraw", "EndDraw 0x00000000"}));
}

TEST_F(D2DTest, Trace_PixelsOff_RecordsWithoutTouchingTheDib)
{
    port::SetDrawPixels(false);
    // A pattern no call here would produce, so any pixel written by the clear or the fill would
    // stand out.
    ClearTo(0x12345678u);
    target->BeginDraw();
    target->Clear(&kOpaqueWhite);
    SetColour(kOpaqueWhite);
    Fill(32.0f, 24.0f, 20.0f, brush);
    EXPECT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
    // BeginDraw, Clear, FillEllipse and EndDraw are still recorded, so a trace can be taken
    // without the cost of painting.
    EXPECT_EQ(TraceLines().size(), 4u);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        ASSERT_EQ(bits[i], 0x12345678u) << "pixel " << i;
    }
}

// The program makes ten gradients in order and skips one whose stop
// collection fails; the others keep the index of their own call.
TEST_F(D2DTest, Gradient_FailedCollection_LeavesGapInIndices)
{
    std::vector<ID2D1LinearGradientBrush*> gradients;
    for (int i = 0; i < 10; ++i) {
        if (i == 3) {
            // Makes only the next collection call fail, so the round with i = 3 yields no brush
            // and the later rounds succeed.
            port::Fail("CreateGradientStopCollection", 1);
        }
        const D2D1_GRADIENT_STOP stops[2] = {{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 1, 0, 1}}};
        ID2D1GradientStopCollection* collection = nullptr;
        if (FAILED(target->CreateGradientStopCollection(stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP,
                                                        &collection))) {
            EXPECT_EQ(collection, nullptr);
            continue;
        }
        const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES ends = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        ID2D1LinearGradientBrush* gradient = nullptr;
        ASSERT_EQ(target->CreateLinearGradientBrush(&ends, nullptr, collection, &gradient), S_OK);
        // The brush keeps its own reference, so the collection lives on after this release; the
        // count of nine below depends on that.
        collection->Release();
        gradients.push_back(gradient);
    }
    ASSERT_EQ(gradients.size(), 9u);
    EXPECT_EQ(port::Live().gradientCollections, 9);

    target->BeginDraw();
    for (ID2D1LinearGradientBrush* gradient : gradients) {
        // Moves the ends away from those given at creation. The trace must show these new values,
        // and the two setters add no lines of their own.
        gradient->SetStartPoint({1.5f, 2.0f});
        gradient->SetEndPoint({30.0f, -4.25f});
        target->DrawLine({0.0f, 0.0f}, {1.0f, 1.0f}, gradient, 2.0f, nullptr);
    }
    target->EndDraw(nullptr, nullptr);
    const std::vector<std::string> lines = TraceLines();
    // BeginDraw, nine lines and EndDraw.
    ASSERT_EQ(lines.size(), 11u);
    // Index 3 is absent: the failed collection call used up its number, and the gradients after it
    // do not move down.
    const int expected[9] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(lines[k + 1], "DrawLine 0 0 1 1 2 gradient " + std::to_string(expected[k]) + " 1.5 2 30 -4.25");
    }

    // Taken by reference so that the vector's own pointers become null. Each brush gives up the
    // last hold on its collection.
    for (ID2D1LinearGradientBrush*& gradient : gradients) {
        Release(gradient);
    }
    EXPECT_EQ(port::Live().gradientCollections, 0);
}

// ---- pixels -----------------------------------------------------------------

TEST_F(D2DTest, FillEllipse_TranslucentColour_WritesPremultipliedBgraAtCentreOnly)
{
    target->BeginDraw();
    target->Clear(nullptr);
    // Premultiplied by the alpha of 0.5, red becomes 0.5 * 255 = 127.5 and green 0.25 * 255 =
    // 63.75, hence about 128 and 64. The tolerance of 1 allows for either rounding.
    SetColour({1.0f, 0.5f, 0.0f, 0.5f});
    Fill(20.0f, 20.0f, 6.0f, brush);
    target->EndDraw(nullptr, nullptr);
    const Bgra centre = Pixel(20, 20);
    EXPECT_EQ(centre.b, 0);
    EXPECT_NEAR(centre.g, 64, 1);
    EXPECT_NEAR(centre.r, 128, 1);
    EXPECT_NEAR(centre.a, 128, 1);
    // The pixel at (50, 40) is far outside the disc and keeps the transparent value of the clear.
    EXPECT_EQ(bits[40 * kWidth + 50], 0u);
}

TEST_F(D2DTest, FillEllipse_Transformed_LandsOnTransformedCentre)
{
    struct Case {
        const char* name;
        // A point maps to x * m11 + y * m21 + dx and x * m12 + y * m22 + dy. The first case gives
        // 2 * 10 + 8 = 28 and 2 * 20 + 4 = 44; the second gives -20 + 40 = 20 and 10.
        D2D1_MATRIX_3X2_F matrix;
        int x, y;  // where surface point (10, 20) lands
    };
    const Case cases[] = {
        {"scale 2, shift (8, 4)", {2.0f, 0.0f, 0.0f, 2.0f, 8.0f, 4.0f}, 28, 44},
        {"quarter turn, shift (40, 0)", {0.0f, 1.0f, -1.0f, 0.0f, 40.0f, 0.0f}, 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->BeginDraw();
        target->Clear(nullptr);
        target->SetTransform(&c.matrix);
        SetColour(kOpaqueWhite);
        Fill(10.0f, 20.0f, 1.5f, brush);
        target->EndDraw(nullptr, nullptr);
        EXPECT_EQ(Pixel(c.x, c.y).a, 255);
        // The centre falls on a corner shared by four pixels, whose far corners are about 1.41
        // away. A radius of 1.5 therefore covers this pixel and the one above in full.
        EXPECT_EQ(Pixel(c.x - 1, c.y - 1).a, 255);
        EXPECT_EQ(Pixel(c.x + 4, c.y).a, 0);
        // The untransformed position, which would be painted if the matrix were ignored.
        EXPECT_EQ(Pixel(10, 20).a, 0);
    }
}

TEST_F(D2DTest, BindDC_SubRectangle_DrawsRelativeToItsCornerAndClipsToIt)
{
    // Drawing coordinates now start at the DIB's pixel (10, 5), so (20, 10) lands on (30, 15),
    // right on the excluded right edge.
    Bind({10, 5, 30, 25});
    target->BeginDraw();
    SetColour(kOpaqueWhite);
    Fill(0.0f, 0.0f, 3.0f, brush);
    Fill(20.0f, 10.0f, 10.0f, brush);
    target->EndDraw(nullptr, nullptr);
    EXPECT_EQ(Pixel(10, 5).a, 255);
    EXPECT_EQ(Pixel(0, 0).a, 0);
    // The last column inside the rectangle, which must still be fully painted.
    EXPECT_EQ(Pixel(29, 15).a, 255);
    EXPECT_EQ(Pixel(31, 15).a, 0);  // inside the second disc, outside the rectangle
}

TEST_F(D2DTest, Clear_UnderScaleTransform_ReplacesEveryPixel)
{
    // Written behind the target's back, so the clear must reach pixels the target never drew
    // itself.
    ClearTo(0xFFFFFFFFu);
    // If the clear obeyed this transform it would reach just the top left 32x24 pixels.
    const D2D1_MATRIX_3X2_F half = {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f};
    target->BeginDraw();
    target->SetTransform(&half);
    const D2D1_COLOR_F transparent = {0.0f, 0.0f, 0.0f, 0.0f};
    target->Clear(&transparent);
    target->EndDraw(nullptr, nullptr);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        ASSERT_EQ(bits[i], 0u) << "pixel " << i;
    }
}

TEST_F(D2DTest, Clear_TranslucentColour_WritesItPremultiplied)
{
    ClearTo(0xFFFFFFFFu);
    const D2D1_COLOR_F red = {1.0f, 0.0f, 0.0f, 0.5f};
    target->BeginDraw();
    target->Clear(&red);
    target->EndDraw(nullptr, nullptr);
    // Opposite corners, to show that the clear spans the whole target. Red is stored as 0.5 * 255,
    // about 128, the same as alpha.
    for (const Bgra p : {Pixel(0, 0), Pixel(kWidth - 1, kHeight - 1)}) {
        EXPECT_EQ(p.b, 0);
        EXPECT_EQ(p.g, 0);
        EXPECT_NEAR(p.r, 128, 1);
        EXPECT_NEAR(p.a, 128, 1);
    }
}

TEST_F(D2DTest, PopLayer_HalfOpacity_HalvesAlphaOfItsContent)
{
    const D2D1_LAYER_PARAMETERS half = rastertest::WholeLayer(0.5f);
    ID2D1Layer* layer = nullptr;
    ASSERT_EQ(target->CreateLayer(nullptr, &layer), S_OK);
    target->BeginDraw();
    target->Clear(nullptr);
    // What follows is collected at full strength and faded only as the layer is popped: white at
    // 255 becomes about 128 in alpha and colour alike.
    target->PushLayer(&half, layer);
    SetColour(kOpaqueWhite);
    Fill(20.0f, 20.0f, 6.0f, brush);
    target->PopLayer();
    Fill(45.0f, 20.0f, 6.0f, brush);  // after the layer: full opacity again
    target->EndDraw(nullptr, nullptr);
    const Bgra inside = Pixel(20, 20);
    EXPECT_NEAR(inside.a, 128, 1);
    EXPECT_NEAR(inside.r, 128, 1);
    EXPECT_EQ(Pixel(45, 20).a, 255);
    layer->Release();
}

TEST_F(D2DTest, PopLayer_TransformSetInsideLayer_StaysInForce)
{
    const D2D1_LAYER_PARAMETERS half = rastertest::WholeLayer(0.5f);
    const D2D1_MATRIX_3X2_F shift = {1.0f, 0.0f, 0.0f, 1.0f, 30.0f, 0.0f};
    target->BeginDraw();
    target->Clear(nullptr);
    // A null layer object is accepted; the opacity comes from the parameters.
    target->PushLayer(&half, nullptr);
    target->SetTransform(&shift);
    // Popping does not bring back the transform from before the push, so the fill at x = 10 lands
    // at 10 + 30 = 40.
    target->PopLayer();
    SetColour(kOpaqueWhite);
    Fill(10.0f, 20.0f, 4.0f, brush);
    target->EndDraw(nullptr, nullptr);
    EXPECT_EQ(Pixel(40, 20).a, 255);
    EXPECT_EQ(Pixel(10, 20).a, 0);
}

TEST_F(D2DTest, DrawLine_StrokeStyle_DecidesWhetherCapsReachPastTheEnds)
{
    ID2D1StrokeStyle* round = nullptr;
    const D2D1_STROKE_STYLE_PROPERTIES properties = rastertest::RoundStyle();
    ASSERT_EQ(factory->CreateStrokeStyle(&properties, nullptr, 0, &round), S_OK);
    struct Case {
        ID2D1StrokeStyle* style;
        int alphaPastEnd;
    };
    // A null style gives flat caps, which stop at x = 20 and x = 40. Round caps reach half the
    // width of 8 further, to 16 and 44, so the pixels at 17 and 42 are fully covered.
    for (const Case& c : {Case{nullptr, 0}, Case{round, 255}}) {
        SCOPED_TRACE(c.style ? "round" : "flat");
        target->BeginDraw();
        target->Clear(nullptr);
        SetColour(kOpaqueWhite);
        target->DrawLine({20.0f, 20.5f}, {40.0f, 20.5f}, brush, 8.0f, c.style);
        target->EndDraw(nullptr, nullptr);
        // The stroke runs from y = 16.5 to 24.5, so row 17 is the first one it covers completely.
        EXPECT_EQ(Pixel(30, 17).a, 255);  // within the stroke's half width
        EXPECT_EQ(Pixel(17, 20).a, c.alphaPastEnd);
        EXPECT_EQ(Pixel(42, 20).a, c.alphaPastEnd);
    }
    round->Release();
}

TEST_F(D2DTest, DrawEllipse_ScaledTarget_StrokesRingOfScaledWidth)
{
    const D2D1_MATRIX_3X2_F twice = {2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f};
    target->BeginDraw();
    target->Clear(nullptr);
    // Scales the stroke along with the shape: radii 8 and 5 become 16 and 10, and the width of 2
    // becomes 4.
    target->SetTransform(&twice);
    SetColour(kOpaqueWhite);
    const D2D1_ELLIPSE ring = {{12.0f, 12.0f}, 8.0f, 5.0f};
    target->DrawEllipse(&ring, brush, 2.0f, nullptr);
    target->EndDraw(nullptr, nullptr);
    EXPECT_EQ(Pixel(24, 24).a, 0);  // centre
    // Rim at x = 2 * (12 + 8) = 40 and at y = 2 * (12 - 5) = 14, each 4 pixels wide.
    EXPECT_EQ(Pixel(38, 24).a, 255);
    EXPECT_EQ(Pixel(40, 24).a, 255);
    EXPECT_EQ(Pixel(24, 13).a, 255);
    EXPECT_EQ(Pixel(24, 15).a, 255);
    // The ring's inner edge is at x = 38 to the right and at y = 16 above, so this probe and the
    // next lie in its hollow.
    EXPECT_EQ(Pixel(35, 24).a, 0);
    EXPECT_EQ(Pixel(24, 18).a, 0);
}

TEST_F(D2DTest, SetAntialiasMode_Aliased_LeavesNoPartialCoverage)
{
    struct Case {
        D2D1_ANTIALIAS_MODE mode;
        bool partial;
    };
    for (const Case& c : {Case{D2D1_ANTIALIAS_MODE_ALIASED, false}, Case{D2D1_ANTIALIAS_MODE_PER_PRIMITIVE, true}}) {
        SCOPED_TRACE(c.mode);
        target->SetAntialiasMode(c.mode);
        target->BeginDraw();
        target->Clear(nullptr);
        SetColour(kOpaqueWhite);
        // The fractional centre and radius make the edge cut through pixels, so smoothing has
        // something to show.
        Fill(30.3f, 20.7f, 9.6f, brush);
        target->EndDraw(nullptr, nullptr);
        bool partial = false;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const uint32_t alpha = bits[i] >> 24;
            // Alpha strictly between 0 and 255 can only come from an edge pixel covered in part,
            // since the brush is opaque.
            partial = partial || (alpha != 0 && alpha != 255);
        }
        EXPECT_EQ(partial, c.partial);
    }
}

TEST_F(D2DTest, LinearGradient_MovedEnds_RunsFromFirstToLastStop)
{
    const D2D1_GRADIENT_STOP stops[2] = {{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}};
    ID2D1GradientStopCollection* collection = nullptr;
    ASSERT_EQ(target->CreateGradientStopCollection(stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &collection),
              S_OK);
    const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES ends = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    ID2D1LinearGradientBrush* gradient = nullptr;
    ASSERT_EQ(target->CreateLinearGradientBrush(&ends, nullptr, collection, &gradient), S_OK);
    // The brush holds the collection from here on, so the test need not keep it.
    collection->Release();
    // Probes just before the start and just past the end, where the clamped
    // gradient shows its first (red) and last (blue) stop, and half way.
    struct Case {
        const char* name;
        D2D1_POINT_2F start, end;
        // The probes sit at different distances to the side of the gradient's line, since only the
        // position along the line may change the colour.
        int beforeX, beforeY, pastX, pastY, middleX, middleY;
    };
    const Case cases[] = {
        {"rightward", {10.0f, 20.0f}, {50.0f, 20.0f}, 5, 30, 58, 10, 30, 40},
        {"upward", {30.0f, 40.0f}, {30.0f, 5.0f}, 50, 45, 10, 2, 5, 22},
    };
    // One brush serves both cases, so the second also shows that moving the ends replaces the
    // earlier ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gradient->SetStartPoint(c.start);
        gradient->SetEndPoint(c.end);
        target->BeginDraw();
        target->Clear(nullptr);
        // The farthest corner is 40 from the centre, so this disc paints the whole target.
        Fill(32.0f, 24.0f, 100.0f, gradient);
        target->EndDraw(nullptr, nullptr);
        const Bgra before = Pixel(c.beforeX, c.beforeY);
        const Bgra past = Pixel(c.pastX, c.pastY);
        const Bgra middle = Pixel(c.middleX, c.middleY);
        EXPECT_EQ(before.a, 255);
        EXPECT_EQ(before.r, 255);
        EXPECT_EQ(past.b, 255);
        // Half way (20 of 40 to the right, 18 of 35 upward) both stops must contribute. The bound
        // is loose, so the exact blend is not tested.
        EXPECT_GT(middle.r, 60);
        EXPECT_GT(middle.b, 60);
    }
    gradient->Release();
}

TEST_F(D2DTest, DrawingCalls_OutsideBeginDraw_TraceButLeaveDibAlone)
{
    ClearTo(0x01020304u);
    SetColour(kOpaqueWhite);
    // No pass is open, so this fill and the two calls after it are recorded but paint nothing.
    Fill(20.0f, 20.0f, 10.0f, brush);
    target->Clear(&kOpaqueWhite);
    target->PopLayer();
    EXPECT_TRUE(FAILED(target->EndDraw(nullptr, nullptr)));
    // One line each for the fill, the clear, the pop and the failing EndDraw.
    EXPECT_EQ(TraceLines().size(), 4u);
    // The top byte of 0x01020304, as written before the calls.
    EXPECT_EQ(Pixel(20, 20).a, 1);
}

// ---- what a pass changes ----------------------------------------------------

// A pixel the target never drew (written straight into the DIB, outside any
// pass) shows whether a clear reached it.
constexpr int kStrayX = 60;
// Row 44 stays inside the shorter rectangle of 47 rows that one case binds, so a clear of that
// rectangle can still reach the pixel.
constexpr int kStrayY = 44;

TEST_F(D2DTest, Clear_AfterEarlierPasses_ReachesWhatTheyDrewOrAllWhenItCannotTell)
{
    const D2D1_COLOR_F transparent = {0.0f, 0.0f, 0.0f, 0.0f};
    struct Case {
        const char* name;
        std::function<void()> between;  // after the drawing pass, before the clearing one
        D2D1_COLOR_F clear;
        bool strayCleared;
    };
    const Case cases[] = {
        {"same DIB and rectangle: only the drawn pixels", [] {}, transparent, false},
        {"bound again to another rectangle: everything", [&] { Bind({0, 0, kWidth, kHeight - 1}); }, transparent,
         true},
        {"an opaque colour: everything", [] {}, kOpaqueWhite, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the full rectangle, since the second one leaves a shorter one
        // bound.
        Bind({0, 0, kWidth, kHeight});
        target->BeginDraw();
        target->Clear(&kOpaqueWhite);  // a known start: everything drawn
        // Wipes the whole target, which leaves the disc drawn next as the pixels a later
        // transparent clear has to undo.
        target->Clear(&transparent);
        SetColour(kOpaqueWhite);
        Fill(20.0f, 20.0f, 6.0f, brush);
        target->EndDraw(nullptr, nullptr);
        // Planted after EndDraw, so the target's record of drawn pixels does not include it.
        bits[kStrayY * kWidth + kStrayX] = 0x01020304u;
        c.between();
        target->BeginDraw();
        target->Clear(&c.clear);
        target->EndDraw(nullptr, nullptr);
        // The disc must change in each case: to transparent, or to opaque white when that is the
        // clear colour.
        EXPECT_EQ(Pixel(20, 20).a, c.clear.a > 0.0f ? 255 : 0);
        // Survives just when the clear limited itself to the recorded pixels. Code that writes to
        // the DIB outside a pass cannot count on a transparent clear to remove it.
        EXPECT_EQ(bits[kStrayY * kWidth + kStrayX] == 0x01020304u, !c.strayCleared);
    }
}

// The render target reports each pass's changed pixels to the DIB, so a
// present copies only those: what it cleared and what it drew.
TEST_F(D2DTest, EndDraw_Pass_ReportsWhatItClearedAndDrewToTheDib)
{
    const D2D1_COLOR_F transparent = {0.0f, 0.0f, 0.0f, 0.0f};
    SetColour(kOpaqueWhite);
    target->BeginDraw();
    target->Clear(&kOpaqueWhite);
    target->EndDraw(nullptr, nullptr);
    // Taking the changes also empties them, so the next reading covers only the pass that follows.
    port::detail::TakeDibChanges(dc);

    target->BeginDraw();
    target->Clear(&transparent);  // everything was drawn: all of it
    Fill(10.0f, 10.0f, 3.0f, brush);
    target->EndDraw(nullptr, nullptr);
    const port::detail::DibChanges first = port::detail::TakeDibChanges(dc);
    // The full width is reported although only a small disc was drawn: the clear had the earlier
    // opaque pixels to wipe.
    EXPECT_EQ(first.rect.left, 0);
    EXPECT_EQ(first.rect.right, kWidth);

    target->BeginDraw();
    target->Clear(&transparent);  // only the disc at (10, 10)
    // The clear wipes the old disc and this draws a new one elsewhere, so the pass changes two
    // separate places.
    Fill(40.0f, 30.0f, 3.0f, brush);
    target->EndDraw(nullptr, nullptr);
    const port::detail::DibChanges second = port::detail::TakeDibChanges(dc);
    EXPECT_TRUE(second.known);
    // Both discs, each reaching about 3 pixels from its centre, within the
    // parts; the squares between and beside them, not.
    const auto reported = [&](int x, int y) {
        // The parts are half-open: left and top belong to a part, right and bottom do not.
        return std::any_of(second.parts.begin(), second.parts.end(), [&](const RECT& part) {
            return x >= part.left && x < part.right && y >= part.top && y < part.bottom;
        });
    };
    for (const POINT centre : {POINT{10, 10}, POINT{40, 30}}) {
        // The disc at 10 fills pixels 7 to 12, while 6 to 14 are asked for, so a part must be
        // somewhat larger than what was drawn.
        for (int y = centre.y - 4; y <= centre.y + 4; ++y) {
            for (int x = centre.x - 4; x <= centre.x + 4; ++x) {
                EXPECT_TRUE(reported(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_FALSE(reported(60, 5));
    EXPECT_FALSE(reported(20, 40));
    // Midway between the discs and inside the rectangle around both, so the parts must be finer
    // than that one rectangle.
    EXPECT_FALSE(reported(25, 20));
    for (const RECT& part : second.parts) {
        EXPECT_GE(part.left, second.rect.left);
        EXPECT_GE(part.top, second.rect.top);
        EXPECT_LE(part.right, second.rect.right);
        EXPECT_LE(part.bottom, second.rect.bottom);
    }
}

TEST_F(D2DTest, Strokes_TransformWidensUnevenly_RefusedInTheTraceWhileFillsDraw)
{
    // Doubles x but not y. A stroke would need a different width in each direction, while a fill
    // merely changes shape.
    const D2D1_MATRIX_3X2_F stretch = {2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->BeginDraw();
    target->Clear(nullptr);
    target->SetTransform(&stretch);
    SetColour(kOpaqueWhite);
    target->DrawLine({5.0f, 10.0f}, {25.0f, 10.0f}, brush, 4.0f, nullptr);
    const D2D1_ELLIPSE ring = {{10.0f, 30.0f}, 5.0f, 5.0f};
    target->DrawEllipse(&ring, brush, 2.0f, nullptr);
    Fill(20.0f, 30.0f, 3.0f, brush);
    target->EndDraw(nullptr, nullptr);
    const std::vector<std::string> lines = TraceLines();
    // BeginDraw, Clear, SetTransform, the line, its refusal, the ellipse, its refusal, the fill
    // and EndDraw. A refusal follows the call it belongs to, which is still traced.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4], "Refused uneven-transform");
    EXPECT_EQ(lines[6], "Refused uneven-transform");
    EXPECT_EQ(Pixel(30, 10).a, 0);  // where the line would be
    EXPECT_EQ(Pixel(40, 30).a, 255);  // the disc, stretched to (40, 30)
}

TEST_F(D2DTest, SetPainter_EitherPainter_DrawsTheSameDisc)
{
    std::vector<uint32_t> drawn[2];
    const port::PainterKind painters[2] = {port::PainterKind::Own, port::PainterKind::Cairo};
    for (int k = 0; k < 2; ++k) {
        port::SetPainter(painters[k]);
        target->BeginDraw();
        target->Clear(nullptr);
        SetColour({0.2f, 0.6f, 1.0f, 0.8f});
        // An off-grid centre and radius give many partly covered edge pixels, where two ways of
        // painting can differ.
        Fill(30.3f, 20.6f, 9.2f, brush);
        target->EndDraw(nullptr, nullptr);
        // Copied out, because the next round paints into the same DIB.
        drawn[k].assign(bits, bits + kWidth * kHeight);
    }
    int differing = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const int own = static_cast<int>(drawn[0][i] >> 24), cairo = static_cast<int>(drawn[1][i] >> 24);
        // Up to 24 of 255 steps of alpha may separate the painters at any one pixel.
        EXPECT_LE(std::abs(own - cairo), 24) << "pixel " << i;
        differing += own != cairo;
    }
    // Two painters, not one painting twice: edge pixels differ a little.
    EXPECT_GT(differing, 0);
}

// ---- path geometries --------------------------------------------------------

constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);

// A right angle: 40 to the right, then 30 down, left open. Tests use it as a valid figure and as a
// building block for misuse.
void OpenLine(ID2D1GeometrySink* sink)
{
    sink->BeginFigure({10.0f, 10.0f}, D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine({50.0f, 10.0f});
    sink->AddLine({50.0f, 40.0f});
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
}

TEST_F(D2DTest, DrawGeometry_OpenFigure_TracedPointByPointAndStrokedWithTheStylesCapsAndJoins)
{
    ID2D1StrokeStyle* round = nullptr;
    const D2D1_STROKE_STYLE_PROPERTIES properties = rastertest::RoundStyle();
    ASSERT_EQ(factory->CreateStrokeStyle(&properties, nullptr, 0, &round), S_OK);
    HRESULT closed = E_FAIL;
    ID2D1PathGeometry* geometry = NewGeometry(OpenLine, &closed);
    ASSERT_EQ(closed, S_OK);
    struct Case {
        ID2D1StrokeStyle* style;
        int alphaBehindStart;
        bool roundCorner;
    };
    for (const Case& c : {Case{nullptr, 0, false}, Case{round, 255, true}}) {
        SCOPED_TRACE(c.style ? "round" : "flat, miter");
        trace.str("");
        target->BeginDraw();
        target->Clear(nullptr);
        SetColour(kOpaqueWhite);
        target->DrawGeometry(geometry, brush, 4.0f, c.style);
        target->EndDraw(nullptr, nullptr);
        ASSERT_EQ(TraceLines().size(), 4u);
        // The number of points comes first, then each point, the stroke width and the brush.
        EXPECT_EQ(TraceLines()[2], "DrawGeometry 3 10 10 50 10 50 40 4 solid 1 1 1 1");
        EXPECT_EQ(Pixel(30, 9).a, 255);   // along the first line
        EXPECT_EQ(Pixel(49, 25).a, 255);  // along the second
        EXPECT_EQ(Pixel(30, 24).a, 0);    // the figure is not closed back to its start
        // The figure starts at x = 10. A flat cap stops there, while a round one reaches 2 further
        // back and covers this pixel whole.
        EXPECT_EQ(Pixel(9, 10).a, c.alphaBehindStart);
        // The outer corner near (52, 8): a miter join fills it, a round join does not.
        if (c.roundCorner) {
            // The round join has radius 2 about (50, 10). This pixel's nearest corner is about
            // 1.41 away and its farthest about 2.83, so it is covered in part, not empty.
            EXPECT_LT(Pixel(51, 8).a, 255);
        } else {
            EXPECT_EQ(Pixel(51, 8).a, 255);
        }
    }
    geometry->Release();
    round->Release();
}

TEST_F(D2DTest, DrawGeometry_SinkNotClosedOrMisused_TracesNoPointsAndDrawsNothing)
{
    struct Case {
        const char* name;
        std::function<void(ID2D1GeometrySink*)> fill;
        bool close;
        HRESULT closeResult;
    };
    const Case cases[] = {
        {"never closed", OpenLine, false, S_OK},
        {"figure not ended",
         [](ID2D1GeometrySink* sink) {
             sink->BeginFigure({10.0f, 10.0f}, D2D1_FIGURE_BEGIN_HOLLOW);
             sink->AddLine({50.0f, 10.0f});
         },
         true, D2DERR_WRONG_STATE},
        {"line before the figure",
         [](ID2D1GeometrySink* sink) {
             // A line outside a figure spoils the sink for good: Close fails although a complete
             // figure follows.
             sink->AddLine({5.0f, 5.0f});
             OpenLine(sink);
         },
         true, D2DERR_WRONG_STATE},
        {"closed figure",
         [](ID2D1GeometrySink* sink) {
             sink->BeginFigure({10.0f, 10.0f}, D2D1_FIGURE_BEGIN_HOLLOW);
             sink->AddLine({50.0f, 10.0f});
             // Closed figures and more than one figure get the not-implemented code instead, as
             // they are well-formed but not supported here.
             sink->EndFigure(D2D1_FIGURE_END_CLOSED);
         },
         true, kNotImplemented},
        {"two figures",
         [](ID2D1GeometrySink* sink) {
             OpenLine(sink);
             OpenLine(sink);
         },
         true, kNotImplemented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps this value in the case that never closes, because NewGeometry is then given no
        // place to store a result.
        HRESULT closed = S_OK;
        ID2D1PathGeometry* geometry = NewGeometry(c.fill, c.close ? &closed : nullptr);
        EXPECT_EQ(closed, c.closeResult);
        trace.str("");
        target->BeginDraw();
        target->Clear(nullptr);
        SetColour(kOpaqueWhite);
        target->DrawGeometry(geometry, brush, 4.0f, nullptr);
        target->EndDraw(nullptr, nullptr);
        ASSERT_EQ(TraceLines().size(), 4u);
        // An unusable geometry is traced with a count of 0 and no coordinates, whatever its sink
        // was given.
        EXPECT_EQ(TraceLines()[2], "DrawGeometry 0 4 solid 1 1 1 1");
        int drawn = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            drawn += (bits[i] >> 24) != 0 ? 1 : 0;
        }
        EXPECT_EQ(drawn, 0);
        geometry->Release();
    }
}

// An interface implemented elsewhere than by the factory.
template <class Interface>
struct Elsewhere final : Interface {
    // The objects live on a test's stack, so the counts are constant and Release never deletes
    // anything.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

TEST_F(D2DTest, DrawCalls_BrushOrGeometryNotOurs_DrawNothing)
{
    // Derives from the public interface but not from the renderer's own class, so the target can't
    // get a colour from it.
    Elsewhere<ID2D1Brush> foreignBrush;
    Elsewhere<ID2D1Geometry> foreignGeometry;
    HRESULT closed = S_OK;
    ID2D1PathGeometry* geometry = NewGeometry(OpenLine, &closed);
    ASSERT_EQ(closed, S_OK);
    const D2D1_ELLIPSE disc = {{32.0f, 24.0f}, 10.0f, 10.0f};
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"line, brush not ours", [&] { target->DrawLine({5.0f, 5.0f}, {50.0f, 30.0f}, &foreignBrush, 4.0f, nullptr); }},
        {"disc, brush not ours", [&] { target->FillEllipse(&disc, &foreignBrush); }},
        {"ring, brush not ours", [&] { target->DrawEllipse(&disc, &foreignBrush, 3.0f, nullptr); }},
        {"figure, brush not ours", [&] { target->DrawGeometry(geometry, &foreignBrush, 4.0f, nullptr); }},
        {"geometry not ours", [&] { target->DrawGeometry(&foreignGeometry, brush, 4.0f, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->BeginDraw();
        target->Clear(nullptr);
        SetColour(kOpaqueWhite);
        c.draw();
        // The call is dropped without an error: the pass still ends with S_OK.
        EXPECT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
        int drawn = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            drawn += (bits[i] >> 24) != 0 ? 1 : 0;
        }
        EXPECT_EQ(drawn, 0);
    }
    geometry->Release();
}

TEST_F(D2DTest, DrawLine_StrokeStyleNotOurs_DrawnWithTheDefaultStyle)
{
    Elsewhere<ID2D1StrokeStyle> foreignStyle;
    target->BeginDraw();
    target->Clear(nullptr);
    SetColour(kOpaqueWhite);
    // Unlike a brush or geometry from elsewhere, an unknown style does not stop the drawing; the
    // line is drawn as if no style had been given.
    target->DrawLine({20.0f, 20.5f}, {40.0f, 20.5f}, brush, 8.0f, &foreignStyle);
    target->EndDraw(nullptr, nullptr);
    EXPECT_EQ(Pixel(30, 17).a, 255);  // within the stroke's half width
    EXPECT_EQ(Pixel(17, 20).a, 0);    // flat caps end at the ends
    EXPECT_EQ(Pixel(42, 20).a, 0);
}

TEST_F(D2DTest, Open_SecondTimeOpenOrClosed_RefusedWithWrongState)
{
    ID2D1PathGeometry* geometry = nullptr;
    ASSERT_EQ(factory->CreatePathGeometry(&geometry), S_OK);
    ID2D1GeometrySink* sink = nullptr;
    ASSERT_EQ(geometry->Open(&sink), S_OK);
    // Starts as a valid pointer, so the null check below proves that the refused call overwrote
    // it.
    ID2D1GeometrySink* second = sink;
    EXPECT_EQ(geometry->Open(&second), D2DERR_WRONG_STATE);
    EXPECT_EQ(second, nullptr);
    OpenLine(sink);
    EXPECT_EQ(sink->Close(), S_OK);
    EXPECT_EQ(sink->Close(), D2DERR_WRONG_STATE);
    // A geometry can be opened once in its life; closing the sink does not make it available
    // again.
    EXPECT_EQ(geometry->Open(&second), D2DERR_WRONG_STATE);
    sink->Release();
    geometry->Release();
}

TEST_F(D2DTest, PathGeometry_ReleasedBeforeItsSink_CountedUntilTheSinkGoesToo)
{
    const port::Counters& live = port::Live();
    ID2D1PathGeometry* geometry = nullptr;
    ASSERT_EQ(factory->CreatePathGeometry(&geometry), S_OK);
    EXPECT_EQ(live.geometries, 1);
    ID2D1GeometrySink* sink = nullptr;
    ASSERT_EQ(geometry->Open(&sink), S_OK);
    EXPECT_EQ(live.geometries, 2);  // the sink counts too
    // One reference remains and it belongs to the sink, so the pointer held here must not be used
    // again.
    EXPECT_EQ(geometry->Release(), 1u);  // the sink holds the geometry
    EXPECT_EQ(live.geometries, 2);
    OpenLine(sink);
    EXPECT_EQ(sink->Close(), S_OK);
    // The sink's last release lets go of the geometry as well, which takes the count from 2
    // straight to 0.
    EXPECT_EQ(sink->Release(), 0u);
    EXPECT_EQ(live.geometries, 0);
    EXPECT_EQ(factory->Release(), 1u);  // only the render target holds the factory now
    // The fixture's reference is spent, so TearDown must not release it again.
    factory = nullptr;
}

// ---- device loss, lifetimes and faults --------------------------------------

TEST_F(D2DTest, EndDraw_DeviceLost_ReportsRecreateTargetOnce)
{
    // Applies to the next EndDraw only. The pass after it succeeds on the same target, without a
    // new one being made.
    port::LoseDevice();
    target->BeginDraw();
    EXPECT_EQ(target->EndDraw(nullptr, nullptr), D2DERR_RECREATE_TARGET);
    target->BeginDraw();
    EXPECT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{"BeginDraw", "EndDraw 0x8899000C", "BeginDraw", "EndDraw 0x00000000"}));
}

TEST_F(D2DTest, Release_EveryObjectDropped_CountersReturnToZero)
{
    ID2D1StrokeStyle* round = nullptr;
    const D2D1_STROKE_STYLE_PROPERTIES properties = rastertest::RoundStyle();
    ASSERT_EQ(factory->CreateStrokeStyle(&properties, nullptr, 0, &round), S_OK);
    ID2D1Layer* layer = nullptr;
    ASSERT_EQ(target->CreateLayer(nullptr, &layer), S_OK);
    const D2D1_GRADIENT_STOP stop = {0.0f, {1, 1, 1, 1}};
    ID2D1GradientStopCollection* collection = nullptr;
    ASSERT_EQ(target->CreateGradientStopCollection(&stop, 1, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &collection),
              S_OK);
    const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES ends = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    ID2D1LinearGradientBrush* gradient = nullptr;
    ASSERT_EQ(target->CreateLinearGradientBrush(&ends, nullptr, collection, &gradient), S_OK);

    // A reference to the running counters, so each check below sees the values of that moment.
    const port::Counters& live = port::Live();
    EXPECT_EQ(live.factories, 1);
    EXPECT_EQ(live.renderTargets, 1);
    // The solid brush from SetUp and the gradient just made.
    EXPECT_EQ(live.brushes, 2);
    EXPECT_EQ(live.gradientCollections, 1);
    EXPECT_EQ(live.strokeStyles, 1);
    EXPECT_EQ(live.layers, 1);

    EXPECT_EQ(collection->Release(), 1u);  // the gradient brush keeps it
    EXPECT_EQ(live.gradientCollections, 1);
    EXPECT_EQ(gradient->AddRef(), 2u);
    EXPECT_EQ(gradient->Release(), 1u);
    // The last release of the gradient also frees the collection it was holding.
    EXPECT_EQ(gradient->Release(), 0u);
    EXPECT_EQ(live.gradientCollections, 0);
    EXPECT_EQ(live.brushes, 1);
    EXPECT_EQ(factory->Release(), 2u);  // the render target and the stroke style hold the factory
    factory = nullptr;
    layer->Release();
    round->Release();
    Release(brush);
    // The stroke style is already gone, so the target was the factory's last holder and the
    // factory count falls to 0 here.
    Release(target);
    EXPECT_EQ(live.factories, 0);
    EXPECT_EQ(live.renderTargets, 0);
    EXPECT_EQ(live.brushes, 0);
    EXPECT_EQ(live.strokeStyles, 0);
    EXPECT_EQ(live.layers, 0);
}

TEST_F(D2DTest, Create_InjectedFault_FailsWithNullResult)
{
    const D2D1_RENDER_TARGET_PROPERTIES properties = TargetProperties();
    const D2D1_GRADIENT_STOP stop = {0.0f, {1, 1, 1, 1}};
    // Left unopened, so that the last case can open it. That works once only, after the injected
    // failure.
    ID2D1PathGeometry* geometry = nullptr;
    ASSERT_EQ(factory->CreatePathGeometry(&geometry), S_OK);
    struct Case {
        const char* call;
        std::function<HRESULT(void**)> create;
    };
    const std::vector<Case> cases = {
        {"D2D1CreateFactory",
         [](void** out) {
             return D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, out);
         }},
        {"CreateDCRenderTarget",
         [&](void** out) {
             return factory->CreateDCRenderTarget(&properties, reinterpret_cast<ID2D1DCRenderTarget**>(out));
         }},
        {"CreateGradientStopCollection",
         [&](void** out) {
             return target->CreateGradientStopCollection(&stop, 1, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP,
                                                         reinterpret_cast<ID2D1GradientStopCollection**>(out));
         }},
        {"CreatePathGeometry",
         [&](void** out) { return factory->CreatePathGeometry(reinterpret_cast<ID2D1PathGeometry**>(out)); }},
        {"Open", [&](void** out) { return geometry->Open(reinterpret_cast<ID2D1GeometrySink**>(out)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Taken per case, since the fixture's objects and the geometry are alive throughout.
        const int before = port::Live().Total();
        port::Fail(c.call, 1);
        // Any non-null value would do: the check for null then shows that the failing call cleared
        // its result.
        void* out = &out;
        EXPECT_EQ(c.create(&out), E_FAIL);
        EXPECT_EQ(out, nullptr);
        // A failed creation must leave nothing behind, not even an object that was made half way.
        EXPECT_EQ(port::Live().Total(), before);
        // The fault was for one call only.
        ASSERT_EQ(c.create(&out), S_OK);
        ASSERT_NE(out, nullptr);
        // The pointer comes back as void*, so this relies on the interface's IUnknown part lying
        // at the same address.
        static_cast<IUnknown*>(out)->Release();
        // One release must be enough to undo a successful creation, so the caller was handed
        // exactly one reference.
        EXPECT_EQ(port::Live().Total(), before);
    }
    geometry->Release();
}

TEST_F(D2DTest, D2D1CreateFactory_OtherInterfaceId_IsRefused)
{
    IID other = __uuidof(ID2D1Factory);
    // Flips one bit of the last byte, so the comparison has to cover the whole identifier.
    other.Data4[7] ^= 1;
    void* out = &out;
    EXPECT_TRUE(FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, other, nullptr, &out)));
    EXPECT_EQ(out, nullptr);
    // Just the fixture's own factory: the refused call created none.
    EXPECT_EQ(port::Live().factories, 1);
}

// A reset tears down the DIB under a running pass; the pass must let go of
// its memory rather than draw into it.
TEST_F(D2DTest, Reset_DuringPass_StopsDrawingIntoTheOldDib)
{
    target->BeginDraw();
    // Comes after BeginDraw on purpose, so the target is in the middle of a pass when its DIB
    // disappears.
    port::Reset();
    SetColour(kOpaqueWhite);
    Fill(20.0f, 20.0f, 10.0f, brush);
    // The pass can't finish normally once its DIB is gone, and the caller learns of it here.
    EXPECT_TRUE(FAILED(target->EndDraw(nullptr, nullptr)));
    // Everything below was created before the reset; nothing of it counts now.
    bitmap = nullptr;
    // With both handles null, TearDown does not pass on handles that belonged to the desktop
    // before the reset.
    dc = nullptr;
}

}  // namespace
