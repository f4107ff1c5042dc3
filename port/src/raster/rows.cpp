#include "raster/rows.h"

#include <algorithm>
#include <cmath>

#include "raster/band_rows.h"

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
        const float loClamped = Min(Max(lo, 0.0f), size), hiClamped = Min(Max(hi, 0.0f), size);
        int l = static_cast<int>(loClamped), r = static_cast<int>(hiClamped);
        r += static_cast<int>(static_cast<float>(r) < hiClamped);
        if (!(lo <= hi) || l >= r) {
            l = 0;
            r = 0;
        } else {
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
        BandRowScalar(band, cover + static_cast<size_t>(y) * stride, spans.left[y], spans.right[y],
                      static_cast<float>(y) + 0.5f);
    }
}

bool HasLanes(Lanes lanes)
{
#if defined(ZUVO_RASTER_AVX2)
    // Asked once: the processor does not change.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
#else
    constexpr bool hasAvx2 = false;
#endif
#if defined(__SSE2__)
    constexpr bool hasSse2 = true;
#else
    constexpr bool hasSse2 = false;
#endif
    return lanes == Lanes::One || (lanes == Lanes::Four && hasSse2) || (lanes == Lanes::Eight && hasAvx2);
}

void BandRowsWith(Lanes lanes, const Band& band, const BandSpans& spans, float* cover, size_t stride)
{
#if defined(ZUVO_RASTER_AVX2)
    if (lanes == Lanes::Eight && HasLanes(Lanes::Eight)) {
        BandRowsEight(band, spans, cover, stride);
        return;
    }
#endif
#if defined(__SSE2__)
    if (lanes != Lanes::One) {
        BandRowsIn<Four>(band, spans, cover, stride);
        return;
    }
#endif
    BandRowsScalar(band, spans, cover, stride);
}

void BandRows(const Band& band, const BandSpans& spans, float* cover, size_t stride)
{
    static const Lanes widest = HasLanes(Lanes::Eight) ? Lanes::Eight : Lanes::Four;
    BandRowsWith(widest, band, spans, cover, stride);
}

void PaintRowSolidScalar(uint32_t* row, float* cover, int left, int right, uint32_t colour, bool antialias)
{
    for (int x = left; x < right; ++x) {
        const uint32_t m = CoverageByte(cover[x], antialias);
        cover[x] = 0.0f;
        if (m != 0) {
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
        const float t = rowStart + step * (static_cast<float>(x) + 0.5f);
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

// Four pixels' premultiplied channels widened to 16 bits, two pixels a register.
inline __m128i MulUn8Lanes(__m128i x, __m128i y)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80));
    return _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(t, 8), t), 8);
}

// Source-over of `source` through masks m (each pixel's mask in its four
// lanes) onto `destination`, both two pixels of 16-bit channels.
inline __m128i OverLanes(__m128i source, __m128i m, __m128i destination)
{
    const __m128i s = MulUn8Lanes(source, m);
    // Each pixel's alpha (lane 3 of its four) into all its lanes.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(s, MulUn8Lanes(destination, keep));
}

// Four coverages as 8-bit masks, one per 32-bit lane; the coverage zeroed.
inline __m128i MaskLanes(float* cover, bool antialias)
{
    const __m128 c = _mm_loadu_ps(cover);
    _mm_storeu_ps(cover, _mm_setzero_ps());
    const __m128 half = _mm_set1_ps(0.5f);
    if (!antialias) {
        return _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(c, half)), _mm_set1_epi32(255));
    }
    const __m128 clamped = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), half));
}

bool AllZero(__m128i m)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(m, _mm_setzero_si128())) == 0xffff;
}

// Sources (four pixels) over the four pixels at `at` through masks m.
inline void OverFour(uint32_t* at, __m128i sources, __m128i m)
{
    const __m128i zero = _mm_setzero_si128();
    // Each pixel's mask into the four 16-bit lanes of its channels.
    const __m128i m16 = _mm_packs_epi32(m, m);              // m0 m1 m2 m3 m0 m1 m2 m3
    const __m128i pairs = _mm_unpacklo_epi16(m16, m16);     // m0 m0 m1 m1 m2 m2 m3 m3
    const __m128i masks01 = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i masks23 = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i low = OverLanes(_mm_unpacklo_epi8(sources, zero), masks01, _mm_unpacklo_epi8(pixels, zero));
    const __m128i high = OverLanes(_mm_unpackhi_epi8(sources, zero), masks23, _mm_unpackhi_epi8(pixels, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(low, high));
}

}  // namespace

