#include "raster/rows.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace port::raster {

namespace {

// Beyond a round end: the pixel's area behind the tangent of the disc of
// half-width radius round (dx, dy) away.
constexpr float kTiny = 1e-6f;  // a distance too small to matter, kept off zero
// Half the widest a pixel can be seen from any direction: sqrt(2) / 2, rounded up.
constexpr float kWiderThanAnyPixel = 0.70711f;

// The spread of the direction (dx, dy) at distance d, with one division:
// a and b are the larger and smaller of |dx| and |dy| over d.
float RoundEndCoverage(float dx, float dy, float half)
{
    const float d = Max(std::sqrt(dx * dx + dy * dy), kTiny);
    const float big = Max(Max(std::fabs(dx), std::fabs(dy)), kTiny);
    const float small = Max(Min(std::fabs(dx), std::fabs(dy)), kLeastSpread * big);
    const float p = 1.0f / (big * small * d);
    const float a = big * small * p * big;
    const float b = big * small * p * small;
    const Spread n = {a, b, a + b, 0.5f * (a + b), d * d * small * p, 0.5f * d * d * d * p};
    // A disc wider than a pixel meets it with one edge at most.
    return half >= kWiderThanAnyPixel ? EdgeCoverage(half - d, n) : BandCoverage(d, half, n);
}

void BandRowScalar(const Band& s, float* cover, int left, int right, float py)
{
    const float qy = py - s.ay;
    const float alongRow = qy * s.uy;
    const float acrossRow = qy * s.ux;
    const float end = s.length + s.extendEnd;
    const bool wide = s.half >= s.spread.half;
    for (int x = left; x < right; ++x) {
        const float qx = static_cast<float>(x) + 0.5f - s.ax;
        const float t = qx * s.ux + alongRow;
        float c = 0.0f;
        if (s.roundStart && t < 0.0f) {
            c = qx * s.prevX + qy * s.prevY <= s.prevLimit ? 0.0f : RoundEndCoverage(qx, qy, s.half);
        } else if (s.roundEnd && t > s.length) {
            c = qx * s.nextX + qy * s.nextY >= s.nextLimit
                    ? 0.0f
                    : RoundEndCoverage(qx - s.length * s.ux, qy - s.length * s.uy, s.half);
        } else {
            const float v = acrossRow - qx * s.uy;
            // A band wider than a pixel meets it with one edge at most.
            const float across =
                wide ? EdgeCoverage(s.half - std::fabs(v), s.spread) : BandCoverage(v, s.half, s.spread);
            const float fromStart = s.roundStart ? 1e30f : t + s.extendStart;
            const float toEnd = s.roundEnd ? 1e30f : end - t;
            // Away from both ends the pixel lies wholly between them.
            const bool inside = fromStart >= s.spread.half && toEnd >= s.spread.half;
            const float along =
                inside ? 1.0f : Max(EdgeCoverage(fromStart, s.spread) + EdgeCoverage(toEnd, s.spread) - 1.0f, 0.0f);
            c = across * along;
        }
        cover[x] = Max(cover[x], c);
    }
}

}  // namespace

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

struct SpreadLanes {
    __m128 b, width, half, a, inverseA, inverse2ab, halfB;
};

SpreadLanes Lanes(const Spread& n)
{
    return {_mm_set1_ps(n.b),        _mm_set1_ps(n.width),      _mm_set1_ps(n.half),         _mm_set1_ps(n.a),
            _mm_set1_ps(n.inverseA), _mm_set1_ps(n.inverse2ab), _mm_set1_ps(0.5f * n.b)};
}

// EdgeCoverage, four at a time, operation for operation.
inline __m128 EdgeLanes(__m128 s, const SpreadLanes& n)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 u = _mm_min_ps(_mm_max_ps(_mm_add_ps(s, n.half), zero), n.width);
    const __m128 first = _mm_max_ps(_mm_sub_ps(n.b, u), zero);
    const __m128 last = _mm_max_ps(_mm_sub_ps(u, n.a), zero);
    const __m128 linear = _mm_mul_ps(_mm_sub_ps(u, n.halfB), n.inverseA);
    const __m128 ramps = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(first, first), _mm_mul_ps(last, last)), n.inverse2ab);
    return _mm_add_ps(linear, ramps);
}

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

