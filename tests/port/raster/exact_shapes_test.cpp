// Our rasteriser against the exact shapes. Each pixel's true coverage comes
// from a dense regular grid of point samples of the ideal disc, ring, line
// or polyline; Cairo is measured the same way, as the yardstick ours must
// beat.
// Shapes are drawn in opaque white (or an opaque gradient), so every channel
// is coverage times colour and the error is in the 0..255 steps of a pixel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "port/raster/surface.h"
#include "support/fixture.h"

namespace {

using rastertest::Surface;

constexpr double kPi = 3.14159265358979323846;
// Sample points per side of a pixel. An edge lying between two rows of
// points leaves the count off by at most half a row, 1 / (2 * kSamples) of
// the pixel: half a step of 255.
constexpr int kSamples = 256;
constexpr int kGuard = 4;

// Largest per-pixel error of our painter, in 0..255 steps, over each table
// below: the value measured on the whole table, rounded up, and where it
// comes from.
// The polygon standing in for a filled ellipse strays to either side of it
// by up to 0.015 px.
constexpr double kFillBound = 5.5;  // measured 4.97, discs of radius 200
// Large rings: their polygon falls inside the circle by up to 0.02 px.
constexpr double kRingBound = 7.5;  // measured 7.10, r 200
// A line shorter than a pixel and tilted: coverage across times coverage
// along overstates so small a rectangle (Cairo is within 1 there).
constexpr double kFlatLineBound = 21.0;  // measured 20.19, L 0.7 w 0.6 at 135 degrees
// Round ends of pens 1 to 2.2 wide: the area behind the tangent overstates
// a disc that small (Cairo is within 6 there).
constexpr double kRoundLineBound = 27.0;  // measured 26.19, L 9.3 w 1.5
// Where two pieces of one figure cover different parts of a pixel (the
// star's crossings, sharp corners, folds, a pen wider than a bend) the
// larger piece stands for both (Cairo is within 18 on the whole table).
constexpr double kPolylineBound = 106.0;  // measured 105.26, the star w 1.5
// The disc's polygon, as above.
constexpr double kGradientBound = 5.5;  // measured 4.95, r 3.3 across its width
// Stacked discs: mostly each disc's colour rounded to 8 bits, as Cairo's
// is, before the next goes over it.
constexpr double kStackBound = 6.5;  // measured 6.31, two discs r 3.1 and 2.6

enum class Kind { Fill, Ring, FlatLine, RoundLine, Polyline, Gradient, Stack };

// One disc of a stack, painted white at its alpha over those before it;
// up and down it reaches as much farther as the stack's shape (ry / rx)
// says.
struct StackDisc {
    float radius;
    float alpha;
};

// A turn, a uniform scale and a shift from user space onto the canvas: the
// transforms under which strokes stay even.
struct Placement {
    double scale = 1.0;
    double degrees = 0.0;
    double dx = 0.0;
    double dy = 0.0;
};

struct Shape {
    std::string name;
    Kind kind = Kind::Fill;
    D2D1_POINT_2F centre = {0.0f, 0.0f};  // ellipses
    float rx = 0.0f;
    float ry = 0.0f;
    float width = 0.0f;                   // strokes
    std::vector<D2D1_POINT_2F> points;    // lines and polylines; a gradient's two ends
    std::vector<StackDisc> discs;         // a stack's, about the centre, largest first
    Placement placement;
};

struct Point {
    double x, y;
};

// Premultiplied channels in 0..255.
struct Expected {
    double a, r, g, b;
};

// Where the largest error was: the pixel, its alpha and the exact one.
struct Worst {
    int x = 0, y = 0;
    int alpha = 0;
    double expected = 0.0;
};

struct Errors {
    double max = 0.0;
    Worst worst;
    double sum = 0.0;  // over edge pixels
    long edgePixels = 0;
    double Mean() const { return edgePixels > 0 ? sum / static_cast<double>(edgePixels) : 0.0; }
};

void Add(Errors& into, const Errors& from)
{
    into.max = std::max(into.max, from.max);
    into.sum += from.sum;
    into.edgePixels += from.edgePixels;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// ---- the exact shapes -------------------------------------------------------
//
// The reference counts the points of a regular kSamples x kSamples grid in
// each pixel (at the centres of its cells) that lie inside the shape. Along
// one row of sample points the shape's equation is solved for where the row
// enters and leaves it, and the grid points in between are counted: the
// same points a point-by-point test would find, at a cost that follows the
// rows rather than the points.

D2D1_MATRIX_3X2_F Matrix(const Placement& p)
{
    const double c = std::cos(p.degrees * kPi / 180.0) * p.scale;
    const double s = std::sin(p.degrees * kPi / 180.0) * p.scale;
    return {static_cast<float>(c), static_cast<float>(s), static_cast<float>(-s), static_cast<float>(c),
            static_cast<float>(p.dx), static_cast<float>(p.dy)};
}

// Canvas point back into user space, through the float matrix the target
// was given.
Point ToUser(const D2D1_MATRIX_3X2_F& m, double x, double y)
{
    const double det = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
    const double qx = x - m._31, qy = y - m._32;
    return {(qx * m._22 - qy * m._21) / det, (qy * m._11 - qx * m._12) / det};
}

Point ToCanvas(const D2D1_MATRIX_3X2_F& m, double x, double y)
{
    return {x * m._11 + y * m._21 + m._31, x * m._12 + y * m._22 + m._32};
}

// A canvas row y = const in user space: the point at canvas x is o + x d.
struct Row {
    Point o, d;
};

Row RowAt(const D2D1_MATRIX_3X2_F& m, double y)
{
    const Point o = ToUser(m, 0.0, y), one = ToUser(m, 1.0, y);
    return {o, {one.x - o.x, one.y - o.y}};
}

// Canvas x from lo to hi, both inside; empty when lo > hi.
struct Span {
    double lo, hi;
};

constexpr Span kNone = {1.0, -1.0};
constexpr Span kAll = {-1e300, 1e300};

bool Empty(Span s)
{
    return s.lo > s.hi;
}

Span Intersect(Span a, Span b)
{
    return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

// Where a x^2 + b x + c <= 0, for a > 0.
Span BelowZero(double a, double b, double c)
{
    const double discriminant = b * b - 4.0 * a * c;
    if (!(a > 0.0) || discriminant < 0.0) {
        return kNone;
    }
    const double root = std::sqrt(discriminant);
    return {(-b - root) / (2.0 * a), (-b + root) / (2.0 * a)};
}

// Where lo <= v0 + v1 x <= hi.
Span Between(double v0, double v1, double lo, double hi)
{
    if (v1 == 0.0) {
        return v0 >= lo && v0 <= hi ? kAll : kNone;
    }
    const double x0 = (lo - v0) / v1, x1 = (hi - v0) / v1;
    return {std::min(x0, x1), std::max(x0, x1)};
}

// The ellipse equation ((x - cx) / rx)^2 + ((y - cy) / ry)^2 <= 1 along the row.
Span InEllipse(const Row& row, D2D1_POINT_2F c, double rx, double ry)
{
    if (!(rx > 0.0) || !(ry > 0.0)) {
        return kNone;
    }
    const double ux = (row.o.x - c.x) / rx, uy = (row.o.y - c.y) / ry;
    const double vx = row.d.x / rx, vy = row.d.y / ry;
    return BelowZero(vx * vx + vy * vy, 2.0 * (ux * vx + uy * vy), ux * ux + uy * uy - 1.0);
}

// |across| <= w/2 and 0 <= along <= L of the segment a..b along the row.
Span InBand(const Row& row, D2D1_POINT_2F a, D2D1_POINT_2F b, double half)
{
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0)) {
        return kNone;
    }
    const double ux = dx / length, uy = dy / length;
    const double qx = row.o.x - a.x, qy = row.o.y - a.y;
    const Span along = Between(qx * ux + qy * uy, row.d.x * ux + row.d.y * uy, 0.0, length);
    const Span across = Between(qy * ux - qx * uy, row.d.y * ux - row.d.x * uy, -half, half);
    return Intersect(along, across);
}

// Distance to the segment a..b at most w/2: the band and a disc at either
// end, whose union along a row is one span.
Span InCapsule(const Row& row, D2D1_POINT_2F a, D2D1_POINT_2F b, double half)
{
    Span all = kNone;
    for (const Span s : {InBand(row, a, b, half), InEllipse(row, a, half, half), InEllipse(row, b, half, half)}) {
        if (!Empty(s)) {
            all = Empty(all) ? s : Span{std::min(all.lo, s.lo), std::max(all.hi, s.hi)};
        }
    }
    return all;
}

// | |p - c| - r | <= w/2: the outer disc less the inner one.
void InRing(const Row& row, const Shape& s, std::vector<Span>& spans)
{
    const double half = 0.5 * s.width;
    const Span outer = InEllipse(row, s.centre, s.rx + half, s.rx + half);
    const Span inner = InEllipse(row, s.centre, s.rx - half, s.rx - half);
    if (Empty(inner)) {
        spans.push_back(outer);
        return;
    }
    spans.push_back({outer.lo, inner.lo});
    spans.push_back({inner.hi, outer.hi});
}

// The spans of the row inside the shape, overlapping ones merged.
void SpansOf(const Shape& s, const Row& row, const std::vector<size_t>& segments, std::vector<Span>& spans)
{
    spans.clear();
    const double half = 0.5 * s.width;
    switch (s.kind) {
    case Kind::Ring:
        InRing(row, s, spans);
        break;
    case Kind::FlatLine:
        spans.push_back(InBand(row, s.points[0], s.points[1], half));
        break;
    case Kind::RoundLine:
    case Kind::Polyline:
        for (size_t k : segments) {
            spans.push_back(InCapsule(row, s.points[k], s.points[k + 1], half));
        }
        break;
    default:
        spans.push_back(InEllipse(row, s.centre, s.rx, s.ry));
        break;
    }
    spans.erase(std::remove_if(spans.begin(), spans.end(), Empty), spans.end());
    if (spans.size() < 2) {
        return;
    }
    std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.lo < b.lo; });
    size_t kept = 0;
    for (const Span& span : spans) {
        if (kept > 0 && span.lo <= spans[kept - 1].hi) {
            spans[kept - 1].hi = std::max(spans[kept - 1].hi, span.hi);
        } else {
            spans[kept++] = span;
        }
    }
    spans.resize(kept);
}

