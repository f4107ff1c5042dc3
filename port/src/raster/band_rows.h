// A band's coverage rows, gathered into the coverage scratch or painted
// straight onto pixels, written once over the width of a vector: rows.cpp
// runs them four lanes at a time on SSE2, rows_avx2.cpp eight at a time on
// AVX2 when the processor has it, and both give the bits of the scalar form
// here, operation for operation (no fused multiply-add: the build keeps
// every product rounded). Included by those two files (and, for what a
// pixel's distance to a circle needs, disc_rows.h) alone; everything is
// private to each.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "raster/paint_rows.h"

namespace port::raster {
namespace {

constexpr float kTiny = 1e-6f;  // a distance too small to matter, kept off zero

// The spread of the direction (dx, dy) from a circle's centre to a pixel's,
// at distance d, with one division: a and b are the larger and smaller of
// |dx| and |dy| over d.
inline Spread SpreadToward(float dx, float dy, float* distance)
{
    const float d = Max(std::sqrt(dx * dx + dy * dy), kTiny);
    const float big = Max(Max(std::fabs(dx), std::fabs(dy)), kTiny);
    const float small = Max(Min(std::fabs(dx), std::fabs(dy)), kLeastSpread * big);
    const float p = 1.0f / (big * small * d);
    const float a = big * small * p * big;
    const float b = big * small * p * small;
    *distance = d;
    return {a, b, a + b, 0.5f * (a + b), d * d * small * p, 0.5f * d * d * d * p};
}

// Beyond a round end: the pixel's area behind the tangent of the disc of
// half-width radius round (dx, dy) away.
inline float RoundEndCoverage(float dx, float dy, float half)
{
    float d = 0.0f;
    const Spread n = SpreadToward(dx, dy, &d);
    // A disc wider than a pixel meets it with one edge at most.
    return half >= kWiderThanAnyPixel ? EdgeCoverage(half - d, n) : BandCoverage(d, half, n);
}

// The band's coverage of the pixel centred qx across and qy down from its
// start.
inline float BandPixel(const Band& s, float qx, float qy)
{
    const float t = qx * s.ux + qy * s.uy;
    if (s.roundStart && t < 0.0f) {
        return qx * s.prevX + qy * s.prevY <= s.prevLimit ? 0.0f : RoundEndCoverage(qx, qy, s.half);
    }
    if (s.roundEnd && t > s.length) {
        return qx * s.nextX + qy * s.nextY >= s.nextLimit
                   ? 0.0f
                   : RoundEndCoverage(qx - s.length * s.ux, qy - s.length * s.uy, s.half);
    }
    const float v = qy * s.ux - qx * s.uy;
    // A band wider than a pixel meets it with one edge at most.
    const float across = s.half >= s.spread.half ? EdgeCoverage(s.half - std::fabs(v), s.spread)
                                                 : BandCoverage(v, s.half, s.spread);
    const float fromStart = s.roundStart ? 1e30f : t + s.extendStart;
    const float toEnd = s.roundEnd ? 1e30f : s.length + s.extendEnd - t;
    // Away from both ends the pixel lies wholly between them.
    const bool inside = fromStart >= s.spread.half && toEnd >= s.spread.half;
    const float along =
        inside ? 1.0f : Max(EdgeCoverage(fromStart, s.spread) + EdgeCoverage(toEnd, s.spread) - 1.0f, 0.0f);
    return across * along;
}

inline void BandRowScalar(const Band& s, float* cover, int left, int right, float py)
{
    const float qy = py - s.ay;
    for (int x = left; x < right; ++x) {
        cover[x] = Max(cover[x], BandPixel(s, static_cast<float>(x) + 0.5f - s.ax, qy));
    }
}

// Paints `colour` over the row's pixels through the band's coverage, as
// PaintRowSolid would through coverage gathered from the band alone.
inline void PaintBandRowScalar(const Band& s, uint32_t* pixels, int left, int right, float py, uint32_t colour)
{
    const float qy = py - s.ay;
    for (int x = left; x < right; ++x) {
        const uint32_t m = CoverageByte(BandPixel(s, static_cast<float>(x) + 0.5f - s.ax, qy), true);
        if (m != 0) {
            pixels[x] = Over(m == 255 ? colour : Scale(colour, m), pixels[x]);
        }
    }
}

#if defined(__SSE2__)

template <class L>
struct SpreadLanes {
    typename L::F b, width, half, a, inverseA, inverse2ab, halfB;
};

template <class L>
SpreadLanes<L> LanesOf(const Spread& n)
{
    return {L::Set(n.b), L::Set(n.width), L::Set(n.half), L::Set(n.a), L::Set(n.inverseA), L::Set(n.inverse2ab),
            L::Set(0.5f * n.b)};
}

// EdgeCoverage, a vector at a time, operation for operation.
template <class L>
typename L::F EdgeLanes(typename L::F s, const SpreadLanes<L>& n)
{
    const typename L::F zero = L::Zero();
    const typename L::F u = MinOf(MaxOf(Add(s, n.half), zero), n.width);
    const typename L::F first = MaxOf(Sub(n.b, u), zero);
    const typename L::F last = MaxOf(Sub(u, n.a), zero);
    const typename L::F linear = Mul(Sub(u, n.halfB), n.inverseA);
    const typename L::F ramps = Mul(Sub(Mul(first, first), Mul(last, last)), n.inverse2ab);
    return Add(linear, ramps);
}

// SpreadToward, a vector at a time.
template <class L>
SpreadLanes<L> TowardLanes(typename L::F dx, typename L::F dy, typename L::F* distance)
{
    using F = typename L::F;
    const F one = L::Set(1.0f), signBit = L::Set(-0.0f), tiny = L::Set(kTiny);
    const F d = MaxOf(SqrtOf(Add(Mul(dx, dx), Mul(dy, dy))), tiny);
    const F x = AndNot(signBit, dx), y = AndNot(signBit, dy);
    const F big = MaxOf(MaxOf(x, y), tiny);
    const F small = MaxOf(MinOf(x, y), Mul(L::Set(kLeastSpread), big));
    const F bigSmall = Mul(big, small);
    const F p = Div(one, Mul(bigSmall, d));
    const F a = Mul(Mul(bigSmall, p), big);
    const F b = Mul(Mul(bigSmall, p), small);
    const F width = Add(a, b);
    const F dd = Mul(d, d);
    *distance = d;
    return {b,
            width,
            Mul(L::Set(0.5f), width),
            a,
            Mul(Mul(dd, small), p),
            Mul(Mul(Mul(L::Set(0.5f), dd), d), p),
            Mul(L::Set(0.5f), b)};
}

// RoundEndCoverage, a vector at a time.
template <class L>
typename L::F RoundEndLanes(typename L::F dx, typename L::F dy, typename L::F half, bool wide)
{
    using F = typename L::F;
    const F one = L::Set(1.0f);
    F d;
    const SpreadLanes<L> n = TowardLanes<L>(dx, dy, &d);
    if (wide) {
        return EdgeLanes<L>(Sub(half, d), n);
    }
    const F edges = Add(EdgeLanes<L>(Sub(half, d), n), EdgeLanes<L>(Add(half, d), n));
    return MaxOf(Sub(edges, one), L::Zero());
}

// What a band's groups share, in lanes.
template <class L>
struct BandLanes {
    using F = typename L::F;
    F ux, uy, ax, half, length, endX, endY, extendStart, end;
    F roundStart, roundEnd;  // all bits set where the end is round
    SpreadLanes<L> n;
    F prevX, prevY, prevLimit, nextX, nextY, nextLimit;
    bool roundWide;