namespace {

// The smaller and larger of two sets of four integers (SSE2 has no pminsd).
inline __m128i MinLanes(__m128i a, __m128i b)
{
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
    const __m128 zero = _mm_setzero_ps(), size = _mm_set1_ps(static_cast<float>(width));
    const __m128i three = _mm_set1_epi32(3), groups = _mm_set1_epi32(~3);
    __m128i columns = _mm_setzero_si128();
    int y = first;
    for (; y + 4 <= last; y += 4) {
        const __m128 row = _mm_cvtepi32_ps(_mm_setr_epi32(y, y + 1, y + 2, y + 3));
        const __m128 middle = _mm_add_ps(centre, _mm_mul_ps(row, centreStep));
        const __m128 x0 = _mm_add_ps(start, _mm_mul_ps(row, endStep)), x1 = _mm_add_ps(end, _mm_mul_ps(row, endStep));
        // Operand order as the scalar Min and Max pick.
        const __m128 lo = _mm_max_ps(_mm_sub_ps(middle, spread), _mm_min_ps(x0, x1));
        const __m128 hi = _mm_min_ps(_mm_add_ps(middle, spread), _mm_max_ps(x0, x1));
        const __m128 hiClamped = _mm_min_ps(_mm_max_ps(hi, zero), size);
        const __m128i l = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(lo, zero), size));
        __m128i r = _mm_cvttps_epi32(hiClamped);
        r = _mm_sub_epi32(r, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(r), hiClamped)));
        const __m128i some = _mm_and_si128(_mm_castps_si128(_mm_cmple_ps(lo, hi)), _mm_cmplt_epi32(l, r));
        const __m128i whole = _mm_add_epi32(l, _mm_and_si128(_mm_add_epi32(_mm_sub_epi32(r, l), three), groups));
        const __m128i ls = _mm_and_si128(some, l), rs = _mm_and_si128(some, whole);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + y), ls);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + y), rs);
        columns = _mm_add_epi32(columns, _mm_sub_epi32(rs, ls));
        __m128i* spanL = reinterpret_cast<__m128i*>(spanLeft + y);
        __m128i* spanR = reinterpret_cast<__m128i*>(spanRight + y);
        const __m128i oldL = _mm_loadu_si128(spanL), oldR = _mm_loadu_si128(spanR);
        _mm_storeu_si128(spanL, _mm_or_si128(_mm_and_si128(some, MinLanes(oldL, l)), _mm_andnot_si128(some, oldL)));
        _mm_storeu_si128(spanR, _mm_or_si128(_mm_and_si128(some, MaxLanes(oldR, whole)), _mm_andnot_si128(some, oldR)));
    }
    alignas(16) int sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), columns);
    return static_cast<long>(sums[0]) + sums[1] + sums[2] + sums[3] +
           SpanRowsScalar(lines, y, last, width, left, right, spanLeft, spanRight);
}

void PaintRowSolid(uint32_t* row, float* cover, int left, int right, uint32_t colour, bool antialias)
{
    const __m128i sources = _mm_set1_epi32(static_cast<int>(colour));
    int x = left;
    for (; x + 4 <= right; x += 4) {
        const __m128i m = MaskLanes(cover + x, antialias);
        if (!AllZero(m)) {
            OverFour(row + x, sources, m);
        }
    }
    PaintRowSolidScalar(row, cover, x, right, colour, antialias);
}

void PaintRunSolid(uint32_t* row, int left, int right, uint32_t colour)
{
    const __m128i sources = _mm_set1_epi32(static_cast<int>(colour));
    const uint32_t keep = 255u - (colour >> 24);
    int x = left;
    if (keep == 0) {
        for (; x + 4 <= right; x += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), sources);
        }
    } else {
        // The colour is whole everywhere in a run: only what it leaves of
        // the pixels below changes from pixel to pixel.
        const __m128i zero = _mm_setzero_si128();
        const __m128i source = _mm_unpacklo_epi8(sources, zero);
        const __m128i keeps = _mm_set1_epi16(static_cast<short>(keep));
        for (; x + 4 <= right; x += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(row + x);
            const __m128i pixels = _mm_loadu_si128(at);
            const __m128i low = _mm_add_epi16(source, MulUn8Lanes(_mm_unpacklo_epi8(pixels, zero), keeps));
            const __m128i high = _mm_add_epi16(source, MulUn8Lanes(_mm_unpackhi_epi8(pixels, zero), keeps));
            _mm_storeu_si128(at, _mm_packus_epi16(low, high));
        }
    }
    PaintRunSolidScalar(row, x, right, colour);
}

void PaintRowRamp(uint32_t* row, float* cover, int left, int right, const uint32_t* ramp, int size, float rowStart,
                  float step, bool antialias)
{
    const __m128 last = _mm_set1_ps(static_cast<float>(size - 1));
    const __m128 offsets = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f);
    const __m128 start = _mm_set1_ps(rowStart), steps = _mm_set1_ps(step), half = _mm_set1_ps(0.5f);
    int x = left;
    for (; x + 4 <= right; x += 4) {
        const __m128i m = MaskLanes(cover + x, antialias);
        if (AllZero(m)) {
            continue;
        }
        const __m128 t = _mm_add_ps(start, _mm_mul_ps(steps, _mm_add_ps(_mm_cvtepi32_ps(_mm_set1_epi32(x)), offsets)));
        const __m128 k = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(t, last), half), _mm_setzero_ps()), last);
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(k));
        const __m128i sources = _mm_setr_epi32(static_cast<int>(ramp[index[0]]), static_cast<int>(ramp[index[1]]),
                                               static_cast<int>(ramp[index[2]]), static_cast<int>(ramp[index[3]]));
        OverFour(row + x, sources, m);
    }
    PaintRowRampScalar(row, cover, x, right, ramp, size, rowStart, step, antialias);
}

#else

long SpanRows(const RowLines& lines, int first, int last, int width, int* left, int* right, int* spanLeft,
              int* spanRight)
{
    return SpanRowsScalar(lines, first, last, width, left, right, spanLeft, spanRight);
}

void PaintRowSolid(uint32_t* row, float* cover, int left, int right, uint32_t colour, bool antialias)
{
    PaintRowSolidScalar(row, cover, left, right, colour, antialias);
}

void PaintRunSolid(uint32_t* row, int left, int right, uint32_t colour)
{
    PaintRunSolidScalar(row, left, right, colour);
}

void PaintRowRamp(uint32_t* row, float* cover, int left, int right, const uint32_t* ramp, int size, float rowStart,
                  float step, bool antialias)
{
    PaintRowRampScalar(row, cover, left, right, ramp, size, rowStart, step, antialias);
}

#endif

}  // namespace port::raster