// The segments of a polyline that may reach canvas row y.
std::vector<size_t> SegmentsNearRow(const Shape& s, const D2D1_MATRIX_3X2_F& m, int y)
{
    std::vector<size_t> near;
    const double reach = 0.5 * s.width * std::hypot(m._11, m._12) + 1.0;
    for (size_t k = 0; k + 1 < s.points.size(); ++k) {
        const double y0 = ToCanvas(m, s.points[k].x, s.points[k].y).y;
        const double y1 = ToCanvas(m, s.points[k + 1].x, s.points[k + 1].y).y;
        if (std::min(y0, y1) - reach <= y + 1.0 && std::max(y0, y1) + reach >= y) {
            near.push_back(k);
        }
    }
    return near;
}

// A linear function of canvas x along a row.
struct Linear {
    double at0, perX;
};

// The gradient's parameter along a row, unclamped.
Linear GradientAlong(const Shape& s, const Row& row)
{
    const D2D1_POINT_2F a = s.points[0], b = s.points[1];
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    return {((row.o.x - a.x) * dx + (row.o.y - a.y) * dy) / length2, (row.d.x * dx + row.d.y * dy) / length2};
}

long Clamped(double v, long lo, long hi)
{
    return static_cast<long>(std::min(static_cast<double>(hi), std::max(static_cast<double>(lo), v)));
}

