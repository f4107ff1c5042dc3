// libFuzzer target for our rasteriser: the input bytes are a short list of
// drawing calls made through the render target onto a DIB with a band of
// guard pixels around the bound rectangle. A guard pixel changed, a pixel
// left not validly premultiplied or a sanitizer report aborts, and libFuzzer
// keeps the input.
//
// Layout: two bytes for the canvas size, then calls, each an op byte and its
// arguments. A number is a mode byte and then either four bytes of raw float
// bits (mode % 4 == 0: NaN, infinities, huge and tiny values) or two bytes of
// a coordinate of modest size. Missing bytes read as zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "port/raster/surface.h"

namespace {

constexpr int kGuard = 8;
constexpr int kMaxSide = 96;
constexpr int kMaxCalls = 64;
constexpr size_t kMaxFigurePoints = 4096;

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
};

uint8_t Byte(Input& in)
{
    return in.at < in.size ? in.data[in.at++] : 0;
}

float Number(Input& in)
{
    const uint8_t mode = Byte(in);
    if (mode % 4 == 0) {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) {
            bits |= static_cast<uint32_t>(Byte(in)) << (8 * k);
        }
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // -128..128 in steps of 1/256, times 1/4, 1 or 16.
    const float scales[4] = {1.0f, 0.25f, 1.0f, 16.0f};
    const int whole = static_cast<int8_t>(Byte(in));
    return (static_cast<float>(whole) + static_cast<float>(Byte(in)) / 256.0f) * scales[mode % 4];
}

D2D1_POINT_2F Point(Input& in)
{
    const float x = Number(in);
    return {x, Number(in)};
}

// What the calls draw with and how, kept between calls.
struct Pen {
    ID2D1Brush* brush;
    ID2D1LinearGradientBrush* gradient;
    D2D1_COLOR_F colour;  // the solid brush's
};

ID2D1StrokeStyle* Style(rastertest::Surface& s, Input& in)
{
    return Byte(in) % 2 ? s.round : nullptr;
}

// A figure's number of points, up to kMaxFigurePoints.
size_t FigureCount(Input& in)
{
    const size_t high = Byte(in);
    return (high << 8 | Byte(in)) % (kMaxFigurePoints + 1);
}

// A figure's points from a start, a step and the bytes that follow as
// jitter (read, not taken), so a short input makes a long figure.
std::vector<D2D1_POINT_2F> FigurePoints(const Input& in, size_t count, D2D1_POINT_2F start, D2D1_POINT_2F step)
{
    const size_t jitterAt = in.at;
    const size_t jitterSize = in.size - in.at;
    std::vector<D2D1_POINT_2F> points(count);
    for (size_t k = 0; k < count; ++k) {
        const float jitter = jitterSize > 0 ? static_cast<float>(in.data[jitterAt + k % jitterSize]) - 128.0f : 0.0f;
        points[k] = {start.x + step.x * static_cast<float>(k) + jitter / 16.0f,
                     start.y + step.y * static_cast<float>(k) - jitter / 32.0f};
    }
    return points;
}

void DrawFigure(rastertest::Surface& s, Input& in, const Pen& pen)
{
    const size_t count = FigureCount(in);
    const D2D1_POINT_2F start = Point(in), step = Point(in);
    const float width = Number(in);
    ID2D1StrokeStyle* style = Style(s, in);
    const std::vector<D2D1_POINT_2F> points = FigurePoints(in, count, start, step);
    ID2D1PathGeometry* geometry = rastertest::OpenFigure(s.factory, points.data(), points.size());
    s.target->DrawGeometry(geometry, pen.brush, width, style);
    rastertest::ReleaseOf(geometry);
}

// A figure stroked in the solid brush's colour at a share of its alpha,
// then over the same points with the pen's brush, solid or gradient, as a
// strand's glow and line are: the second a share of the first's width, or
// now and then any width at all, wider or hostile.
void DrawPair(rastertest::Surface& s, Input& in, const Pen& pen)
{
    const size_t count = FigureCount(in);
    const D2D1_POINT_2F start = Point(in), step = Point(in);
    const float glowWidth = Number(in);
    const uint8_t share = Byte(in);
    const float lineWidth = share % 16 == 0 ? Number(in) : glowWidth * static_cast<float>(share) / 255.0f;
    const float glowAlpha = static_cast<float>(Byte(in)) / 255.0f;
    ID2D1StrokeStyle* style = Style(s, in);
    const std::vector<D2D1_POINT_2F> points = FigurePoints(in, count, start, step);
    ID2D1PathGeometry* geometry = rastertest::OpenFigure(s.factory, points.data(), points.size());
    const D2D1_COLOR_F glow = {pen.colour.r, pen.colour.g, pen.colour.b, pen.colour.a * glowAlpha};
    s.brush->SetColor(&glow);
    s.target->DrawGeometry(geometry, s.brush, glowWidth, style);
    s.brush->SetColor(&pen.colour);
    s.target->DrawGeometry(geometry, pen.brush, lineWidth, style);
    rastertest::ReleaseOf(geometry);
}

