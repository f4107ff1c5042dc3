// Painting a shape's coverage onto the canvas or the layer on top, with
// source-over in 8-bit premultiplied arithmetic (x * y / 255 rounded, as
// the usual image libraries do it), and the layers themselves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/mask.h"
#include "raster/rows.h"


namespace port::raster {
namespace {

// NaN comes out as 0, because std::max keeps its first argument when the comparison fails; with
// the arguments swapped it would end up as 1.
float Clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// A straight channel in 0..1 as the 8 bits a 16-bit colour keeps.
inline uint32_t Channel16To8(double value)
{
    // The bounds stand first in both calls, so NaN becomes 0 before the cast to an integer, which
    // would be undefined for it.
    const double clamped = std::min(1.0, std::max(0.0, value));
    // Rounded at 16 bits, then cut to the top 8: 0.5 becomes 32768 and so 128, while 0.003 becomes
    // 197 and so 0.
    return static_cast<uint32_t>(clamped * 65535.0 + 0.5) >> 8;
}

// Rounds straight to 8 bits, so it can differ by one from Channel16To8: 0.003 gives 1 here and 0
// there. The cap comes after the rounding term, which takes 1.0 to 255.5.
inline uint32_t Channel8(float value)
{
    return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, value * 255.0f + 0.5f)));
}

// Returns a layer to all zeros by wiping only its drawn box. That is enough only while every write
// to a layer is covered by a MarkDrawn; a pixel written outside the box would survive into the
// layer's next use.
void ZeroBox(Layer& layer, int width)
{
    for (int y = layer.drawn.top; y < layer.drawn.bottom; ++y) {
        uint32_t* row = layer.pixels.data() + static_cast<size_t>(y) * width;
        std::fill(row + layer.drawn.left, row + layer.drawn.right, 0u);
    }
    layer.drawn = {};
}

// The gradient's colour at parameter t: the stops interpolated in straight
// colour, premultiplied afterwards.
uint32_t RampColour(const Stop* stops, int count, float opacity, double t)
{
    // Needs at least one stop, or the index is -1; MakeRamp checks the count before calling.
    const int last = count - 1;
    Colour c = stops[0].colour;
    if (t >= stops[last].position) {
        c = stops[last].colour;
    } else if (t > stops[0].position) {
        int k = 0;
        // Stops at one position make a hard edge that takes the later colour: with stops at 0,
        // 0.5, 0.5 and 1, t = 0.5 walks on to k = 2 and starts from the third stop. The bound on k
        // keeps stops[k + 1] within the array.
        while (k + 1 < last && t >= stops[k + 1].position) {
            ++k;
        }
        const float span = stops[k + 1].position - stops[k].position;
        const float f = span > 0.0f ? static_cast<float>(t - stops[k].position) / span : 1.0f;
        const Colour& l = stops[k].colour;
        const Colour& r = stops[k + 1].colour;
        c = {l.r + (r.r - l.r) * f, l.g + (r.g - l.g) * f, l.b + (r.b - l.b) * f, l.a + (r.a - l.a) * f};
    }
    const float a = Clamp01(c.a) * Clamp01(opacity);
    // Blue sits in the lowest byte and alpha in the highest, the same layout as SolidPixel's.
    return Channel8(Clamp01(c.b) * a) | Channel8(Clamp01(c.g) * a) << 8 | Channel8(Clamp01(c.r) * a) << 16 |
           Channel8(a) << 24;
}

}  // namespace

// Each channel kept within 0..1 first, as Cairo keeps them, so no colour
// outgrows its alpha.
uint32_t SolidPixel(const Colour& c)
{
    // Half-transparent pure red gives 128 for both alpha and red, so the pixel is 0x80800000.
    const double a = Clamp01(c.a);
    return Channel16To8(Clamp01(c.b) * a) | Channel16To8(Clamp01(c.g) * a) << 8 |
           Channel16To8(Clamp01(c.r) * a) << 16 | Channel16To8(a) << 24;
}

// Painting goes to the top open layer, or to the base canvas when none is open. A layer's rows are
// packed at the base's width, whereas the base keeps a stride of its own, so callers must step
// rows by the returned stride.
Canvas Target(Raster& raster)
{
    if (raster.depth == 0) {
        return raster.base;
    }
    Layer& layer = raster.layers[static_cast<size_t>(raster.depth - 1)];
    return {layer.pixels.data(), raster.base.width, raster.base.height, raster.base.width};
}

