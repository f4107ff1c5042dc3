// A row of a disc stack or of a ring, written once over the width of a
// vector: rows.cpp runs them four lanes at a time on SSE2, rows_avx2.cpp
// eight at a time on AVX2, and both give the bits of the scalar forms
// here, operation for operation. A stack's discs share their centre and
// shape, so a pixel's distance and direction from it are worked out once
// for all of them: q, its distance once the shape is squashed round, and
// the direction of the edges' normal there, along (dx, dy / aspect^2), of
// length g. An edge of radius a lies (a - q) q / g away along it, to first
// order, and exactly when the shape is round. Included by those two files
// alone.
#pragma once

#include "raster/band_rows.h"
#include "raster/paint_rows.h"

namespace port::raster {
namespace {

// How many discs, largest first, cover all of columns x..x+n-1 whole, and
// how many reach any of them; each disc lies within the one before.
inline int Covering(const DiscRow& r, int x, int n)
{
    int k = 0;
    while (k < r.count && r.columns[k].innerLeft <= x && x + n <= r.columns[k].innerRight) {
        ++k;
    }
    return k;
}

inline int Reaching(const DiscRow& r, int from, int x, int n)
{
    int k = from;
    while (k < r.count && r.columns[k].outerLeft < x + n && x < r.columns[k].outerRight) {
        ++k;
    }
    return k;
}

// For a pixel centre dx across from the centre and `up` below it once the
// shape is squashed round: the normal's spread, q, and q / g.
template <bool kRound>
Spread TowardEdge(float dx, float up, float squash, float* q, float* f)
{
    float g = 0.0f;
    const Spread n = SpreadToward(dx, up * squash, &g);
    // Round shapes have q = g, and f = 1.
    *q = kRound ? g : Max(std::sqrt(dx * dx + up * up), kTiny);
    *f = kRound ? 1.0f : *q / g;
    return n;
}

template <bool kRound>
uint32_t DiscsOver(const DiscRow& r, int x, uint32_t pixel)
{
    const int whole = Covering(r, x, 1);
    const int some = Reaching(r, whole, x, 1);
    if (pixel == 0u) {
        pixel = r.onClear[whole];
    } else {
        for (int k = 0; k < whole; ++k) {
            pixel = Over(r.colours[k], pixel);
        }
    }
    if (whole == some) {
        return pixel;
    }
    float q = 0.0f, f = 0.0f;
    const Spread n = TowardEdge<kRound>(static_cast<float>(x) + 0.5f - r.cx, r.dy * r.squash, r.squash, &q, &f);
    for (int k = whole; k < some; ++k) {
        const float s = r.discs[k].radius - q;
        const uint32_t m = CoverageByte(EdgeCoverage(kRound ? s : s * f, n), true);
        if (m != 0) {
            pixel = Over(m == 255 ? r.colours[k] : Scale(r.colours[k], m), pixel);
        }
    }
    return pixel;
}

inline void DiscRowOne(const DiscRow& r, uint32_t* pixels, int left, int right)
{
    const bool round = r.squash == 1.0f;
    for (int x = left; x < right; ++x) {
        pixels[x] = round ? DiscsOver<true>(r, x, pixels[x]) : DiscsOver<false>(r, x, pixels[x]);
    }
}

inline uint32_t RingOver(const RingRow& r, int x, uint32_t pixel)
{
    float d = 0.0f;
    const Spread n = SpreadToward(static_cast<float>(x) + 0.5f - r.cx, r.dy, &d);
    const uint32_t m = CoverageByte(BandCoverage(r.radius - d, r.half, n), true);
    return m == 0 ? pixel : Over(m == 255 ? r.colour : Scale(r.colour, m), pixel);
}

inline void RingRowOne(const RingRow& r, uint32_t* pixels, int left, int right)
{
    for (int x = left; x < right; ++x) {
        pixels[x] = RingOver(r, x, pixels[x]);
    }
}

#if defined(__SSE2__)

// Whole groups from column x; returns where it stopped. Each lane takes
// what DiscsOver gives its pixel: discs covering the whole group paint
// whole, those reaching none of it not at all, and each of the rest
// whole, through its coverage or not at all as the lane's column says.
template <class L, bool kRound>
int DiscGroups(const DiscRow& r, uint32_t* row, int x, int right)
{
    using F = typename L::F;
    using I = typename L::I;
    const float upRow = r.dy * r.squash;
    const F cx = L::Set(r.cx), up = L::Set(upRow), normalUp = L::Set(upRow * r.squash), one = L::Set(1.0f);
    const I all = L::SetWords(255u);
    for (; x + L::kLanes <= right; x += L::kLanes) {
        const int whole = Covering(r, x, L::kLanes);
        const int some = Reaching(r, whole, x, L::kLanes);
        I pixels = L::LoadWords(row + x);
        if (L::NoWords(pixels)) {
            pixels = L::SetWords(r.onClear[whole]);
        } else {
            for (int k = 0; k < whole; ++k) {
                pixels = RunOver<L>(pixels, r.colours[k]);
            }
        }
        if (whole < some) {
            const F dx = Sub(L::Centres(x), cx);
            F g;
            const SpreadLanes<L> n = TowardLanes<L>(dx, normalUp, &g);
            const F q = kRound ? g : MaxOf(SqrtOf(Add(Mul(dx, dx), Mul(up, up))), L::Set(kTiny));
            const F f = kRound ? one : Div(q, g);
            const I columns = L::Columns(x);
            for (int k = whole; k < some; ++k) {
                const DiscColumns& c = r.columns[k];
                const F s = Sub(L::Set(r.discs[k].radius), q);
                const I m = CoverageMasks<L>(EdgeLanes<L>(kRound ? s : Mul(s, f), n));
                const I inner = L::Within(columns, c.innerLeft, c.innerRight);
                const I outer = L::Within(columns, c.outerLeft, c.outerRight);
                const I masks = Or(And(inner, all), AndNot(inner, And(outer, m)));
                if (!L::NoWords(masks)) {
                    pixels = OverWords<L>(pixels, L::SetWords(r.colours[k]), masks);
                }
            }
        }
        L::StoreWords(row + x, pixels);
    }
    return x;
}

template <class L, bool kRound>
void DiscRowOf(const DiscRow& r, uint32_t* pixels, int left, int right)
{
    int x = DiscGroups<L, kRound>(r, pixels, left, right);
    if constexpr (L::kLanes > 4) {
        x = DiscGroups<Four, kRound>(r, pixels, x, right);
    }
    DiscRowOne(r, pixels, x, right);
}

template <class L>
void DiscRowIn(const DiscRow& r, uint32_t* pixels, int left, int right)
{
    if (r.squash == 1.0f) {
        DiscRowOf<L, true>(r, pixels, left, right);
    } else {
        DiscRowOf<L, false>(r, pixels, left, right);
    }
}

template <class L>
int RingGroups(const RingRow& r, uint32_t* row, int x, int right)
{
    using F = typename L::F;
    using I = typename L::I;
    const F cx = L::Set(r.cx), dy = L::Set(r.dy), radius = L::Set(r.radius), half = L::Set(r.half);
    const F zero = L::Zero(), one = L::Set(1.0f);
    const I colour = L::SetWords(r.colour);
    for (; x + L::kLanes <= right; x += L::kLanes) {
        F d;
        const SpreadLanes<L> n = TowardLanes<L>(Sub(L::Centres(x), cx), dy, &d);
        const F s = Sub(radius, d);
        const F edges = Add(EdgeLanes<L>(Sub(half, s), n), EdgeLanes<L>(Add(half, s), n));
        const I m = CoverageMasks<L>(MaxOf(Sub(edges, one), zero));
        if (!L::NoWords(m)) {
            L::StoreWords(row + x, OverWords<L>(L::LoadWords(row + x), colour, m));
        }
    }
    return x;
}

template <class L>
void RingRowIn(const RingRow& r, uint32_t* pixels, int left, int right)
{
    int x = RingGroups<L>(r, pixels, left, right);
    if constexpr (L::kLanes > 4) {
        x = RingGroups<Four>(r, pixels, x, right);
    }
    RingRowOne(r, pixels, x, right);
}

#endif

}  // namespace
}  // namespace port::raster