// RoundEndCoverage, four at a time.
inline __m128 RoundEndLanes(__m128 dx, __m128 dy, __m128 half, bool wide)
{
    const __m128 one = _mm_set1_ps(1.0f), signBit = _mm_set1_ps(-0.0f), tiny = _mm_set1_ps(kTiny);
    const __m128 d = _mm_max_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy))), tiny);
    const __m128 x = _mm_andnot_ps(signBit, dx), y = _mm_andnot_ps(signBit, dy);
    const __m128 big = _mm_max_ps(_mm_max_ps(x, y), tiny);
    const __m128 small = _mm_max_ps(_mm_min_ps(x, y), _mm_mul_ps(_mm_set1_ps(kLeastSpread), big));
    const __m128 bigSmall = _mm_mul_ps(big, small);
    const __m128 p = _mm_div_ps(one, _mm_mul_ps(bigSmall, d));
    const __m128 a = _mm_mul_ps(_mm_mul_ps(bigSmall, p), big);
    const __m128 b = _mm_mul_ps(_mm_mul_ps(bigSmall, p), small);
    const __m128 width = _mm_add_ps(a, b);
    const __m128 dd = _mm_mul_ps(d, d);
    const SpreadLanes n = {b,
                           width,
                           _mm_mul_ps(_mm_set1_ps(0.5f), width),
                           a,
                           _mm_mul_ps(_mm_mul_ps(dd, small), p),
                           _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), dd), d), p),
                           _mm_mul_ps(_mm_set1_ps(0.5f), b)};
    if (wide) {
        return EdgeLanes(_mm_sub_ps(half, d), n);
    }
    const __m128 edges = _mm_add_ps(EdgeLanes(_mm_sub_ps(half, d), n), EdgeLanes(_mm_add_ps(half, d), n));
    return _mm_max_ps(_mm_sub_ps(edges, one), _mm_setzero_ps());
}