    explicit BandLanes(const Band& s)
        : ux(L::Set(s.ux)),
          uy(L::Set(s.uy)),
          ax(L::Set(s.ax)),
          half(L::Set(s.half)),
          length(L::Set(s.length)),
          endX(L::Set(s.length * s.ux)),
          endY(L::Set(s.length * s.uy)),
          extendStart(L::Set(s.extendStart)),
          end(L::Set(s.length + s.extendEnd)),
          roundStart(L::Mask(s.roundStart)),
          roundEnd(L::Mask(s.roundEnd)),
          n(LanesOf<L>(s.spread)),
          prevX(L::Set(s.prevX)),
          prevY(L::Set(s.prevY)),
          prevLimit(L::Set(s.prevLimit)),
          nextX(L::Set(s.nextX)),
          nextY(L::Set(s.nextY)),
          nextLimit(L::Set(s.nextLimit)),
          roundWide(s.half >= kWiderThanAnyPixel)
    {
    }
};

// What a row's groups share, in lanes: the rows' pixel centres from the
// band's start, one row's in every lane or each half's own.
template <class L>
struct RowLanes {
    typename L::F qy, alongRow, acrossRow, prevRow, nextRow;

    RowLanes(const Band& s, float qy)
        : qy(L::Set(qy)),
          alongRow(L::Set(qy * s.uy)),
          acrossRow(L::Set(qy * s.ux)),
          prevRow(L::Set(qy * s.prevY)),
          nextRow(L::Set(qy * s.nextY))
    {
    }

