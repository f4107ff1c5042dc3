// A disc stack's row, written once over the width of a vector: rows.cpp
// runs it four lanes at a time on SSE2, rows_avx2.cpp eight at a time on
// AVX2, and both give the bits of the scalar form here, operation for
// operation. The discs share their centre and shape, so a pixel's distance
// and direction from it are worked out once for all of them: q, its
// distance once the shape is squashed round, and the direction of the
// edges' normal there, along (dx, dy / aspect^2), of length g. A disc of
// radius a has its edge (a - q) q / g away along it, to first order, and
// exactly when the discs are round. Included by those two files alone.
#pragma once

#include "raster/band_rows.h"
#include "raster/paint_rows.h"

namespace port::raster {
namespace {

inline bool Holds(int left, int right, int x)
{
    return left <= x && x < right;
}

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
    const float dx = static_cast<float>(x) + 0.5f - r.cx;
    const float up = r.dy * r.squash;
    float g = 0.0f;
    const Spread n = SpreadToward(dx, up * r.squash, &g);
    // Round discs have q = g, and f = 1.
    const float q = kRound ? g : Max(std::sqrt(dx * dx + up * up), kTiny);
    const float f = kRound ? 1.0f : q / g;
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
    const F cx = L::Set(r.cx), up = L::Set(upRow), normalUp = L::Set(upRow * r.squash);
    const F zero = L::Zero(), one = L::Set(1.0f), levels = L::Set(255.0f), half = L::Set(0.5f);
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
                const F coverage = EdgeLanes<L>(kRound ? s : Mul(s, f), n);
                // As CoverageByte, and as MaskLanes.
                const I m = Truncate(Add(Mul(MinOf(MaxOf(coverage, zero), one), levels), half));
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

#endif

}  // namespace
}  // namespace port::raster