// Sum of clamp(f0 + f1 k, 0, 1) over whole k from k0 to k1: zero up to
// where f crosses 0, f itself until it crosses 1, then one each.
double SumClamped(double f0, double f1, long k0, long k1)
{
    if (f1 == 0.0) {
        return static_cast<double>(k1 - k0 + 1) * std::min(1.0, std::max(0.0, f0));
    }
    const double atZero = -f0 / f1, atOne = (1.0 - f0) / f1;
    const long m0 = Clamped(std::floor(std::min(atZero, atOne)) + 1.0, k0, k1 + 1);
    const long m1 = Clamped(std::ceil(std::max(atZero, atOne)) - 1.0, k0 - 1, k1);
    double sum = 0.0;
    if (m0 <= m1) {
        const double n = static_cast<double>(m1 - m0 + 1);
        sum += n * f0 + f1 * n * static_cast<double>(m0 + m1) / 2.0;
    }
    const long o0 = f1 > 0.0 ? Clamped(std::ceil(atOne), k0, k1 + 1) : k0;
    const long o1 = f1 > 0.0 ? k1 : Clamped(std::floor(atOne), k0 - 1, k1);
    return sum + static_cast<double>(std::max(0L, o1 - o0 + 1));
}

// One canvas row's counts: inside points and, for a gradient, the sum of
// their clamped parameters.
struct RowCounts {
    std::vector<long> inside;
    std::vector<long> whole;  // difference array: kSamples more for each pixel in a run
    std::vector<double> parameter;
};

// The grid points of one sample row within `span`: sample k (counted across
// the whole row) sits at canvas x = (k + 0.5) / kSamples.
void CountSpan(RowCounts& counts, Span span, const Linear* gradient, int width)
{
    const long last = static_cast<long>(width) * kSamples - 1;
    const long k0 = Clamped(std::ceil(span.lo * kSamples - 0.5), 0, last + 1);
    const long k1 = Clamped(std::floor(span.hi * kSamples - 0.5), -1, last);
    if (k0 > k1) {
        return;
    }
    const long p0 = k0 / kSamples, p1 = k1 / kSamples;
    if (gradient) {
        const double f1 = gradient->perX / kSamples, f0 = gradient->at0 + 0.5 * f1;
        for (long p = p0; p <= p1; ++p) {
            const long a = std::max(k0, p * kSamples), b = std::min(k1, p * kSamples + kSamples - 1);
            counts.inside[p] += b - a + 1;
            counts.parameter[p] += SumClamped(f0, f1, a, b);
        }
        return;
    }
    if (p0 == p1) {
        counts.inside[p0] += k1 - k0 + 1;
        return;
    }
    counts.inside[p0] += (p0 + 1) * kSamples - k0;
    counts.inside[p1] += k1 - p1 * kSamples + 1;
    counts.whole[p0 + 1] += kSamples;
    counts.whole[p1] -= kSamples;
}

