/*
 * Works out which columns of each row a slanted band can touch, holds the scalar row loops, and
 * picks the table of loops that drawing calls through. SpanRows has to run before a band is drawn,
 * since the left and right arrays it fills are what BandSpans points at. The band loops then raise
 * coverage for the row painters to blend and clear, or paintBand skips the coverage buffer and
 * goes straight to pixels. SpanRows is fixed when the code is built, while the other loops are
 * chosen at run time by LoopsOf.
 */
#include "raster/rows.h"

#include <algorithm>
#include <cmath>

#include "raster/band_rows.h"
#include "raster/disc_rows.h"
#include "raster/paint_rows.h"
#include "raster/thin_rows.h"

namespace port::raster {

long SpanRowsScalar(const RowLines& lines, int first, int last, int width, int* left, int* right, int* spanLeft,
                    int* spanRight)
{
    long columns = 0;
    const float size = static_cast<float>(width);
    for (int y = first; y < last; ++y) {
        const float row = static_cast<float>(y);
        const float centre = lines.centre + row * lines.centreStep;
        const float x0 = lines.start + row * lines.endStep, x1 = lines.end + row * lines.endStep;
        const float lo = Max(centre - lines.spread, Min(x0, x1));
        const float hi = Min(centre + lines.spread, Max(x0, x1));
        // The columns whose pixel centres x + 0.5 lie within lo..hi.
        const float loClamped = Min(Max(lo - 0.5f, 0.0f), size), hiClamped = Min(Max(hi + 0.5f, 0.0f), size);
        // Clamping to 0..width first keeps the casts in range and makes truncation a floor. With
        // lo = 2.7 and hi = 8.2 in a wide row, the clamped values are 2.2 and 8.7, so l starts at
        // 2 and r is 8, one past column 7, whose centre is 7.5.
        int l = static_cast<int>(loClamped);
        int r = static_cast<int>(hiClamped);
        // Turns the floor into a ceiling: 2 < 2.2 raises l to 3, whose centre 3.5 is the first at
        // or past 2.7.
        l += static_cast<int>(static_cast<float>(l) < loClamped);
        // Written as a negation so that a NaN bound also counts as empty. An empty row leaves the
        // spans alone, as its zeros would otherwise pull spanLeft to column 0.
        if (!(lo <= hi) || l >= r) {
            l = 0;
            r = 0;
        } else {
            // Columns 3..7 are five, so r becomes 3 + 8 = 11. The result can pass width by up to
            // three, and the returned count includes the added columns.
            r = l + ((r - l + 3) & ~3);
            spanLeft[y] = std::min(spanLeft[y], l);
            spanRight[y] = std::max(spanRight[y], r);
        }
        left[y] = l;
        right[y] = r;
        columns += r - l;
    }
    return columns;
}

void BandRowsScalar(const Band& band, const BandSpans& spans, float* cover, size_t stride)
{
    for (int y = spans.first; y < spans.last; ++y) {
        // Both the buffer and the span arrays are indexed by the canvas row y, not by y -
        // spans.first, so cover must point at row 0.
        BandRowScalar(band, cover + static_cast<size_t>(y) * stride, spans.left[y], spans.right[y],
                      static_cast<float>(y) + 0.5f);
    }
}

void ThinRowScalar(const ThinRow& row, uint32_t* pixels, int left, int right)
{
    ThinRowOne(row, pixels, left, right);
}

void DiscRowScalar(const DiscRow& row, uint32_t* pixels, int left, int right)
{
    DiscRowOne(row, pixels, left, right);
}

void RingRowScalar(const RingRow& row, uint32_t* pixels, int left, int right)
{
    RingRowOne(row, pixels, left, right);
}

void PaintBandScalar(const Band& band, const BandSpans& spans, uint32_t* pixels, size_t stride, int width,
                     uint32_t colour)
{
    for (int y = spans.first; y < spans.last; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * stride;
        // Spans are rounded up to whole groups and may pass the canvas edge, so the right bound is
        // cut to width here to keep writes off pixels beyond the row.
        PaintBandRowScalar(band, row, spans.left[y], std::min(spans.right[y], width), static_cast<float>(y) + 0.5f,
                           colour);
    }
}

bool HasLanes(Lanes lanes)
{
#if defined(ZUVO_RASTER_AVX2)
    // Asked once: the processor does not change.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
#else
    // Without the macro EightLanes is not built, so the answer is no whatever the processor can
    // do.
    constexpr bool hasAvx2 = false;
#endif
#if defined(__SSE2__)
    constexpr bool hasSse2 = true;
#else
    constexpr bool hasSse2 = false;
#endif
    return lanes == Lanes::One || (lanes == Lanes::Four && hasSse2) || (lanes == Lanes::Eight && hasAvx2);
}

void PaintRowSolidScalar(uint32_t* row, float* cover, int left, int right, uint32_t colour, bool antialias)
{
    for (int x = left; x < right; ++x) {
        const uint32_t m = CoverageByte(cover[x], antialias);
        // Cleared even when the mask value is 0: a coverage of 0.001 rounds to 0 yet would stay
        // behind and add to a later shape.
        cover[x] = 0.0f;
        if (m != 0) {
            // Over adds channels without clamping, which cannot overflow as long as no colour
            // channel exceeds its alpha. An opaque colour at m = 128 scales to alpha 128, leaving
            // 127/255 of the destination.
            row[x] = Over(m == 255 ? colour : Scale(colour, m), row[x]);
        }
    }
}

void PaintRowRampScalar(uint32_t* row, float* cover, int left, int right, const uint32_t* ramp, int size,
                        float rowStart, float step, bool antialias)
{
    const float last = static_cast<float>(size - 1);
    for (int x = left; x < right; ++x) {
        const uint32_t m = CoverageByte(cover[x], antialias);
        cover[x] = 0.0f;
        if (m == 0) {
            continue;
        }
        // Computed from x each time instead of by repeated addition, so a pixel's colour does not
        // depend on where the run starts.
        const float t = rowStart + step * (static_cast<float>(x) + 0.5f);
        // With 256 entries, t = 0.5 gives 127.5 + 0.5 and picks entry 128, while t = 1 gives 255.5
        // and is held to 255. The clamp comes before the cast, so parameters outside 0..1 take the
        // end colours. The ramp needs at least one entry.
        const uint32_t colour = ramp[static_cast<int>(Min(Max(t * last + 0.5f, 0.0f), last))];
        row[x] = Over(m == 255 ? colour : Scale(colour, m), row[x]);
    }
}

void PaintRunSolidScalar(uint32_t* row, int left, int right, uint32_t colour)
{
    for (int x = left; x < right; ++x) {
        row[x] = Over(colour, row[x]);
    }
}

#if defined(__SSE2__)
namespace {

// The smaller and larger of two sets of four integers (SSE2 has no pminsd).
inline __m128i MinLanes(__m128i a, __m128i b)
{
    // The comparison sets all bits in lanes where a > b, and that mask takes b there and a
    // elsewhere.
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
}

inline __m128i MaxLanes(__m128i a, __m128i b)
{
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

}  // namespace

long SpanRows(const RowLines& lines, int first, int last, int width, int* left, int* right, int* spanLeft,
              int* spanRight)
{
    const __m128 centre = _mm_set1_ps(lines.centre), centreStep = _mm_set1_ps(lines.centreStep);
    const __m128 spread = _mm_set1_ps(lines.spread);
    const __m128 start = _mm_set1_ps(lines.start), end = _mm_set1_ps(lines.end), endStep = _mm_set1_ps(lines.endStep);
    const __m128 zero = _mm_setzero_ps(), size = _mm_set1_ps(static_cast<float>(width)), half = _mm_set1_ps(0.5f);
    const __m128i three = _mm_set1_epi32(3), groups = _mm_set1_epi32(~3);
    __m128i columns = _mm_setzero_si128();
    // Rows y..y+3, of which those from `counted` on are added to the count.
    const auto group = [&](int y, int counted) {
        const __m128i rows = _mm_setr_epi32(y, y + 1, y + 2, y + 3);
        const __m128 row = _mm_cvtepi32_ps(rows);
        const __m128 middle = _mm_add_ps(centre, _mm_mul_ps(row, centreStep));
        const __m128 x0 = _mm_add_ps(start, _mm_mul_ps(row, endStep)), x1 = _mm_add_ps(end, _mm_mul_ps(row, endStep));
        // Operand order as the scalar Min and Max pick.
        const __m128 lo = _mm_max_ps(_mm_sub_ps(middle, spread), _mm_min_ps(x0, x1));
        const __m128 hi = _mm_min_ps(_mm_add_ps(middle, spread), _mm_max_ps(x0, x1));
        const __m128 loClamped = _mm_min_ps(_mm_max_ps(_mm_sub_ps(lo, half), zero), size);
        const __m128i r = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(hi, half), zero), size));
        __m128i l = _mm_cvttps_epi32(loClamped);
        // A true comparison is all ones, which is -1 as an integer, so subtracting it adds one:
        // the scalar form's ceiling step.
        l = _mm_sub_epi32(l, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(l), loClamped)));
        const __m128i some = _mm_and_si128(_mm_castps_si128(_mm_cmple_ps(lo, hi)), _mm_cmplt_epi32(l, r));
        const __m128i whole = _mm_add_epi32(l, _mm_and_si128(_mm_add_epi32(_mm_sub_epi32(r, l), three), groups));
        const __m128i ls = _mm_and_si128(some, l), rs = _mm_and_si128(some, whole);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + y), ls);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + y), rs);
        // Selects rows >= counted. For rows 0..9 the final call is group(6, 8), which recomputes
        // rows 6 and 7 but counts only 8 and 9.
        const __m128i count = _mm_cmpgt_epi32(rows, _mm_set1_epi32(counted - 1));
        columns = _mm_add_epi32(columns, _mm_and_si128(count, _mm_sub_epi32(rs, ls)));
        __m128i* spanL = reinterpret_cast<__m128i*>(spanLeft + y);
        __m128i* spanR = reinterpret_cast<__m128i*>(spanRight + y);
        const __m128i oldL = _mm_loadu_si128(spanL), oldR = _mm_loadu_si128(spanR);
        // Lanes with no columns keep their old span, matching the branch the scalar form skips.
        _mm_storeu_si128(spanL, _mm_or_si128(_mm_and_si128(some, MinLanes(oldL, l)), _mm_andnot_si128(some, oldL)));
        _mm_storeu_si128(spanR, _mm_or_si128(_mm_and_si128(some, MaxLanes(oldR, whole)), _mm_andnot_si128(some, oldR)));
    };
    int y = first;
    for (; y + 4 <= last; y += 4) {
        group(y, y);
    }
    long rest = 0;
    // With fewer than four rows in all, last - 4 would fall before first and overwrite bounds of
    // rows not asked for, so the scalar form takes them. When no rows are left over it gets an
    // empty range and returns 0.
    if (y < last && last - first >= 4) {
        // The last rows as the last four, again for those done already:
        // their bounds come out the same, and widen nothing further.
        group(last - 4, y);
    } else {
        rest = SpanRowsScalar(lines, y, last, width, left, right, spanLeft, spanRight);
    }
    alignas(16) int sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), columns);
    return static_cast<long>(sums[0]) + sums[1] + sums[2] + sums[3] + rest;
}

