// The loops nearly all of a frame's time is spent in (a band's coverage,
// painting through coverage or along a gradient, painting a run), each in
// vector forms (SSE2, which every x86-64 has, and AVX2 where the processor
// has it) and a scalar form that gives the same bits; the vector forms fall
// back to the scalar one for the last pixels of a row and on other
// processors.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "raster/coverage.h"
#include "raster/raster.h"

namespace port::raster {

// A stroke's straight piece: a band with flat ends.
struct Band {
    float ax, ay;       // start
    float ux, uy;       // unit direction
    float length;
    float half;         // half the stroke width
    float extendStart;  // how far a flat end reaches past its point
    float extendEnd;
    bool roundStart;    // a round end: beyond its point, the disc of the half width
    bool roundEnd;
    float inverseUx;  // 1 / ux and 1 / uy, zero where that is not wanted
    float inverseUy;
    Spread spread;  // of the direction, which is also the normal's
    // A round end's disc lies within the width of the band that goes on
    // from it, whose body gives the whole width to a pixel centred on its
    // side of the joint, so the end leaves such pixels alone: before the
    // start where q . prev <= prevLimit, past the end where q . next >=
    // nextLimit, q from (ax, ay) and prev and next the neighbours'
    // directions. Limits of -1e30 and 1e30: no neighbour.
    float prevX, prevY, prevLimit;
    float nextX, nextY, nextLimit;
};

// The columns a band reaches in rows first..last-1: row y from left[y] to
// right[y] - 1, empty where right[y] <= left[y].
struct BandSpans {
    int first;
    int last;
    const int* left;
    const int* right;
};

// Where a slanted band's pixel centres may lie in row y: between
// centre - spread and centre + spread and between the lines from its two
// ends, every bound moving by the same amount from one row to the next
// (row 0's given).
struct RowLines {
    float centre, centreStep, spread;
    float start, end, endStep;
};

// Sets left[y] and right[y] for rows first..last-1 to the columns of row y
// whose pixel centres lie within the lines, from the first in whole groups
// of four (the rows have room past the canvas for them), both zero where
// none are; widens the spans spanLeft[y]..spanRight[y] to hold them.
// Returns how many columns that makes.
long SpanRows(const RowLines& lines, int first, int last, int width, int* left, int* right, int* spanLeft,
              int* spanRight);
long SpanRowsScalar(const RowLines& lines, int first, int last, int width, int* left, int* right, int* spanLeft,
                    int* spanRight);

// Raises the coverage in each span (cover + y * stride is row y, pixel
// centres at y + 0.5) to the band's where that is larger: between its ends
// the area across the band times the area along it; beyond a round end the
// area behind the disc's tangent nearest the pixel. It may read, and leaves
// as they are, up to four floats past a span's end: the rows have room.
void BandRowsScalar(const Band& band, const BandSpans& spans, float* cover, size_t stride);

// Paints `colour` (premultiplied BGRA) straight onto the pixels of each
// span (pixels + y * stride is row y), kept within `width` columns, through
// the band's coverage: what BandRows into clear coverage and PaintRowSolid
// over it would give, without the coverage.
void PaintBandScalar(const Band& band, const BandSpans& spans, uint32_t* pixels, size_t stride, int width,
                     uint32_t colour);

// The columns of a row that a disc of a stack (FillDiscs) reaches: those
// whose pixels it may cover some of, and within them those it covers
// whole (none when innerLeft >= innerRight).
struct DiscColumns {
    int outerLeft;
    int outerRight;
    int innerLeft;
    int innerRight;
};

// One row of a disc stack.
struct DiscRow {
    float cx;                     // the centre's column, and
    float dy;                     // the row's pixel centres' distance below it
    float squash;                 // 1 / the discs' aspect: their shape made round
    const Disc* discs;            // the stack, largest first
    const DiscColumns* columns;   // each disc's in this row, each within the one before
    int count;                    // of the discs reaching the row
    const uint32_t* colours;      // each disc's colour at its alpha, premultiplied BGRA
    const uint32_t* onClear;      // for each k, what discs 0..k-1 give over nothing
};

// Paints row[left..right) with each disc in turn: whole where it covers a
// pixel whole, through its coverage where it may cover some, not at all
// elsewhere; as PaintRunSolid and PaintRowSolid would paint them one after
// the other.
void DiscRowScalar(const DiscRow& row, uint32_t* pixels, int left, int right);

// One row of a ring (StrokeRing): the band of half-width `half` about a
// circle.
struct RingRow {
    float cx;  // the centre's column, and
    float dy;  // the row's pixel centres' distance below it
    float radius;
    float half;
    uint32_t colour;  // premultiplied BGRA
};

// Paints the ring's colour over row[left..right) through its coverage of
// each pixel, as PaintRowSolid would.
void RingRowScalar(const RingRow& row, uint32_t* pixels, int left, int right);

// Paints `colour` (premultiplied BGRA) over row[left..right) through the
// coverage there, source-over in 8-bit arithmetic, and zeroes the coverage.
// Without antialiasing a pixel is covered from half on.
void PaintRowSolidScalar(uint32_t* row, float* cover, int left, int right, uint32_t colour, bool antialias);

// The same with a gradient's colours: pixel x takes ramp[k] for the
// parameter t = rowStart + step * (x + 0.5), k = t * (size - 1) rounded and
// kept within the ramp.
void PaintRowRampScalar(uint32_t* row, float* cover, int left, int right, const uint32_t* ramp, int size,
                        float rowStart, float step, bool antialias);

// Pixels this close to an inner corner's point take the union there
// (InnerCornerCoverage); only near the corner, and only where both bands
// reach well past it, is the wedge beyond both edges the whole story.
constexpr float kNearCorner = 1.25f;

// Area of the unit pixel centred at (px, py) on the far side of both lines
// n . q = offset (n unit, far side where n . q > offset): the pixel clipped
// by each line in turn.
inline float AreaBeyondBoth(float px, float py, const float (&n)[2][2], const float (&offset)[2])
{
    float xs[8] = {px - 0.5f, px + 0.5f, px + 0.5f, px - 0.5f};
    float ys[8] = {py - 0.5f, py - 0.5f, py + 0.5f, py + 0.5f};
    int count = 4;
    for (int line = 0; line < 2 && count > 0; ++line) {
        float cx[8], cy[8];
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            const int j = (k + 1) % count;
            const float dk = n[line][0] * xs[k] + n[line][1] * ys[k] - offset[line];
            const float dj = n[line][0] * xs[j] + n[line][1] * ys[j] - offset[line];
            if (dk > 0.0f) {
                cx[kept] = xs[k];
                cy[kept++] = ys[k];
            }
            if ((dk > 0.0f) != (dj > 0.0f)) {
                const float f = dk / (dk - dj);
                cx[kept] = xs[k] + f * (xs[j] - xs[k]);
                cy[kept++] = ys[k] + f * (ys[j] - ys[k]);
            }
        }
        count = kept < 8 ? kept : 8;
        for (int k = 0; k < count; ++k) {
            xs[k] = cx[k];
            ys[k] = cy[k];
        }
    }
    float area2 = 0.0f;
    for (int k = 0; k < count; ++k) {
        const int j = (k + 1) % count;
        area2 += xs[k] * ys[j] - xs[j] * ys[k];
    }
    return 0.5f * std::fabs(area2);
}