Expected White(double coverage)
{
    return {255.0 * coverage, 255.0 * coverage, 255.0 * coverage, 255.0 * coverage};
}

// The canvas rows the shape may reach, first and one past the last: its
// points and centre padded by its radius and half its width, which is more
// than the shape and never less.
std::pair<int, int> RowsReached(const Shape& s, const D2D1_MATRIX_3X2_F& m, int height)
{
    std::vector<D2D1_POINT_2F> corners = s.points;
    corners.push_back(s.centre);
    const double pad = 0.5 * s.width + std::max(s.rx, s.ry);
    double top = 1e300, bottom = -1e300;
    for (const D2D1_POINT_2F& c : corners) {
        for (double dx : {-pad, pad}) {
            for (double dy : {-pad, pad}) {
                const double y = ToCanvas(m, c.x + dx, c.y + dy).y;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {static_cast<int>(Clamped(std::floor(top) - 1.0, 0, height)),
            static_cast<int>(Clamped(std::ceil(bottom) + 1.0, 0, height))};
}

// The whole canvas's expected pixels, row by row; nothing off the shape's rows.
std::vector<Expected> Reference(const Shape& s, int width, int height)
{
    const D2D1_MATRIX_3X2_F m = Matrix(s.placement);
    const bool gradient = s.kind == Kind::Gradient;
    const double n = static_cast<double>(kSamples) * kSamples;
    std::vector<Expected> expected(static_cast<size_t>(width) * height, White(0.0));
    std::vector<Span> spans;
    const std::pair<int, int> rows = RowsReached(s, m, height);
    for (int y = rows.first; y < rows.second; ++y) {
        RowCounts counts = {std::vector<long>(width, 0), std::vector<long>(width + 1, 0),
                            std::vector<double>(width, 0.0)};
        const std::vector<size_t> segments = SegmentsNearRow(s, m, y);
        for (int j = 0; j < kSamples; ++j) {
            const Row row = RowAt(m, y + (j + 0.5) / kSamples);
            const Linear along = gradient ? GradientAlong(s, row) : Linear{0.0, 0.0};
            SpansOf(s, row, segments, spans);
            for (const Span& span : spans) {
                CountSpan(counts, span, gradient ? &along : nullptr, width);
            }
        }
        long run = 0;
        for (int x = 0; x < width; ++x) {
            run += counts.whole[x];
            const double inside = static_cast<double>(counts.inside[x] + run) / n;
            const double blue = counts.parameter[x] / n;
            expected[static_cast<size_t>(y) * width + x] =
                gradient ? Expected{255.0 * inside, 255.0 * (inside - blue), 0.0, 255.0 * blue} : White(inside);
        }
    }
    return expected;
}

// A stack's discs painted one over the other, each exactly: what each
// leaves of what lies below multiplies.
std::vector<Expected> StackReference(const Shape& s, int width, int height)
{
    std::vector<double> keep(static_cast<size_t>(width) * height, 1.0);
    for (const StackDisc& d : s.discs) {
        Shape disc = s;
        disc.kind = Kind::Fill;
        disc.rx = d.radius;
        disc.ry = d.radius * s.ry / s.rx;
        const std::vector<Expected> covered = Reference(disc, width, height);
        for (size_t k = 0; k < keep.size(); ++k) {
            keep[k] *= 1.0 - d.alpha * covered[k].a / 255.0;
        }
    }
    std::vector<Expected> expected(keep.size());
    for (size_t k = 0; k < keep.size(); ++k) {
        expected[k] = White(1.0 - keep[k]);
    }
    return expected;
}

std::vector<Expected> ExpectedOf(const Shape& s, int width, int height)
{
    return s.kind == Kind::Stack ? StackReference(s, width, height) : Reference(s, width, height);
}

// ---- drawing and measuring --------------------------------------------------

void DrawShape(Surface& surface, const Shape& s)
{
    ID2D1RenderTarget* target = surface.target;
    const D2D1_MATRIX_3X2_F m = Matrix(s.placement);
    target->SetTransform(&m);
    const D2D1_ELLIPSE ellipse = {s.centre, s.rx, s.ry};
    switch (s.kind) {
    case Kind::Fill:
        target->FillEllipse(&ellipse, surface.brush);
        break;
    case Kind::Ring:
        target->DrawEllipse(&ellipse, surface.brush, s.width, nullptr);
        break;
    case Kind::FlatLine:
        target->DrawLine(s.points[0], s.points[1], surface.brush, s.width, nullptr);
        break;
    case Kind::RoundLine:
        target->DrawLine(s.points[0], s.points[1], surface.brush, s.width, surface.round);
        break;
    case Kind::Polyline:
        rastertest::DrawFigure(surface, s.points, s.width, surface.brush, surface.round);
        break;
    case Kind::Stack:
        for (const StackDisc& d : s.discs) {
            const D2D1_COLOR_F colour = {1.0f, 1.0f, 1.0f, d.alpha};
            surface.brush->SetColor(&colour);
            const D2D1_ELLIPSE disc = {s.centre, d.radius, d.radius * s.ry / s.rx};
            target->FillEllipse(&disc, surface.brush);
        }
        surface.brush->SetColor(&rastertest::kOpaqueWhite);
        break;
    case Kind::Gradient: {
        ID2D1LinearGradientBrush* gradient =
            rastertest::MakeGradient(surface, {1, 0, 0, 1}, {0, 0, 1, 1}, s.points[0], s.points[1]);
        target->FillEllipse(&ellipse, gradient);
        rastertest::ReleaseOf(gradient);
        break;
    }
    }
}

double Channel(uint32_t pixel, int shift)
{
    return static_cast<double>((pixel >> shift) & 0xFFu);
}

// The largest of the four channels' errors.
double PixelError(uint32_t p, const Expected& e)
{
    return std::max({std::fabs(Channel(p, 24) - e.a), std::fabs(Channel(p, 16) - e.r),
                     std::fabs(Channel(p, 8) - e.g), std::fabs(Channel(p, 0) - e.b)});
}

// Largest channel error anywhere and where, and the sum over edge pixels
// (those the exact shape covers in part).
Errors Measure(Surface& surface, const Shape& s, const std::vector<Expected>& expected, port::PainterKind painter)
{
    port::SetPainter(painter);
    rastertest::ClearBound(surface);
    surface.target->BeginDraw();
    DrawShape(surface, s);
    EXPECT_EQ(surface.target->EndDraw(nullptr, nullptr), S_OK);
    EXPECT_EQ(rastertest::ChangedGuardPixel(surface), -1) << s.name;
    Errors errors;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            const Expected& e = expected[static_cast<size_t>(y) * surface.width + x];
            const uint32_t p = rastertest::PixelAt(surface, x, y);
            const double error = PixelError(p, e);
            if (error > errors.max) {
                errors.max = error;
                errors.worst = {x, y, static_cast<int>(p >> 24), e.a};
            }
            if (e.a > 0.0 && e.a < 255.0) {
                errors.sum += error;
                ++errors.edgePixels;
            }
        }
    }
    return errors;
}

// Whether our largest error over a table is held below Cairo's too. It is
// not yet for lines and polylines (see their bounds above): there only the
// bound and the mean hold.
enum class Largest { BelowCairos, WithinBound };

class RasterExactShapes : public DesktopTest {
protected:
    void TearDown() override
    {
        rastertest::CloseSurface(surface);
        DesktopTest::TearDown();
    }

    // Draws every shape with both painters on a canvas of `size` pixels
    // square, prints each row's errors, and holds ours to `bound` and to
    // Cairo's mean error over the table, and where asked to its largest.
    void CheckTable(const char* table, const std::vector<Shape>& shapes, int size, double bound, Largest largest)
    {
        ASSERT_TRUE(rastertest::OpenSurface(surface, size, size, kGuard));
        Errors own, cairo;
        for (const Shape& s : shapes) {
            const std::vector<Expected> expected = ExpectedOf(s, size, size);
            const Errors o = Measure(surface, s, expected, port::PainterKind::Own);
            const Errors c = Measure(surface, s, expected, port::PainterKind::Cairo);
            std::printf("  %-52s own max %6.2f mean %5.3f (at %d,%d: %d for %.1f) | cairo max %6.2f mean %5.3f\n",
                        s.name.c_str(), o.max, o.Mean(), o.worst.x, o.worst.y, o.worst.alpha, o.worst.expected,
                        c.max, c.Mean());
            Add(own, o);
            Add(cairo, c);
        }
        std::printf("%s: %zu shapes, own max %.2f mean %.3f | cairo max %.2f mean %.3f\n", table, shapes.size(),
                    own.max, own.Mean(), cairo.max, cairo.Mean());
        RecordProperty("ownMax", Number(own.max));
        RecordProperty("ownMean", Number(own.Mean()));
        RecordProperty("cairoMax", Number(cairo.max));
        RecordProperty("cairoMean", Number(cairo.Mean()));
        EXPECT_LE(own.max, bound);
        if (largest == Largest::BelowCairos) {
            EXPECT_LT(own.max, cairo.max);
        }
        EXPECT_LE(own.Mean(), cairo.Mean());
    }

    Surface surface;
};

// ---- the tables -------------------------------------------------------------

constexpr float kWideCentre = 220.0f;   // of the 440-pixel canvas
constexpr float kNarrowCentre = 100.0f; // of the 200-pixel canvas

// Where a centre sits inside its pixel.
constexpr D2D1_POINT_2F kOffsets[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.27f, 0.71f}};