#else

long SpanRows(const RowLines& lines, int first, int last, int width, int* left, int* right, int* spanLeft,
              int* spanRight)
{
    return SpanRowsScalar(lines, first, last, width, left, right, spanLeft, spanRight);
}

#endif

namespace {

// Entries are matched to RowLoops by position. Each member has a different signature, so two
// swapped entries fail to compile.
constexpr RowLoops kOneLane = {BandRowsScalar, PaintRowSolidScalar, PaintRowRampScalar, PaintRunSolidScalar,
                               DiscRowScalar,  RingRowScalar,       PaintBandScalar,    ThinRowScalar};
#if defined(__SSE2__)
constexpr RowLoops kFourLanes = {BandRowsIn<Four>,      PaintRowSolidIn<Four>, PaintRowRampIn<Four>,
                                 PaintRunSolidIn<Four>, DiscRowIn<Four>,       RingRowIn<Four>,
                                 PaintBandIn<Four>,     ThinRowIn<Four>};
#endif

}  // namespace

const RowLoops& LoopsOf(Lanes lanes)
{
#if defined(ZUVO_RASTER_AVX2)
    if (lanes == Lanes::Eight && HasLanes(Lanes::Eight)) {
        return EightLanes();
    }
#endif
#if defined(__SSE2__)
    // Also catches a request for eight lanes that was not met above, so it drops to four before
    // one.
    if (lanes != Lanes::One) {
        return kFourLanes;
    }
#endif
    return kOneLane;
}

const RowLoops& Loops()
{
    // Chosen once: the processor does not change.
    static const RowLoops& widest = LoopsOf(Lanes::Eight);
    return widest;
}

}  // namespace port::raster