// Coverage c of the pixel centred at (px, py), raised to the union's near
// the corner.
inline float InnerCornerCoverage(const InnerCorner& corner, float px, float py, float c)
{
    const float dx = corner.x - px, dy = corner.y - py;
    if (std::sqrt(dx * dx + dy * dy) > kNearCorner) {
        return c;
    }
    return Max(c, 1.0f - AreaBeyondBoth(px, py, corner.n, corner.offset));
}

// One stroke of a thin figure (StrokePair).
struct ThinPen {
    float half;         // half its width
    bool wide;          // whether half reaches past any pixel's half width
    bool flatStart;     // the figure's start a flat end reaching extendStart past its point, not round
    bool flatEnd;
    float extendStart;
    float extendEnd;
};

// One row of a thin figure stroked twice: the lines that reach it, and
// what each stroke paints with.
struct ThinRow {
    float py;                  // the row's pixel centres
    const ThinLine* lines;     // the figure's, in order
    int last;                  // the index of its last
    Spread ends[2];            // of the first line's direction and of the last's
    const LineReach* reaches;  // the lines that reach the row, by their left column
    int count;
    ThinPen pens[2];           // the first stroke's, then the second's over it
    const InnerCorner* corners[2];  // each stroke's inner corners near the row
    int cornerCount[2];
    uint32_t first;            // the first stroke's colour, premultiplied BGRA
    uint32_t second;           // the second's, without a ramp
    const uint32_t* ramp;      // the second's gradient (kRampSize colours), or null
    float rowStart;            // its parameter at x = 0 on this row, and
    float step;                // how much it grows from one column to the next
};

