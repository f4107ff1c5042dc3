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

// Of the lines whose reach holds column x, but line `skip`.
inline Nearest NearestScalar(const ThinRow& row, int x, float px, int skip)
{
    Nearest best = {INFINITY, 0.0f, 0.0f, -1.0f};
    for (int k = 0; k < row.count; ++k) {
        const LineReach& reach = row.reaches[k];
        if (x < reach.left || x >= reach.right || reach.line == skip) {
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

// The pen's coverage of a pixel from its distance to the nearest line.
inline float DistanceCoverage(const ThinPen& pen, const Nearest& n)
{
    float unused = 0.0f;
    const Spread toward = SpreadToward(n.dx, n.dy, &unused);
    const float d = std::sqrt(n.d2);
    return pen.wide ? EdgeCoverage(pen.half - d, toward) : BandCoverage(d, pen.half, toward);
}

// Through a flat end: the area across line s (direction spread n) times
// the area along it, for the pixel centre (qx, qy) from its start, t along
// it; `fromStart` and `toEnd` are the centre's way inside each end,
// kNowhere at a round one.
inline float FlatEndCoverage(const ThinLine& s, const ThinPen& pen, const Spread& n, float qx, float qy, float t,
                             bool atStart, bool atEnd)
{
    const float v = qy * s.ux - qx * s.uy;
    const float fromStart = atStart ? t + pen.extendStart : kNowhere;
    const float toEnd = atEnd ? s.length + pen.extendEnd - t : kNowhere;
    return BandCoverage(v, pen.half, n) * Max(EdgeCoverage(fromStart, n) + EdgeCoverage(toEnd, n) - 1.0f, 0.0f);
}

inline float ThinCoverage(const ThinRow& row, const ThinPen& pen, const Nearest& n, int x, float px)
{
    const float c = DistanceCoverage(pen, n);
    const bool atStart = pen.flatStart && n.line == 0.0f;
    const bool atEnd = pen.flatEnd && n.line == static_cast<float>(row.last);
    if (!atStart && !atEnd) {
        return c;
    }
    const int line = static_cast<int>(n.line);
    const ThinLine& s = row.lines[line];
    const Spread& across = atStart ? row.ends[0] : row.ends[1];
    const float qx = px - s.ax, qy = row.py - s.ay;
    const float t = qx * s.ux + qy * s.uy;
    // A flat end shapes the pixels beyond it and those whose area along
    // the line it cuts short, but not those past the line's other end,
    // where a round joint goes on into the next line.
    const bool nearStart = atStart && (t < 0.0f || t + pen.extendStart < across.half) && (atEnd || t <= s.length);
    const bool nearEnd =
        atEnd && (t > s.length || s.length + pen.extendEnd - t < across.half) && (atStart || t >= 0.0f);
    if (!nearStart && !nearEnd) {
        return c;
    }
    // The rest of the figure may cover more of such a pixel than the end does.
    const float rest = DistanceCoverage(pen, NearestScalar(row, x, px, line));
    return Max(FlatEndCoverage(s, pen, across, qx, qy, t, atStart, atEnd), rest);
}

// Coverage c of the pixel centred px across the row, raised near each of
// stroke k's inner corners.
inline float CornersCoverage(const ThinRow& row, int k, float px, float c)
{
    for (int j = 0; j < row.cornerCount[k]; ++j) {
        c = InnerCornerCoverage(row.corners[k][j], px, row.py, c);
    }
    return c;
}

inline uint32_t ThinPixel(const ThinRow& row, int x, uint32_t pixel)
{
    const float px = static_cast<float>(x) + 0.5f;
    const Nearest n = NearestScalar(row, x, px, -1);
    const uint32_t m = CoverageByte(CornersCoverage(row, 0, px, ThinCoverage(row, row.pens[0], n, x, px)), true);
    const uint32_t m2 = CoverageByte(CornersCoverage(row, 1, px, ThinCoverage(row, row.pens[1], n, x, px)), true);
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
[[gnu::always_inline]] inline NearestLanes<L> NearestGroup(const ThinRow& row, int x, typename L::F px, int skip)
{
    using F = typename L::F;
    const F zero = L::Zero();
    NearestLanes<L> best = {L::Set(INFINITY), zero, zero, L::Set(-1.0f)};
    for (int k = 0; k < row.count; ++k) {
        const LineReach& reach = row.reaches[k];
        if (x + L::kLanes <= reach.left || x >= reach.right || reach.line == skip) {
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
[[gnu::always_inline]] inline typename L::F BandLanesOf(typename L::F d, typename L::F half,
                                                        const SpreadLanes<L>& n)
{
    const typename L::F edges = Add(EdgeLanes<L>(Sub(half, d), n), EdgeLanes<L>(Add(half, d), n));
    return MaxOf(Sub(edges, L::Set(1.0f)), L::Zero());
}

// DistanceCoverage, a vector at a time, from the spread toward the nearest
// line and the distance to it.
template <class L>
[[gnu::always_inline]] inline typename L::F DistanceLanes(const ThinPen& pen, const SpreadLanes<L>& toward,
                                                          typename L::F d)
{
    const typename L::F half = L::Set(pen.half);
    return pen.wide ? EdgeLanes<L>(Sub(half, d), toward) : BandLanesOf<L>(d, half, toward);
}

// ThinCoverage's flat end of line `line` (spread `spread`), for the lanes
// `at` whose nearest line it is; c elsewhere.
template <class L>
typename L::F FlatEndLanes(const ThinRow& row, int x, typename L::F px, int line, const ThinPen& pen,
                           const Spread& spread, typename L::F atStart, typename L::F atEnd, typename L::F at,
                           typename L::F c)
{
    using F = typename L::F;
    const ThinLine& s = row.lines[line];
    const SpreadLanes<L> n = LanesOf<L>(spread);
    const F qx = Sub(px, L::Set(s.ax));
    const F qy = L::Set(row.py - s.ay);
    const F ux = L::Set(s.ux), uy = L::Set(s.uy), far = L::Set(kNowhere), zero = L::Zero();
    const F length = L::Set(s.length);
    const F t = Add(Mul(qx, ux), Mul(qy, uy));
    const F v = Sub(Mul(qy, ux), Mul(qx, uy));
    const F fromStart = Select(atStart, Add(t, L::Set(pen.extendStart)), far);
    const F toEnd = Select(atEnd, Sub(L::Set(s.length + pen.extendEnd), t), far);
    const F nearStart =
        And(atStart, And(Or(Less(t, zero), Less(fromStart, n.half)), Or(atEnd, LessEqual(t, length))));
    const F nearEnd =
        And(atEnd, And(Or(Greater(t, length), Less(toEnd, n.half)), Or(atStart, GreaterEqual(t, zero))));
    const F near = And(at, Or(nearStart, nearEnd));
    if (L::Bits(near) == 0) {
        return c;
    }
    const F edges = Add(EdgeLanes<L>(fromStart, n), EdgeLanes<L>(toEnd, n));
    const F flat = Mul(BandLanesOf<L>(v, L::Set(pen.half), n), MaxOf(Sub(edges, L::Set(1.0f)), zero));
    const NearestLanes<L> others = NearestGroup<L>(row, x, px, line);
    F unused;
    const SpreadLanes<L> toward = TowardLanes<L>(others.dx, others.dy, &unused);
    const F rest = DistanceLanes<L>(pen, toward, SqrtOf(others.d2));
    return Select(near, MaxOf(flat, rest), c);
}

template <class L>
[[gnu::always_inline]] inline typename L::F ThinCoverageLanes(const ThinRow& row, const ThinPen& pen,
                                                              const NearestLanes<L>& n,
                                                              const SpreadLanes<L>& toward, typename L::F d,
                                                              int x, typename L::F px)
{
    using F = typename L::F;
    F c = DistanceLanes<L>(pen, toward, d);
    if (!pen.flatStart && !pen.flatEnd) {
        return c;
    }
    const F none = L::Zero();
    const F atStart = pen.flatStart ? Equal(n.line, L::Zero()) : none;
    const F atEnd = pen.flatEnd ? Equal(n.line, L::Set(static_cast<float>(row.last))) : none;
    if (L::Bits(atStart) != 0) {
        c = FlatEndLanes<L>(row, x, px, 0, pen, row.ends[0], atStart, atEnd, atStart, c);
    }
    const F endOnly = AndNot(atStart, atEnd);
    if (L::Bits(endOnly) != 0) {
        c = FlatEndLanes<L>(row, x, px, row.last, pen, row.ends[1], none, atEnd, endOnly, c);
    }
    return c;
}

// CornersCoverage for the group at columns x..: pixel by pixel, where a
// corner comes near them, which few groups are.
template <class L>
[[gnu::always_inline]] inline typename L::F CornersLanes(const ThinRow& row, int k, int x, typename L::F c)
{
    bool near = false;
    for (int j = 0; j < row.cornerCount[k]; ++j) {
        const float cx = row.corners[k][j].x;
        near |= cx + kNearCorner + 1.0f >= static_cast<float>(x) &&
                cx - kNearCorner - 1.0f <= static_cast<float>(x + L::kLanes);
    }
    if (!near) {
        return c;
    }
    float lanes[L::kLanes];
    L::Store(lanes, c);
    for (int i = 0; i < L::kLanes; ++i) {
        lanes[i] = CornersCoverage(row, k, static_cast<float>(x + i) + 0.5f, lanes[i]);
    }
    return L::Load(lanes);
}

// ThinPixel for the group of pixels at `at`, columns x.., reading and
// writing only the lanes `inside` holds (where kPart).
template <class L, bool kPart, bool kCorners>
[[gnu::always_inline]] inline void ThinGroup(const ThinRow& row, uint32_t* at, int x, typename L::I inside)
{
    using F = typename L::F;
    using I = typename L::I;
    const F px = L::Centres(x);
    const NearestLanes<L> n = NearestGroup<L>(row, x, px, -1);
    F unused;
    const SpreadLanes<L> toward = TowardLanes<L>(n.dx, n.dy, &unused);
    const F d = SqrtOf(n.d2);
    F c = ThinCoverageLanes<L>(row, row.pens[0], n, toward, d, x, px);
    F c2 = ThinCoverageLanes<L>(row, row.pens[1], n, toward, d, x, px);
    if constexpr (kCorners) {
        c = CornersLanes<L>(row, 0, x, c);
        c2 = CornersLanes<L>(row, 1, x, c2);
    }
    const I m = CoverageMasks<L>(c);
    const I m2 = CoverageMasks<L>(c2);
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

template <class L, bool kCorners>
void ThinRowOf(const ThinRow& row, uint32_t* pixels, int left, int right)
{
    int x = left;
    for (; x + L::kLanes <= right; x += L::kLanes) {
        ThinGroup<L, false, kCorners>(row, pixels + x, x, typename L::I{});
    }
    if (x >= right) {
        return;
    }
    if constexpr (L::kLanes == 8) {
        ThinGroup<L, true, kCorners>(row, pixels + x, x, L::FirstWords(right - x));
    } else {
        ThinRowOne(row, pixels, x, right);
    }
}

// Most rows come near no inner corner, and their groups look for none.
template <class L>
void ThinRowIn(const ThinRow& row, uint32_t* pixels, int left, int right)
{
    if (row.cornerCount[0] + row.cornerCount[1] > 0) {
        ThinRowOf<L, true>(row, pixels, left, right);
    } else {
        ThinRowOf<L, false>(row, pixels, left, right);
    }
}

#endif

}  // namespace
}  // namespace port::raster