    RowLanes(const BandLanes<L>& b, typename L::F qy)
        : qy(qy),
          alongRow(Mul(qy, b.uy)),
          acrossRow(Mul(qy, b.ux)),
          prevRow(Mul(qy, b.prevY)),
          nextRow(Mul(qy, b.nextY))
    {
    }
};

// The band's coverage of a group of pixels whose centres lie qx across
// and r.qy down from the band's start, made for its kind so that it holds
// only the tests that kind needs: wider than a pixel or not, with a flat
// end (whose distance along matters) or not, with a round end (beyond
// which its disc takes over) or not.
template <class L, bool kWide, bool kFlatEnd, bool kRoundEnd>
[[gnu::always_inline]] inline typename L::F GroupCoverage(const BandLanes<L>& b, const RowLanes<L>& r,
                                                          typename L::F qx)
{
    using F = typename L::F;
    const F one = L::Set(1.0f), zero = L::Zero(), far = L::Set(1e30f), signBit = L::Set(-0.0f);
    const F t = Add(Mul(qx, b.ux), r.alongRow);
    const F v = Sub(r.acrossRow, Mul(qx, b.uy));
    const F across =
        kWide ? EdgeLanes<L>(Sub(b.half, AndNot(signBit, v)), b.n)
              : MaxOf(Sub(Add(EdgeLanes<L>(Sub(b.half, v), b.n), EdgeLanes<L>(Add(b.half, v), b.n)), one), zero);
    F along = one;
    if constexpr (kFlatEnd) {
        const F fromStart = Or(And(b.roundStart, far), AndNot(b.roundStart, Add(t, b.extendStart)));
        const F toEnd = Or(And(b.roundEnd, far), AndNot(b.roundEnd, Sub(b.end, t)));
        const F inside = And(GreaterEqual(fromStart, b.n.half), GreaterEqual(toEnd, b.n.half));
        // Most of a long band's groups lie wholly between its ends.
        if (L::Bits(inside) != L::kAll) {
            const F edges = Add(EdgeLanes<L>(fromStart, b.n), EdgeLanes<L>(toEnd, b.n));
            along = Or(And(inside, one), AndNot(inside, MaxOf(Sub(edges, one), zero)));
        }
    }
    F c = Mul(across, along);
    if constexpr (kRoundEnd) {
        const F beforeStart = And(b.roundStart, Less(t, zero));
        const F pastEnd = AndNot(beforeStart, And(b.roundEnd, Greater(t, b.length)));
        const F beyond = Or(beforeStart, pastEnd);
        c = AndNot(beyond, c);
        const F leftToPrev = And(beforeStart, LessEqual(Add(Mul(qx, b.prevX), r.prevRow), b.prevLimit));
        const F leftToNext = And(pastEnd, GreaterEqual(Add(Mul(qx, b.nextX), r.nextRow), b.nextLimit));
        const F own = AndNot(Or(leftToPrev, leftToNext), beyond);
        if (L::Bits(own) != 0) {
            // Measured from the start, or from the end past it.
            const F dx = Sub(qx, And(pastEnd, b.endX));
            const F dy = Sub(r.qy, And(pastEnd, b.endY));
            c = Or(c, And(own, RoundEndLanes<L>(dx, dy, b.half, b.roundWide)));
        }
    }
    return c;
}

// Two rows of four columns each, as a thin steep band's are, in one group
// of eight lanes: false, doing nothing, unless rows y and y + 1 are such.
template <class L, bool kWide, bool kFlatEnd, bool kRoundEnd>
bool PairedRows(const Band& s, const BandLanes<L>& band, const BandSpans& spans, float* row, size_t stride, int y)
{
    if constexpr (L::kQuads == 2) {
        const int x = spans.left[y], below = spans.left[y + 1];
        if (spans.right[y] - x != 4 || spans.right[y + 1] - below != 4) {
            return false;
        }
        const auto qy = [&](int at) { return static_cast<float>(at) + 0.5f - s.ay; };
        const RowLanes<L> lanes(band, L::QuadSet(qy(y), qy(y + 1)));
        const typename L::F qx = Sub(L::QuadCentres(x, below), band.ax);
        const typename L::F c = GroupCoverage<L, kWide, kFlatEnd, kRoundEnd>(band, lanes, qx);
        float* at = row + x;
        float* atBelow = row + stride + below;
        L::QuadStore(at, atBelow, MaxOf(L::QuadLoad(at, atBelow), c));
        return true;
    }
    return false;
}

// The band's rows, a group of L's lanes at a time, or two rows to a group
// where both are four columns wide. Eight lanes do a last group of four
// too, keeping only its first half: the row has room for the rest to be
// read. Columns left over take the scalar form.
template <class L, bool kWide, bool kFlatEnd, bool kRoundEnd>
void BandRowsOf(const Band& s, const BandSpans& spans, float* cover, size_t stride)
{
    const BandLanes<L> band(s);
    for (int y = spans.first; y < spans.last; ++y) {
        if (const int ahead = y + kCoverRowsAhead; ahead < spans.last) {
            const float* row = cover + static_cast<size_t>(ahead) * stride;
            PrefetchSpan(row + spans.left[ahead], row + spans.right[ahead] - 1);
        }
        int x = spans.left[y];
        const int right = spans.right[y];
        if (x >= right) {
            // Rows at the corners of a band's reach may hold none of it.
            continue;
        }
        float* row = cover + static_cast<size_t>(y) * stride;
        if (y + 1 < spans.last && PairedRows<L, kWide, kFlatEnd, kRoundEnd>(s, band, spans, row, stride, y)) {
            ++y;
            continue;
        }
        const float qy = static_cast<float>(y) + 0.5f - s.ay;
        const RowLanes<L> lanes(s, qy);
        for (; x + L::kLanes <= right; x += L::kLanes) {
            const typename L::F qx = Sub(L::Centres(x), band.ax);
            const typename L::F c = GroupCoverage<L, kWide, kFlatEnd, kRoundEnd>(band, lanes, qx);
            L::Store(row + x, MaxOf(L::Load(row + x), c));
        }
        if constexpr (L::kLanes == 8) {
            if (x + 4 <= right) {
                const typename L::F qx = Sub(L::Centres(x), band.ax);
                const typename L::F c = GroupCoverage<L, kWide, kFlatEnd, kRoundEnd>(band, lanes, qx);
                L::StoreLow(row + x, MaxOf(L::Load(row + x), c));
                x += 4;
            }
        }
        if (x < right) {
            BandRowScalar(s, row, x, right, static_cast<float>(y) + 0.5f);
        }
    }
}

template <class L, bool kWide>
void BandRowsOfWidth(const Band& s, const BandSpans& spans, float* cover, size_t stride)
{
    const bool flat = !s.roundStart || !s.roundEnd;
    const bool round = s.roundStart || s.roundEnd;
    if (flat && round) {
        BandRowsOf<L, kWide, true, true>(s, spans, cover, stride);
    } else if (flat) {
        BandRowsOf<L, kWide, true, false>(s, spans, cover, stride);
    } else {
        BandRowsOf<L, kWide, false, true>(s, spans, cover, stride);
    }
}

template <class L>
void BandRowsIn(const Band& s, const BandSpans& spans, float* cover, size_t stride)
{
    if (s.half >= s.spread.half) {
        BandRowsOfWidth<L, true>(s, spans, cover, stride);
    } else {
        BandRowsOfWidth<L, false>(s, spans, cover, stride);
    }
}

// The band's coverage of a group as 8-bit masks.
template <class L, bool kWide, bool kFlatEnd, bool kRoundEnd>
[[gnu::always_inline]] inline typename L::I BandMasks(const BandLanes<L>& band, const RowLanes<L>& lanes, int x)
{
    return CoverageMasks<L>(GroupCoverage<L, kWide, kFlatEnd, kRoundEnd>(band, lanes, Sub(L::Centres(x), band.ax)));
}

// The band painted in `colour` straight onto the pixels of its spans, kept
// within `width` columns, a group of L's lanes at a time; eight lanes end
// the row with a group whose lanes past it are neither read nor written,
// four with the scalar form.
template <class L, bool kWide, bool kFlatEnd, bool kRoundEnd>
void PaintBandOf(const Band& s, const BandSpans& spans, uint32_t* pixels, size_t stride, int width, uint32_t colour)
{
    const BandLanes<L> band(s);
    const typename L::I sources = L::SetWords(colour);
    for (int y = spans.first; y < spans.last; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * stride;
        if (const int ahead = y + kPixelRowsAhead; ahead < spans.last && spans.left[ahead] < spans.right[ahead]) {
            const uint32_t* next = pixels + static_cast<size_t>(ahead) * stride;
            PrefetchSpan(next + spans.left[ahead], next + std::min(spans.right[ahead], width) - 1);
        }
        int x = spans.left[y];
        const int right = std::min(spans.right[y], width);
        const float qy = static_cast<float>(y) + 0.5f - s.ay;
        const RowLanes<L> lanes(s, qy);
        for (; x + L::kLanes <= right; x += L::kLanes) {
            const typename L::I m = BandMasks<L, kWide, kFlatEnd, kRoundEnd>(band, lanes, x);
            if (!L::NoWords(m)) {
                L::StoreWords(row + x, OverWords<L>(L::LoadWords(row + x), sources, m));
            }
        }
        if (x >= right) {
            continue;
        }
        if constexpr (L::kLanes == 8) {
            const typename L::I m = BandMasks<L, kWide, kFlatEnd, kRoundEnd>(band, lanes, x);
            const typename L::I inside = L::FirstWords(right - x);
            L::StoreWordsWhere(row + x, inside, OverWords<L>(L::LoadWordsWhere(row + x, inside), sources, m));
        } else {
            PaintBandRowScalar(s, row, x, right, static_cast<float>(y) + 0.5f, colour);
        }
    }
}

template <class L, bool kWide>
void PaintBandOfWidth(const Band& s, const BandSpans& spans, uint32_t* pixels, size_t stride, int width,
                      uint32_t colour)
{
    const bool flat = !s.roundStart || !s.roundEnd;
    const bool round = s.roundStart || s.roundEnd;
    if (flat && round) {
        PaintBandOf<L, kWide, true, true>(s, spans, pixels, stride, width, colour);
    } else if (flat) {
        PaintBandOf<L, kWide, true, false>(s, spans, pixels, stride, width, colour);
    } else {
        PaintBandOf<L, kWide, false, true>(s, spans, pixels, stride, width, colour);
    }
}

template <class L>
void PaintBandIn(const Band& s, const BandSpans& spans, uint32_t* pixels, size_t stride, int width, uint32_t colour)
{
    if (s.half >= s.spread.half) {
        PaintBandOfWidth<L, true>(s, spans, pixels, stride, width, colour);
    } else {
        PaintBandOfWidth<L, false>(s, spans, pixels, stride, width, colour);
    }
}

#endif

}  // namespace

}  // namespace port::raster