// Paints row[left..right) with both strokes of the thin figure, each pixel
// once: the first stroke's colour through its coverage, then the second's
// through its own, source-over as PaintRowSolid (or PaintRowRamp) would.
// A pixel's coverage comes from the nearest of the lines whose reach holds
// it: its distance d to the figure's centre line, across the pixel seen
// along the direction d is measured in (the line's normal beside the line,
// else from its nearer end); where that is a flat end of the figure, the
// area across the line times the area along it, or what the figure's
// other lines give if more; near an inner corner, the union there if more.
void ThinRowScalar(const ThinRow& row, uint32_t* pixels, int left, int right);

// Paints `colour` (premultiplied BGRA, already scaled by its coverage)
// over row[left..right), source-over.
void PaintRunSolidScalar(uint32_t* row, int left, int right, uint32_t colour);

// The widths the loops above can work at: one pixel at a time (the scalar
// forms), four (SSE2) or eight (AVX2, only where the processor has it).
enum class Lanes { One, Four, Eight };
bool HasLanes(Lanes lanes);

// The loops at one width, each doing what its scalar form above does, to
// the bit.
struct RowLoops {
    void (*bandRows)(const Band& band, const BandSpans& spans, float* cover, size_t stride);
    void (*paintRowSolid)(uint32_t* row, float* cover, int left, int right, uint32_t colour, bool antialias);
    void (*paintRowRamp)(uint32_t* row, float* cover, int left, int right, const uint32_t* ramp, int size,
                         float rowStart, float step, bool antialias);
    void (*paintRunSolid)(uint32_t* row, int left, int right, uint32_t colour);
    void (*discRow)(const DiscRow& row, uint32_t* pixels, int left, int right);
    void (*ringRow)(const RingRow& row, uint32_t* pixels, int left, int right);
    void (*paintBand)(const Band& band, const BandSpans& spans, uint32_t* pixels, size_t stride, int width,
                      uint32_t colour);
    void (*thinRow)(const ThinRow& row, uint32_t* pixels, int left, int right);
};
// The loops of that width, or of the next narrower one there is.
const RowLoops& LoopsOf(Lanes lanes);
// The widest loops there are: what drawing uses. Taken once per shape, as
// the choice costs a little.
const RowLoops& Loops();

// A tick starts with cold caches, and a shape's rows lie a whole canvas
// row apart, where no hardware prefetch looks: so the loops going down a
// shape ask for the lines of a row this many rows ahead while they work on
// this one, coverage rows fewer as a band's rows are few.
constexpr int kCoverRowsAhead = 3;
constexpr int kPixelRowsAhead = 6;

// Asks for the lines holding the first and the last of a span, about to be
// written; a span of a few pixels seldom spans more.
inline void PrefetchSpan(const void* first, const void* last)
{
    __builtin_prefetch(first, 1);
    __builtin_prefetch(last, 1);
}

// Coverage as the 8-bit mask value; nothing for NaN.
inline uint32_t CoverageByte(float coverage, bool antialias)
{
    if (!antialias) {
        return coverage >= 0.5f ? 255u : 0u;
    }
    return static_cast<uint32_t>(Min(Max(coverage, 0.0f), 1.0f) * 255.0f + 0.5f);
}

// x * y / 255, rounded, for 8-bit x and y.
inline uint32_t MulUn8(uint32_t x, uint32_t y)
{
    const uint32_t t = x * y + 0x80u;
    return ((t >> 8) + t) >> 8;
}

// Each channel of a premultiplied pixel times m / 255.
inline uint32_t Scale(uint32_t pixel, uint32_t m)
{
    return MulUn8(pixel & 0xffu, m) | MulUn8((pixel >> 8) & 0xffu, m) << 8 | MulUn8((pixel >> 16) & 0xffu, m) << 16 |
           MulUn8(pixel >> 24, m) << 24;
}

inline uint32_t Over(uint32_t source, uint32_t destination)
{
    return source + Scale(destination, 255u - (source >> 24));
}

}  // namespace port::raster
