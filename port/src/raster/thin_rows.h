// A thin figure's rows (ThinRow), painted straight onto the pixels: the
// scalar form here, and the same written once over the width of a vector,
// which rows.cpp runs four lanes at a time on SSE2 and rows_avx2.cpp eight
// at a time on AVX2, giving the scalar form's bits. Included by those two
// files alone.
#pragma once

#include <cmath>
#include <cstdint>

#include "raster/band_rows.h"

namespace port::raster {
namespace {

constexpr float kNowhere = 1e30f;  // past the end a flat end does not have

// The nearest of the row's lines to a pixel centre: the squared distance,
// the direction it is measured along (the line's normal beside the line,
// else the way from its nearer end), and which line it is (-1: none).
struct Nearest {
    float d2;
    float dx, dy;
    float line;
};

// Of the lines whose reach holds column x.
inline Nearest NearestScalar(const ThinRow& row, int x, float px)
{
    Nearest best = {INFINITY, 0.0f, 0.0f, -1.0f};
    for (int k = 0; k < row.count; ++k) {
        const LineReach& reach = row.reaches[k];
        if (x < reach.left || x >= reach.right) {
            continue;
        }
        const ThinLine& s = row.lines[reach.line];
        const float qx = px - s.ax, qy = row.py - s.ay;
        const float t = qx * s.ux + qy * s.uy;
        const float along = Min(Max(t, 0.0f), s.length);
        const float ex = qx - along * s.ux, ey = qy - along * s.uy;
        const float d2 = ex * ex + ey * ey;
        const bool beside = t > 0.0f && t < s.length;
        if (d2 < best.d2) {
            best = {d2, beside ? s.uy : ex, beside ? s.ux : ey, static_cast<float>(reach.line)};
        }
    }
    return best;
}

// Through a flat end: the area across line s (direction spread n) times
// the area along it; `fromStart` and `toEnd` are the pixel centre's way
// inside each end, kNowhere at a round one.
inline float FlatEndCoverage(const ThinLine& s, const ThinPen& pen, const Spread& n, float qx, float qy,
                             bool atStart, bool atEnd)
{
    const float t = qx * s.ux + qy * s.uy;
    const float v = qy * s.ux - qx * s.uy;
    const float fromStart = atStart ? t + pen.extendStart : kNowhere;
    const float toEnd = atEnd ? s.length + pen.extendEnd - t : kNowhere;
    return BandCoverage(v, pen.half, n) * Max(EdgeCoverage(fromStart, n) + EdgeCoverage(toEnd, n) - 1.0f, 0.0f);
}

inline float ThinCoverage(const ThinRow& row, const ThinPen& pen, const Nearest& n, float px)
{
    float unused = 0.0f;
    const Spread toward = SpreadToward(n.dx, n.dy, &unused);
    const float d = std::sqrt(n.d2);
    const float c = pen.wide ? EdgeCoverage(pen.half - d, toward) : BandCoverage(d, pen.half, toward);
    const bool atStart = pen.flatStart && n.line == 0.0f;
    const bool atEnd = pen.flatEnd && n.line == static_cast<float>(row.last);
    if (!atStart && !atEnd) {
        return c;
    }
    const ThinLine& s = row.lines[static_cast<int>(n.line)];
    const Spread& across = atStart ? row.ends[0] : row.ends[1];
    const float qx = px - s.ax, qy = row.py - s.ay;
    const float t = qx * s.ux + qy * s.uy;
    // Only near the flat end does the area along the line fall short of whole.
    const bool nearStart = atStart && t + pen.extendStart < across.half;
    const bool nearEnd = atEnd && s.length + pen.extendEnd - t < across.half;
    return nearStart || nearEnd ? FlatEndCoverage(s, pen, across, qx, qy, atStart, atEnd) : c;
}

inline uint32_t ThinPixel(const ThinRow& row, int x, uint32_t pixel)
{
    const float px = static_cast<float>(x) + 0.5f;
    const Nearest n = NearestScalar(row, x, px);
    const uint32_t m = CoverageByte(ThinCoverage(row, row.pens[0], n, px), true);
    const uint32_t m2 = CoverageByte(ThinCoverage(row, row.pens[1], n, px), true);
    if (m != 0) {
        pixel = Over(m == 255 ? row.first : Scale(row.first, m), pixel);
    }
    if (m2 != 0) {
        uint32_t colour = row.second;
        if (row.ramp != nullptr) {
            const float last = static_cast<float>(kRampSize - 1);
            const float t = row.rowStart + row.step * px;
            colour = row.ramp[static_cast<int>(Min(Max(t * last + 0.5f, 0.0f), last))];
        }
        pixel = Over(m2 == 255 ? colour : Scale(colour, m2), pixel);
    }
    return pixel;
}

inline void ThinRowOne(const ThinRow& row, uint32_t* pixels, int left, int right)
{
    for (int x = left; x < right; ++x) {
        pixels[x] = ThinPixel(row, x, pixels[x]);
    }
}

#if defined(__SSE2__)

template <class L>
struct NearestLanes {
    typename L::F d2, dx, dy, line;
};

// NearestScalar for columns x..x+L::kLanes-1, over the lines whose reach
// meets them.
template <class L>
[[gnu::always_inline]] inline NearestLanes<L> NearestGroup(const ThinRow& row, int x, typename L::F px)
{
    using F = typename L::F;
    const F zero = L::Zero();
    NearestLanes<L> best = {L::Set(INFINITY), zero, zero, L::Set(-1.0f)};
    for (int k = 0; k < row.count; ++k) {
        const LineReach& reach = row.reaches[k];
        if (x + L::kLanes <= reach.left || x >= reach.right) {
            continue;
        }
        const ThinLine& s = row.lines[reach.line];
        const F ux = L::Set(s.ux), uy = L::Set(s.uy), length = L::Set(s.length);
        const F qx = Sub(px, L::Set(s.ax));
        const F qy = L::Set(row.py - s.ay);
        const F t = Add(Mul(qx, ux), Mul(qy, uy));
        const F along = MinOf(MaxOf(t, zero), length);
        const F ex = Sub(qx, Mul(along, ux)), ey = Sub(qy, Mul(along, uy));
        const F d2 = Add(Mul(ex, ex), Mul(ey, ey));
        const F beside = And(Greater(t, zero), Less(t, length));
        const F closer = Less(d2, best.d2);
        best.d2 = Select(closer, d2, best.d2);
        best.dx = Select(closer, Select(beside, uy, ex), best.dx);
        best.dy = Select(closer, Select(beside, ux, ey), best.dy);
        best.line = Select(closer, L::Set(static_cast<float>(reach.line)), best.line);
    }
    return best;
}

// BandCoverage, a vector at a time.
template <class L>
[[gnu::always_inline]] inline typename L::F BandLanesOf(typename L::F d, typename L::F half, const SpreadLanes<L>& n)
{
    const typename L::F edges = Add(EdgeLanes<L>(Sub(half, d), n), EdgeLanes<L>(Add(half, d), n));
    return MaxOf(Sub(edges, L::Set(1.0f)), L::Zero());
}

// ThinCoverage's flat end, for the lanes `at` whose nearest line is s and
// whose pixel centres lie (qx, qy) from its start.
template <class L>
typename L::F FlatEndLanes(const ThinLine& s, const ThinPen& pen, const Spread& spread, typename L::F px,
                           float py, typename L::F atStart, typename L::F atEnd, typename L::F at,
                           typename L::F c)
{
    using F = typename L::F;
    const SpreadLanes<L> n = LanesOf<L>(spread);
    const F qx = Sub(px, L::Set(s.ax));
    const F qy = L::Set(py - s.ay);
    const F ux = L::Set(s.ux), uy = L::Set(s.uy), far = L::Set(kNowhere);
    const F t = Add(Mul(qx, ux), Mul(qy, uy));
    const F v = Sub(Mul(qy, ux), Mul(qx, uy));
    const F fromStart = Select(atStart, Add(t, L::Set(pen.extendStart)), far);
    const F toEnd = Select(atEnd, Sub(L::Set(s.length + pen.extendEnd), t), far);
    const F near = Or(And(atStart, Less(fromStart, n.half)), And(atEnd, Less(toEnd, n.half)));
    const F edges = Add(EdgeLanes<L>(fromStart, n), EdgeLanes<L>(toEnd, n));
    const F flat = Mul(BandLanesOf<L>(v, L::Set(pen.half), n), MaxOf(Sub(edges, L::Set(1.0f)), L::Zero()));
    return Select(And(at, near), flat, c);
}

template <class L>
[[gnu::always_inline]] inline typename L::F ThinCoverageLanes(const ThinRow& row, const ThinPen& pen, const NearestLanes<L>& n,
                                const SpreadLanes<L>& toward, typename L::F d, typename L::F px)
{
    using F = typename L::F;
    const F half = L::Set(pen.half);
    F c = pen.wide ? EdgeLanes<L>(Sub(half, d), toward) : BandLanesOf<L>(d, half, toward);
    if (!pen.flatStart && !pen.flatEnd) {
        return c;
    }
    const F none = L::Zero();
    const F atStart = pen.flatStart ? Equal(n.line, L::Zero()) : none;
    const F atEnd = pen.flatEnd ? Equal(n.line, L::Set(static_cast<float>(row.last))) : none;
    if (L::Bits(atStart) != 0) {
        c = FlatEndLanes<L>(row.lines[0], pen, row.ends[0], px, row.py, atStart, atEnd, atStart, c);
    }
    const F endOnly = AndNot(atStart, atEnd);
    if (L::Bits(endOnly) != 0) {
        c = FlatEndLanes<L>(row.lines[row.last], pen, row.ends[1], px, row.py, none, atEnd, endOnly, c);
    }
    return c;
}

// ThinPixel for the group of pixels at `at`, columns x.., reading and
// writing only the lanes `inside` holds (where kPart).
template <class L, bool kPart>
[[gnu::always_inline]] inline void ThinGroup(const ThinRow& row, uint32_t* at, int x, typename L::I inside)
{
    using F = typename L::F;
    using I = typename L::I;
    const F px = L::Centres(x);
    const NearestLanes<L> n = NearestGroup<L>(row, x, px);
    F unused;
    const SpreadLanes<L> toward = TowardLanes<L>(n.dx, n.dy, &unused);
    const F d = SqrtOf(n.d2);
    const I m = CoverageMasks<L>(ThinCoverageLanes<L>(row, row.pens[0], n, toward, d, px));
    const I m2 = CoverageMasks<L>(ThinCoverageLanes<L>(row, row.pens[1], n, toward, d, px));
    if (L::NoWords(Or(m, m2))) {
        return;
    }
    I pixels;
    if constexpr (kPart) {
        pixels = L::LoadWordsWhere(at, inside);
    } else {
        pixels = L::LoadWords(at);
    }
    pixels = OverWords<L>(pixels, L::SetWords(row.first), m);
    I sources = L::SetWords(row.second);
    if (row.ramp != nullptr) {
        const F last = L::Set(static_cast<float>(kRampSize - 1));
        const F t = Add(L::Set(row.rowStart), Mul(L::Set(row.step), px));
        sources = L::Pick(row.ramp, Truncate(MinOf(MaxOf(Add(Mul(t, last), L::Set(0.5f)), L::Zero()), last)));
    }
    pixels = OverWords<L>(pixels, sources, m2);
    if constexpr (kPart) {
        L::StoreWordsWhere(at, inside, pixels);
    } else {
        L::StoreWords(at, pixels);
    }
}

template <class L>
void ThinRowIn(const ThinRow& row, uint32_t* pixels, int left, int right)
{
    int x = left;
    for (; x + L::kLanes <= right; x += L::kLanes) {
        ThinGroup<L, false>(row, pixels + x, x, typename L::I{});
    }
    if (x >= right) {
        return;
    }
    if constexpr (L::kLanes == 8) {
        ThinGroup<L, true>(row, pixels + x, x, L::FirstWords(right - x));
    } else {
        ThinRowOne(row, pixels, x, right);
    }
}

#endif

}  // namespace
}  // namespace port::raster