// Under DPI scales and a turn, the shape drawn around user (0, 0).
Placement Scaled(double scale, double degrees, float centre)
{
    return {scale, degrees, centre, centre};
}

Shape Ellipse(Kind kind, float cx, float cy, float rx, float ry, float width = 0.0f, Placement placement = {})
{
    Shape s;
    s.kind = kind;
    s.centre = {cx, cy};
    s.rx = rx;
    s.ry = ry;
    s.width = width;
    s.placement = placement;
    s.name = std::string(kind == Kind::Ring ? "ring" : "ellipse") + " c " + Number(cx) + "," + Number(cy) + " r " +
             Number(rx) + "x" + Number(ry) + (kind == Kind::Ring ? " w " + Number(width) : "") +
             (placement.scale != 1.0 || placement.degrees != 0.0
                  ? " at x" + Number(placement.scale) + " " + Number(placement.degrees) + "deg"
                  : "");
    return s;
}

std::vector<Shape> FillTable()
{
    std::vector<Shape> shapes;
    for (float r : {0.3f, 0.5f, 0.8f, 1.3f, 2.7f, 5.5f, 11.2f, 37.4f, 96.3f, 200.0f}) {
        for (const D2D1_POINT_2F& o : kOffsets) {
            shapes.push_back(Ellipse(Kind::Fill, kWideCentre + o.x, kWideCentre + o.y, r, r));
        }
    }
    const float ellipses[][2] = {{0.3f, 2.1f}, {0.6f, 0.4f}, {3.5f, 1.2f}, {40.5f, 12.5f}, {200.0f, 61.0f},
                                 {7.2f, 150.0f}};
    for (const auto& e : ellipses) {
        shapes.push_back(Ellipse(Kind::Fill, kWideCentre + 0.33f, kWideCentre + 0.6f, e[0], e[1]));
    }
    shapes.push_back(Ellipse(Kind::Fill, 0.2f, 0.4f, 20.0f, 20.0f, 0.0f, Scaled(1.5, 0.0, kWideCentre)));
    shapes.push_back(Ellipse(Kind::Fill, 0.3f, 0.1f, 60.0f, 60.0f, 0.0f, Scaled(2.0, 0.0, kWideCentre)));
    shapes.push_back(Ellipse(Kind::Fill, 0.0f, 0.0f, 60.0f, 15.0f, 0.0f, Scaled(1.5, 30.0, kWideCentre)));
    return shapes;
}