namespace {

// One band's rows, made for its kind so that the loop holds only the tests
// that kind needs: wider than a pixel or not, with a flat end (whose
// distance along matters) or not, with a round end (beyond which its disc
// takes over) or not.
template <bool kWide, bool kFlatEnd, bool kRoundEnd>
void BandRowsOf(const Band& s, const BandSpans& spans, float* cover, size_t stride)
{
    const __m128 ux = _mm_set1_ps(s.ux), uy = _mm_set1_ps(s.uy), ax = _mm_set1_ps(s.ax);
    const __m128 half = _mm_set1_ps(s.half);
    const __m128 length = _mm_set1_ps(s.length);
    const __m128 endX = _mm_set1_ps(s.length * s.ux), endY = _mm_set1_ps(s.length * s.uy);
    const __m128 extendStart = _mm_set1_ps(s.extendStart);
    const __m128 end = _mm_set1_ps(s.length + s.extendEnd);
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), far = _mm_set1_ps(1e30f);
    const __m128 roundStart = _mm_castsi128_ps(_mm_set1_epi32(s.roundStart ? -1 : 0));
    const __m128 roundEnd = _mm_castsi128_ps(_mm_set1_epi32(s.roundEnd ? -1 : 0));
    const __m128 offsets = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f);
    const SpreadLanes n = Lanes(s.spread);
    const bool roundWide = s.half >= kWiderThanAnyPixel;
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 prevX = _mm_set1_ps(s.prevX), prevLimit = _mm_set1_ps(s.prevLimit);
    const __m128 nextX = _mm_set1_ps(s.nextX), nextLimit = _mm_set1_ps(s.nextLimit);
    for (int y = spans.first; y < spans.last; ++y) {
        float* row = cover + static_cast<size_t>(y) * stride;
        const float qyScalar = static_cast<float>(y) + 0.5f - s.ay;
        const __m128 qy = _mm_set1_ps(qyScalar);
        const __m128 alongRow = _mm_set1_ps(qyScalar * s.uy);
        const __m128 acrossRow = _mm_set1_ps(qyScalar * s.ux);
        const __m128 prevRow = _mm_set1_ps(qyScalar * s.prevY), nextRow = _mm_set1_ps(qyScalar * s.nextY);
        const int right = spans.right[y];
        int x = spans.left[y];
        for (; x + 4 <= right; x += 4) {
            const __m128 qx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_set1_epi32(x)), offsets), ax);
            const __m128 t = _mm_add_ps(_mm_mul_ps(qx, ux), alongRow);
            const __m128 v = _mm_sub_ps(acrossRow, _mm_mul_ps(qx, uy));
            const __m128 across =
                kWide ? EdgeLanes(_mm_sub_ps(half, _mm_andnot_ps(signBit, v)), n)
                      : _mm_max_ps(
                            _mm_sub_ps(_mm_add_ps(EdgeLanes(_mm_sub_ps(half, v), n), EdgeLanes(_mm_add_ps(half, v), n)),
                                       one),
                            zero);
            __m128 along = one;
            if constexpr (kFlatEnd) {
                const __m128 fromStart = _mm_or_ps(_mm_and_ps(roundStart, far),
                                                   _mm_andnot_ps(roundStart, _mm_add_ps(t, extendStart)));
                const __m128 toEnd =
                    _mm_or_ps(_mm_and_ps(roundEnd, far), _mm_andnot_ps(roundEnd, _mm_sub_ps(end, t)));
                const __m128 inside = _mm_and_ps(_mm_cmpge_ps(fromStart, n.half), _mm_cmpge_ps(toEnd, n.half));
                // Most of a long band's groups lie wholly between its ends.
                if (_mm_movemask_ps(inside) != 0xf) {
                    const __m128 edges = _mm_add_ps(EdgeLanes(fromStart, n), EdgeLanes(toEnd, n));
                    along = _mm_or_ps(_mm_and_ps(inside, one),
                                      _mm_andnot_ps(inside, _mm_max_ps(_mm_sub_ps(edges, one), zero)));
                }
            }
            __m128 c = _mm_mul_ps(across, along);
            if constexpr (kRoundEnd) {
                const __m128 beforeStart = _mm_and_ps(roundStart, _mm_cmplt_ps(t, zero));
                const __m128 pastEnd = _mm_andnot_ps(beforeStart, _mm_and_ps(roundEnd, _mm_cmpgt_ps(t, length)));
                const __m128 beyond = _mm_or_ps(beforeStart, pastEnd);
                c = _mm_andnot_ps(beyond, c);
                const __m128 leftToPrev =
                    _mm_and_ps(beforeStart, _mm_cmple_ps(_mm_add_ps(_mm_mul_ps(qx, prevX), prevRow), prevLimit));
                const __m128 leftToNext =
                    _mm_and_ps(pastEnd, _mm_cmpge_ps(_mm_add_ps(_mm_mul_ps(qx, nextX), nextRow), nextLimit));
                const __m128 own = _mm_andnot_ps(_mm_or_ps(leftToPrev, leftToNext), beyond);
                if (_mm_movemask_ps(own) != 0) {
                    // Measured from the start, or from the end past it.
                    const __m128 dx = _mm_sub_ps(qx, _mm_and_ps(pastEnd, endX));
                    const __m128 dy = _mm_sub_ps(qy, _mm_and_ps(pastEnd, endY));
                    c = _mm_or_ps(c, _mm_and_ps(own, RoundEndLanes(dx, dy, half, roundWide)));
                }
            }
            _mm_storeu_ps(row + x, _mm_max_ps(_mm_loadu_ps(row + x), c));
        }
        if (x < right) {
            BandRowScalar(s, row, x, right, static_cast<float>(y) + 0.5f);
        }
    }
}

template <bool kWide>
void BandRowsOfWidth(const Band& s, const BandSpans& spans, float* cover, size_t stride)
{
    const bool flat = !s.roundStart || !s.roundEnd;
    const bool round = s.roundStart || s.roundEnd;
    if (flat && round) {
        BandRowsOf<kWide, true, true>(s, spans, cover, stride);
    } else if (flat) {
        BandRowsOf<kWide, true, false>(s, spans, cover, stride);
    } else {
        BandRowsOf<kWide, false, true>(s, spans, cover, stride);
    }
}

}  // namespace

void BandRows(const Band& s, const BandSpans& spans, float* cover, size_t stride)
{
    if (s.half >= s.spread.half) {
        BandRowsOfWidth<true>(s, spans, cover, stride);
    } else {
        BandRowsOfWidth<false>(s, spans, cover, stride);
    }
}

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
    const __m128i full = _mm_set1_epi32(255);
    int x = left;
    for (; x + 4 <= right; x += 4) {
        OverFour(row + x, sources, full);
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

void BandRows(const Band& band, const BandSpans& spans, float* cover, size_t stride)
{
    BandRowsScalar(band, spans, cover, stride);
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