// On a layer the box decides both what PopLayer composites and what ZeroBox wipes, so it must
// cover every pixel written; too large a box only costs time.
void MarkDrawn(Raster& raster, const Box& box)
{
    if (raster.depth == 0) {
        MarkTiles(raster.drawn, box);
        return;
    }
    Layer& layer = raster.layers[static_cast<size_t>(raster.depth - 1)];
    layer.drawn = Union(layer.drawn, box);
}

// Entry k holds the colour at k / (kRampSize - 1), so the first and last entries fall exactly on 0
// and 1. Without stops the ramp is wholly transparent.
void MakeRamp(const Stop* stops, int count, float opacity, uint32_t* ramp)
{
    for (int k = 0; k < kRampSize; ++k) {
        ramp[k] = count > 0 ? RampColour(stops, count, opacity, static_cast<double>(k) / (kRampSize - 1)) : 0u;
    }
}

// A box whose edges have crossed counts as empty too, which Intersect relies on for boxes that do
// not meet.
bool IsEmpty(const Box& box)
{
    return box.right <= box.left || box.bottom <= box.top;
}

// An empty box must not take part in the minimum and maximum: {0, 0, 0, 0} joined with {10, 10,
// 20, 20} would otherwise stretch to the origin.
Box Union(const Box& a, const Box& b)
{
    if (IsEmpty(a)) {
        return b;
    }
    if (IsEmpty(b)) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Boxes spanning columns 0 to 10 and 20 to 30 give left 20 and right 10, which is returned as a
// plain empty box rather than a crossed one.
Box Intersect(const Box& a, const Box& b)
{
    const Box box = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
    return IsEmpty(box) ? Box{} : box;
}

void Begin(Raster& raster, const Canvas& canvas)
{
    // Must run before the base is replaced, as layers still open are wiped by the old base's row
    // width.
    End(raster);
    raster.base = canvas;
    SizeTiles(raster.drawn, canvas.width, canvas.height);
}

// Drops layers still open without compositing them. Closed ones need no wiping, since PopLayer has
// already done it.
void End(Raster& raster)
{
    for (int k = 0; k < raster.depth; ++k) {
        ZeroBox(raster.layers[static_cast<size_t>(k)], raster.base.width);
    }
    raster.depth = 0;
}

// Overwrites the target's pixels rather than blending, so a transparent colour erases what was
// there.
void Clear(Raster& raster, const Box& area, Colour colour)
{
    const Canvas canvas = Target(raster);
    const Box box = Intersect(area, {0, 0, canvas.width, canvas.height});
    const uint32_t pixel = SolidPixel(colour);
    for (int y = box.top; y < box.bottom; ++y) {
        uint32_t* row = canvas.pixels + static_cast<size_t>(y) * canvas.stride;
        if (pixel == 0u) {
            // Transparent, as nearly every clear is: the C library's fastest fill.
            std::memset(row + box.left, 0, static_cast<size_t>(box.right - box.left) * sizeof(uint32_t));
        } else {
            std::fill(row + box.left, row + box.right, pixel);
        }
    }
    // A layer's clear is composited with it; the canvas's own is its
    // caller's to account for.
    if (raster.depth > 0) {
        MarkDrawn(raster, box);
    }
}

void PushLayer(Raster& raster)
{
    const size_t size = static_cast<size_t>(raster.base.width) * static_cast<size_t>(raster.base.height);
    if (raster.layers.size() <= static_cast<size_t>(raster.depth)) {
        raster.layers.emplace_back();
    }
    Layer& layer = raster.layers[static_cast<size_t>(raster.depth)];
    // Only the pixel count matters: a buffer used at 100 by 50 serves 50 by 100 as it is, because
    // a closed layer is all zeros and its row width is taken from the base each time.
    if (layer.pixels.size() != size) {
        layer.pixels.assign(size, 0u);
        layer.drawn = {};
    }
    ++raster.depth;
}

void PopLayer(Raster& raster, float opacity)
{
    if (raster.depth == 0) {
        return;
    }
    Layer& layer = raster.layers[static_cast<size_t>(raster.depth - 1)];
    // The depth drops first, so that Target and MarkDrawn below both mean the surface under this
    // layer.
    --raster.depth;
    const Canvas canvas = Target(raster);
    const uint32_t m = Channel16To8(std::isnan(opacity) ? 0.0 : static_cast<double>(opacity));
    for (int y = layer.drawn.top; y < layer.drawn.bottom && m > 0; ++y) {
        const uint32_t* from = layer.pixels.data() + static_cast<size_t>(y) * canvas.width;
        uint32_t* to = canvas.pixels + static_cast<size_t>(y) * canvas.stride;
        for (int x = layer.drawn.left; x < layer.drawn.right; ++x) {
            // A zero premultiplied pixel adds nothing under source-over, so it is skipped.
            if (from[x] != 0u) {
                to[x] = Over(m == 255 ? from[x] : Scale(from[x], m), to[x]);
            }
        }
    }
    if (m > 0) {
        MarkDrawn(raster, layer.drawn);
    }
    // Done even when the opacity is 0 or NaN and nothing was painted, since the next PushLayer
    // takes the buffer as it finds it.
    ZeroBox(layer, canvas.width);
}

void PrepareCover(Raster& raster)
{
    const int width = raster.base.width;
    const int height = raster.base.height;
    const size_t size = CoverStride(raster) * static_cast<size_t>(height);
    // While the size stays the same nothing is reset here; the painting functions leave the spans
    // and sides empty for the next shape.
    if (raster.cover.size() != size) {
        raster.cover.assign(size, 0.0f);
        // An empty row has its left edge past every column and its right edge at 0, so gathering
        // can widen it by plain minimum and maximum; top and bottom start crossed for the same
        // reason.
        raster.spanLeft.assign(static_cast<size_t>(height), width + kCoverPadding);
        raster.spanRight.assign(static_cast<size_t>(height), 0);
        raster.rowLeft.assign(static_cast<size_t>(height), 0);
        raster.rowRight.assign(static_cast<size_t>(height), 0);
        for (int side = 0; side < 2; ++side) {
            raster.sideLeft[side].assign(static_cast<size_t>(height), width + kCoverPadding);
            raster.sideRight[side].assign(static_cast<size_t>(height), 0);
        }
        raster.top = height;
        raster.bottom = 0;
    }
}

void PaintCover(Raster& raster, const Source& source)
{
    const Canvas canvas = Target(raster);
    const bool gradient = source.ramp != nullptr;
    const uint32_t colour = gradient ? 0u : SolidPixel(source.colour);
    const size_t stride = CoverStride(raster);
    const RowLoops& loops = Loops();
    int* const spanLeft = raster.spanLeft.data();
    int* const spanRight = raster.spanRight.data();
    const int width = canvas.width;
    const bool antialias = raster.antialias;
    const auto step = static_cast<float>(source.gx);
    float* cover = raster.cover.data() + static_cast<size_t>(raster.top) * stride;
    uint32_t* row = canvas.pixels + static_cast<size_t>(raster.top) * canvas.stride;
    RowMarks marks(raster);
    for (int y = raster.top; y < raster.bottom; ++y, cover += stride, row += canvas.stride) {
        const int left = spanLeft[y], right = spanRight[y];
        // The coverage is warm from gathering; the pixels are not.
        if (const int ahead = y + kPixelRowsAhead; ahead < raster.bottom && spanLeft[ahead] < width) {
            const uint32_t* pixels = row + kPixelRowsAhead * static_cast<size_t>(canvas.stride);
            PrefetchSpan(pixels + spanLeft[ahead], pixels + std::min(spanRight[ahead], width) - 1);
        }
        if (left < right) {
            // Whole groups of eight where the row has them: lanes past the
            // span hold no coverage and leave their pixels alone, and no
            // loop over the last few pixels is left to guess its length.
            const int end = std::min(left + ((right - left + 7) & ~7), width);
            if (gradient) {
                // Worked out afresh from y at the height of the pixel centres, rather than added
                // up row by row, so rounding errors do not build up down the shape.
                const auto rowStart = static_cast<float>(source.gy * (y + 0.5) + source.g0);
                loops.paintRowRamp(row, cover, left, end, source.ramp, kRampSize, rowStart, step, antialias);
            } else {
                loops.paintRowSolid(row, cover, left, end, colour, antialias);
            }
            // Coverage in the padding past the canvas is never handed to the row loops. At width
            // 100 a span from 90 to 103 would end at 106, is cut to 100, and columns 100 to 102
            // are zeroed here.
            if (end < right) {
                std::fill(cover + end, cover + right, 0.0f);
            }
            marks.Add(y, left, std::min(right, width));
        }
        spanLeft[y] = static_cast<int>(stride);
        spanRight[y] = 0;
    }
    raster.top = canvas.height;
    raster.bottom = 0;
}

namespace {

// One row of a convex fill; false when its sides overlap, and the row
// needs the general sums.
bool PaintConvexRow(Raster& raster, const RowLoops& loops, const Canvas& canvas, int y, const Source& source,
                    uint32_t colour)
{
    const size_t row = static_cast<size_t>(y);
    int firstLeft = raster.sideLeft[0][row], firstRight = raster.sideRight[0][row];
    int secondLeft = raster.sideLeft[1][row], secondRight = raster.sideRight[1][row];
    if (secondLeft < firstLeft) {
        std::swap(firstLeft, secondLeft);
        std::swap(firstRight, secondRight);
    }
    // Every refusal comes before a cell is changed, so the caller can still sum the row from its
    // start. Sides that merely touch are accepted; a gradient is refused because the run between
    // the sides is painted in a single colour.
    if (firstLeft >= firstRight || secondLeft >= secondRight || firstRight > secondLeft || source.ramp) {
        return false;
    }
    float* cell = CoverRow(raster, y);
    uint32_t* pixels = canvas.pixels + row * static_cast<size_t>(canvas.stride);
    // The running sum at the end of the first side is the coverage of everything up to the second,
    // which must carry on from it; the cells between are not visited.
    const float sum = SumCells(cell, firstLeft, firstRight, 0.0f);
    SumCells(cell, secondLeft, secondRight, sum);
    const float inside = std::min(1.0f, std::fabs(sum));
    const int end = std::min(secondRight, canvas.width);
    // The inside between the sides; the sides widen into it to whole groups
    // of four, so the vector loop leaves no pixels to the scalar one, and a
    // short inside goes with them.
    const int gapLeft = std::min(firstRight, end), gapRight = std::min(secondLeft, end);
    // An empty run by default. With firstLeft 10, gapLeft 13, gapRight 37 and end 42, the run
    // becomes 14 to 34, leaving 4 columns on its left and 8 on its right.
    int runLeft = gapRight, runRight = gapRight;
    if (gapRight - gapLeft >= 8) {
        runLeft = std::min(gapRight, firstLeft + ((gapLeft - firstLeft + 3) & ~3));
        runRight = std::max(runLeft, end - ((end - gapRight + 3) & ~3));
    }
    // Only the cells the widened sides take in are filled, and those under the run stay untouched.
    // When the run is empty, this first fill covers the whole gap and the second does nothing.
    std::fill(cell + gapLeft, cell + runLeft, inside);
    std::fill(cell + runRight, cell + gapRight, inside);
    const uint32_t m = CoverageByte(inside, raster.antialias);
    if (runLeft < runRight) {
        loops.paintRowSolid(pixels, cell, firstLeft, runLeft, colour, raster.antialias);
        if (m > 0) {
            loops.paintRunSolid(pixels, runLeft, runRight, m == 255 ? colour : Scale(colour, m));
        }
        loops.paintRowSolid(pixels, cell, runRight, end, colour, raster.antialias);
    } else {
        loops.paintRowSolid(pixels, cell, firstLeft, end, colour, raster.antialias);
    }
    std::fill(cell + end, cell + secondRight, 0.0f);
    return true;
}

}  // namespace

// Paints each row from its two sides where PaintConvexRow can, and leaves the other rows as summed
// spans for PaintCover.
void PaintConvexCover(Raster& raster, const Source& source)
{
    const Canvas canvas = Target(raster);
    const uint32_t colour = source.ramp ? 0u : SolidPixel(source.colour);
    const int reset = raster.base.width + kCoverPadding;
    const RowLoops& loops = Loops();
    RowMarks marks(raster);
    for (int y = raster.top; y < raster.bottom; ++y) {
        const size_t row = static_cast<size_t>(y);
        const int left = std::min(raster.sideLeft[0][row], raster.sideLeft[1][row]);
        const int right = std::max(raster.sideRight[0][row], raster.sideRight[1][row]);
        if (PaintConvexRow(raster, loops, canvas, y, source, colour)) {
            marks.Add(y, left, std::min(right, canvas.width));
        } else if (left < right) {
            // Overlapping sides: the general sums, painted with the rest below.
            raster.spanLeft[row] = left;
            raster.spanRight[row] = right;
            SumCells(CoverRow(raster, y), left, right, 0.0f);
        }
        for (int side = 0; side < 2; ++side) {
            // Every row's sides are emptied, whichever way it was painted, or they would widen the
            // next shape's.
            raster.sideLeft[side][row] = reset;
            raster.sideRight[side][row] = 0;
        }
    }
    // Rows already painted kept their empty spans and are passed over. The call is needed even
    // when no row was left, because it also resets top and bottom.
    PaintCover(raster, source);
}

}  // namespace port::raster