std::vector<Shape> RingTable()
{
    std::vector<Shape> shapes;
    for (float r : {0.3f, 0.7f, 1.6f, 4.2f, 13.5f, 60.2f, 200.0f}) {
        for (float w : {0.3f, 0.8f, 1.5f, 3.3f, 8.0f, 20.0f}) {
            shapes.push_back(Ellipse(Kind::Ring, kWideCentre + 0.37f, kWideCentre + 0.61f, r, r, w));
        }
    }
    shapes.push_back(Ellipse(Kind::Ring, 0.25f, 0.5f, 30.0f, 30.0f, 2.0f, Scaled(1.5, 0.0, kWideCentre)));
    shapes.push_back(Ellipse(Kind::Ring, 0.0f, 0.0f, 50.0f, 50.0f, 1.0f, Scaled(2.0, 17.0, kWideCentre)));
    return shapes;
}

Shape Line(Kind kind, D2D1_POINT_2F centre, double length, double degrees, float width, Placement placement = {})
{
    const double c = std::cos(degrees * kPi / 180.0) * 0.5 * length;
    const double s = std::sin(degrees * kPi / 180.0) * 0.5 * length;
    Shape line;
    line.kind = kind;
    line.width = width;
    line.points = {{static_cast<float>(centre.x - c), static_cast<float>(centre.y - s)},
                   {static_cast<float>(centre.x + c), static_cast<float>(centre.y + s)}};
    line.placement = placement;
    line.name = std::string(kind == Kind::FlatLine ? "flat" : "round") + " line L " + Number(length) + " at " +
                Number(degrees) + "deg w " + Number(width) + " c " + Number(centre.x) + "," + Number(centre.y) +
                (placement.scale != 1.0 ? " at x" + Number(placement.scale) : "");
    return line;
}

