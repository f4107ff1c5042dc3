// A run of a disc stack's row, written once over the width of a vector:
// rows.cpp runs it four lanes at a time on SSE2, rows_avx2.cpp eight at a
// time on AVX2, and both give the bits of the scalar form here, operation
// for operation. The discs share their centre, so a pixel's distance and
// direction from it are worked out once for all of them. Included by those
// two files alone.
#pragma once

#include "raster/band_rows.h"
#include "raster/paint_rows.h"

namespace port::raster {
namespace {

inline uint32_t DiscsOver(const DiscRow& r, float dx, uint32_t pixel)
{
    float d = 0.0f;
    const Spread n = SpreadToward(dx, r.dy, &d);
    if (pixel == 0u) {
        pixel = r.onClear;
    } else {
        for (int k = 0; k < r.first; ++k) {
            pixel = Over(r.colours[k], pixel);
        }
    }
    for (int k = r.first; k <= r.last; ++k) {
        const uint32_t m = CoverageByte(EdgeCoverage(r.discs[k].radius - d, n), true);
        if (m != 0) {
            pixel = Over(m == 255 ? r.colours[k] : Scale(r.colours[k], m), pixel);
        }
    }
    return pixel;
}

inline void DiscRowOne(const DiscRow& r, uint32_t* pixels, int left, int right)
{
    for (int x = left; x < right; ++x) {
        pixels[x] = DiscsOver(r, static_cast<float>(x) + 0.5f - r.cx, pixels[x]);
    }
}

#if defined(__SSE2__)

// Whole groups from column x; returns where it stopped.
template <class L>
int DiscGroups(const DiscRow& r, uint32_t* row, int x, int right)
{
    using F = typename L::F;
    using I = typename L::I;
    const F cx = L::Set(r.cx), dy = L::Set(r.dy), zero = L::Zero(), one = L::Set(1.0f);
    const F levels = L::Set(255.0f), half = L::Set(0.5f);
    const I clear = L::SetWords(r.onClear);
    for (; x + L::kLanes <= right; x += L::kLanes) {
        F d;
        const SpreadLanes<L> n = TowardLanes<L>(Sub(L::Centres(x), cx), dy, &d);
        I pixels = L::LoadWords(row + x);
        if (L::NoWords(pixels)) {
            pixels = clear;
        } else {
            for (int k = 0; k < r.first; ++k) {
                pixels = RunOver<L>(pixels, r.colours[k]);
            }
        }
        for (int k = r.first; k <= r.last; ++k) {
            const F c = EdgeLanes<L>(Sub(L::Set(r.discs[k].radius), d), n);
            // As CoverageByte, and as MaskLanes.
            const I m = Truncate(Add(Mul(MinOf(MaxOf(c, zero), one), levels), half));
            if (!L::NoWords(m)) {
                pixels = OverWords<L>(pixels, L::SetWords(r.colours[k]), m);
            }
        }
        L::StoreWords(row + x, pixels);
    }
    return x;
}

template <class L>
void DiscRowIn(const DiscRow& r, uint32_t* pixels, int left, int right)
{
    int x = DiscGroups<L>(r, pixels, left, right);
    if constexpr (L::kLanes > 4) {
        x = DiscGroups<Four>(r, pixels, x, right);
    }
    DiscRowOne(r, pixels, x, right);
}

#endif

}  // namespace
}  // namespace port::raster