// Up to nine discs about one centre, each smaller than the one before, as
// a glow is drawn.
void DrawStack(rastertest::Surface& s, Input& in, const Pen& pen)
{
    const D2D1_POINT_2F centre = Point(in);
    const float radius = Number(in);
    const int count = Byte(in) % 10;
    for (int n = count; n >= 1; --n) {
        const D2D1_ELLIPSE e = {centre, radius * static_cast<float>(n) / static_cast<float>(count),
                                radius * static_cast<float>(n) / static_cast<float>(count)};
        s.target->FillEllipse(&e, pen.brush);
    }
}

void Call(rastertest::Surface& s, Input& in, Pen& pen)
{
    switch (Byte(in) % 15) {
    case 0: {
        D2D1_MATRIX_3X2_F m;
        for (float* v : {&m._11, &m._12, &m._21, &m._22, &m._31, &m._32}) {
            *v = Number(in);
        }
        s.target->SetTransform(&m);
        break;
    }
    case 1:
        s.target->SetAntialiasMode(Byte(in) % 2 ? D2D1_ANTIALIAS_MODE_ALIASED : D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        break;
    case 2: {
        const D2D1_ELLIPSE e = {Point(in), Number(in), Number(in)};
        s.target->FillEllipse(&e, pen.brush);
        break;
    }
    case 3: {
        const D2D1_ELLIPSE e = {Point(in), Number(in), Number(in)};
        const float width = Number(in);
        s.target->DrawEllipse(&e, pen.brush, width, Style(s, in));
        break;
    }
    case 4: {
        const D2D1_POINT_2F a = Point(in), b = Point(in);
        const float width = Number(in);
        s.target->DrawLine(a, b, pen.brush, width, Style(s, in));
        break;
    }
    case 5:
        DrawFigure(s, in, pen);
        break;
    case 6: {
        D2D1_LAYER_PARAMETERS layer = {};
        layer.contentBounds = {-1e9f, -1e9f, 1e9f, 1e9f};
        layer.maskTransform = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        layer.opacity = Number(in);
        s.target->PushLayer(&layer, nullptr);
        break;
    }
    case 7:
        s.target->PopLayer();
        break;
    case 8: {
        const D2D1_COLOR_F c = {Number(in), Number(in), Number(in), Number(in)};
        s.target->Clear(Byte(in) % 4 ? &c : nullptr);
        break;
    }
    case 9: {
        const D2D1_COLOR_F c = {Number(in), Number(in), Number(in), Number(in)};
        s.brush->SetColor(&c);
        pen.brush = s.brush;
        pen.colour = c;
        break;
    }
    case 10:
        if (pen.gradient) {
            pen.gradient->SetStartPoint(Point(in));
            pen.gradient->SetEndPoint(Point(in));
            pen.brush = pen.gradient;
        }
        break;
    case 11:
        s.target->EndDraw(nullptr, nullptr);
        s.target->BeginDraw();
        break;
    case 12:
        DrawStack(s, in, pen);
        break;
    case 13:
        DrawPair(s, in, pen);
        break;
    default:
        pen.brush = s.brush;
        break;
    }
}

bool Premultiplied(const rastertest::Surface& s)
{
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const uint32_t p = rastertest::PixelAt(s, x, y);
            const uint32_t a = p >> 24;
            if ((p & 0xFFu) > a || ((p >> 8) & 0xFFu) > a || ((p >> 16) & 0xFFu) > a) {
                return false;
            }
        }
    }
    return true;
}

void Run(Input& in)
{
    const int width = 1 + Byte(in) % kMaxSide;
    const int height = 1 + Byte(in) % kMaxSide;
    rastertest::Surface s;
    if (!rastertest::OpenSurface(s, width, height, kGuard)) {
        std::abort();
    }
    Pen pen = {s.brush, rastertest::MakeGradient(s, {1, 0, 0, 1}, {0, 0, 1, 0.5f}, {0, 0}, {32, 32}),
               rastertest::kOpaqueWhite};
    s.target->BeginDraw();
    for (int k = 0; k < kMaxCalls && in.at < in.size; ++k) {
        Call(s, in, pen);
    }
    s.target->EndDraw(nullptr, nullptr);
    if (rastertest::ChangedGuardPixel(s) != -1 || !Premultiplied(s)) {
        std::abort();
    }
    rastertest::ReleaseOf(pen.gradient);
    rastertest::CloseSurface(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    port::Reset();
    Input in = {data, size, 0};
    Run(in);
    port::Reset();
    return 0;
}