// Every width at every angle and offset, the length cycling so that short,
// sub-pixel and long lines all meet every angle.
std::vector<Shape> LineTable(Kind kind)
{
    const double lengths[] = {0.7, 9.3, 37.0, 150.0, 3.1};
    std::vector<Shape> shapes;
    size_t row = 0;
    for (float w : {0.3f, 0.6f, 1.0f, 1.5f, 2.2f, 5.0f, 9.7f, 20.0f}) {
        for (double degrees : {0.0, 4.0, 17.5, 30.0, 45.0, 62.0, 90.0, 111.0, 135.0, 172.3}) {
            for (const D2D1_POINT_2F& o : kOffsets) {
                const D2D1_POINT_2F centre = {kNarrowCentre + o.x, kNarrowCentre + o.y};
                shapes.push_back(Line(kind, centre, lengths[row++ % 5], degrees, w));
            }
        }
    }
    shapes.push_back(Line(kind, {0.3f, 0.1f}, 40.0, 33.0, 1.0f, Scaled(1.5, 0.0, kNarrowCentre)));
    shapes.push_back(Line(kind, {0.0f, 0.2f}, 30.0, 71.0, 3.0f, Scaled(2.0, 0.0, kNarrowCentre)));
    return shapes;
}

struct Figure {
    const char* name;
    std::vector<D2D1_POINT_2F> points;
};

std::vector<D2D1_POINT_2F> Spiral()
{
    std::vector<D2D1_POINT_2F> points;
    for (int k = 0; k < 240; ++k) {
        const double turn = 0.05 * k;
        const double r = 8.0 + 0.25 * k;
        points.push_back({static_cast<float>(100.0 + r * std::cos(turn)), static_cast<float>(100.0 + r * std::sin(turn))});
    }
    return points;
}

std::vector<D2D1_POINT_2F> Wave()
{
    std::vector<D2D1_POINT_2F> points;
    for (double x = 20.0; x <= 180.0; x += 1.3) {
        points.push_back({static_cast<float>(x), static_cast<float>(100.0 + 30.0 * std::sin(x / 9.0))});
    }
    return points;
}

std::vector<Figure> Figures()
{
    return {
        {"zigzag", {{30.0f, 60.0f}, {60.0f, 140.0f}, {90.0f, 60.0f}, {120.0f, 140.0f}, {150.0f, 60.0f}, {170.3f, 140.6f}}},
        {"folds back on itself", {{40.2f, 100.3f}, {160.5f, 100.7f}, {60.1f, 101.2f}}},
        {"retraces its path", {{50.0f, 50.0f}, {150.3f, 150.6f}, {50.0f, 50.0f}, {150.3f, 150.6f}}},
        {"hairpin", {{40.0f, 80.0f}, {160.0f, 90.0f}, {40.0f, 100.0f}}},
        {"star", {{100.0f, 30.0f}, {120.6f, 170.2f}, {40.3f, 70.0f}, {160.7f, 70.4f}, {79.4f, 170.0f}, {100.0f, 31.0f}}},
        {"spiral of short steps", Spiral()},
        {"wave", Wave()},
    };
}

std::vector<Shape> PolylineTable()
{
    std::vector<Shape> shapes;
    for (const Figure& f : Figures()) {
        for (float w : {0.3f, 0.8f, 1.5f, 3.0f, 7.0f, 20.0f}) {
            Shape s;
            s.kind = Kind::Polyline;
            s.points = f.points;
            s.width = w;
            s.name = std::string(f.name) + " w " + Number(w);
            shapes.push_back(s);
        }
    }
    return shapes;
}

// Discs painted red to blue, the ends across the disc, inside it (so the
// colour clamps) and along a diagonal.
std::vector<Shape> GradientTable()
{
    std::vector<Shape> shapes;
    for (float r : {3.3f, 12.7f, 45.2f}) {
        const float cx = kNarrowCentre + 0.3f, cy = kNarrowCentre + 0.6f;
        const std::vector<std::vector<D2D1_POINT_2F>> ends = {
            {{cx - r, cy}, {cx + r, cy}},
            {{cx - 0.4f * r, cy - 0.4f * r}, {cx + 0.4f * r, cy + 0.4f * r}},
            {{cx + r, cy - r}, {cx - r, cy + r}},
        };
        for (const std::vector<D2D1_POINT_2F>& e : ends) {
            Shape s = Ellipse(Kind::Gradient, cx, cy, r, r);
            s.points = e;
            s.name = "gradient disc r " + Number(r) + " from " + Number(e[0].x) + "," + Number(e[0].y) + " to " +
                     Number(e[1].x) + "," + Number(e[1].y);
            shapes.push_back(s);
        }
    }
    Shape turned = Ellipse(Kind::Gradient, 0.2f, 0.3f, 30.0f, 30.0f, 0.0f, Scaled(1.5, 25.0, kNarrowCentre));
    turned.points = {{-20.0f, 0.0f}, {20.0f, 10.0f}};
    turned.name += " gradient";
    shapes.push_back(turned);
    return shapes;
}

// Glows as the effects draw them (five faint discs and a bright core, each
// a sixth of the radius more than the next), at two brightnesses, centred
// anywhere in a pixel, under a DPI scale; two discs whose edges meet; a
// glow whose core is too small to join the rest; and clouds of nine
// ellipses, nearly round and flat.
std::vector<Shape> StackTable()
{
    const auto glow = [](float cx, float cy, float radius, float intensity, Placement placement) {
        Shape s = Ellipse(Kind::Stack, cx, cy, radius, radius, 0.0f, placement);
        for (int n = 6; n >= 1; --n) {
            s.discs.push_back({static_cast<float>(n) * radius / 6.0f, (n == 1 ? 0.55f : 0.14f) * intensity});
        }
        s.name = "glow " + s.name + " intensity " + Number(intensity);
        return s;
    };
    std::vector<Shape> shapes;
    for (float r : {4.0f, 9.0f, 23.5f, 61.0f, 150.0f}) {
        for (const D2D1_POINT_2F& o : kOffsets) {
            for (float intensity : {1.0f, 0.3f}) {
                shapes.push_back(glow(kWideCentre + o.x, kWideCentre + o.y, r, intensity, {}));
            }
        }
    }
    shapes.push_back(glow(0.3f, 0.2f, 40.0f, 1.0f, Scaled(1.5, 0.0, kWideCentre)));
    Shape meeting = Ellipse(Kind::Stack, kWideCentre + 0.3f, kWideCentre + 0.45f, 3.1f, 3.1f);
    meeting.discs = {{3.1f, 0.8f}, {2.6f, 0.5f}};
    meeting.name = "two discs r 3.1 and 2.6";
    shapes.push_back(meeting);
    for (float aspect : {0.86f, 0.45f}) {
        for (float size : {24.0f, 64.0f}) {
            Shape cloud = Ellipse(Kind::Stack, kWideCentre + 0.27f, kWideCentre + 0.71f, size, aspect * size);
            for (int k = 9; k >= 1; --k) {
                cloud.discs.push_back({static_cast<float>(k) * size / 9.0f, 0.3f * (1.0f - 0.45f * k / 9.0f)});
            }
            cloud.name = "cloud " + cloud.name;
            shapes.push_back(cloud);
        }
    }
    return shapes;
}

// ---- the tests --------------------------------------------------------------

TEST_F(RasterExactShapes, FilledEllipses_BothPainters_OursWithinBoundAndCloserThanCairo)
{
    CheckTable("filled discs and ellipses", FillTable(), 440, kFillBound, Largest::BelowCairos);
}

TEST_F(RasterExactShapes, CircleRings_BothPainters_OursWithinBoundAndCloserThanCairo)
{
    CheckTable("rings", RingTable(), 440, kRingBound, Largest::BelowCairos);
}

TEST_F(RasterExactShapes, FlatCappedLines_BothPainters_OursWithinBoundAndCloserThanCairoOnAverage)
{
    CheckTable("flat-capped lines", LineTable(Kind::FlatLine), 200, kFlatLineBound, Largest::WithinBound);
}

TEST_F(RasterExactShapes, RoundCappedLines_BothPainters_OursWithinBoundAndCloserThanCairoOnAverage)
{
    CheckTable("round-capped lines", LineTable(Kind::RoundLine), 200, kRoundLineBound, Largest::WithinBound);
}

TEST_F(RasterExactShapes, RoundPolylines_BothPainters_OursWithinBoundAndCloserThanCairoOnAverage)
{
    CheckTable("round polylines", PolylineTable(), 200, kPolylineBound, Largest::WithinBound);
}

TEST_F(RasterExactShapes, LinearGradientFill_BothPainters_OursWithinBoundAndCloserThanCairo)
{
    CheckTable("gradient fills", GradientTable(), 200, kGradientBound, Largest::BelowCairos);
}

TEST_F(RasterExactShapes, DiscStacks_BothPainters_OursWithinBoundAndCloserThanCairo)
{
    CheckTable("disc stacks", StackTable(), 440, kStackBound, Largest::BelowCairos);
}

}  // namespace
