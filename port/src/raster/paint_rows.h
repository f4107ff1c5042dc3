// Coverage and runs painted onto pixels, written once over a vector width
// (lanes.h): rows.cpp runs them four lanes at a time on SSE2, rows_avx2.cpp
// eight at a time on AVX2 with a last group of four, and both give the bits
// of the scalar forms in rows.cpp. Included by those two files alone.
#pragma once

#include <cstdint>

#include "raster/lanes.h"
#include "raster/rows.h"

namespace port::raster {
namespace {

#if defined(__SSE2__)

// x * y / 255, rounded, in each 16-bit half, as MulUn8.
template <class L>
typename L::I MulUn8Lanes(typename L::I x, typename L::I y)
{
    const typename L::I t = AddHalves(MulHalves(x, y), L::SetHalves(0x80));
    return ShiftHalves8(AddHalves(ShiftHalves8(t), t));
}

// Source-over of `source` through masks m (each pixel's mask in its four
// halves) onto `destination`, both pixels widened to 16-bit channels.
template <class L>
typename L::I OverLanes(typename L::I source, typename L::I m, typename L::I destination)
{
    const typename L::I s = MulUn8Lanes<L>(source, m);
    const typename L::I keep = SubHalves(L::SetHalves(255), SpreadAlpha(s));
    return AddHalves(s, MulUn8Lanes<L>(destination, keep));
}

// Coverages as 8-bit masks, one per 32-bit lane, as CoverageByte makes
// them with antialiasing.
template <class L>
[[gnu::always_inline]] inline typename L::I CoverageMasks(typename L::F c)
{
    const typename L::F clamped = MinOf(MaxOf(c, L::Zero()), L::Set(1.0f));
    return Truncate(Add(Mul(clamped, L::Set(255.0f)), L::Set(0.5f)));
}

// A group's coverages as 8-bit masks, one per 32-bit lane; the coverage
// zeroed.
template <class L>
typename L::I MaskLanes(float* cover, bool antialias)
{
    const typename L::F c = L::Load(cover);
    L::Store(cover, L::Zero());
    if (!antialias) {
        return And(Bits32(GreaterEqual(c, L::Set(0.5f))), L::SetWords(255));
    }
    return CoverageMasks<L>(c);
}

// Sources over the group's pixels at `at` through masks m. Always inlined:
// a call for each group of four left after groups of eight costs more than
// the group.
template <class L>
[[gnu::always_inline]] inline typename L::I OverWords(typename L::I pixels, typename L::I sources, typename L::I m)
{
    const typename L::I low = OverLanes<L>(WidenLow(sources), MasksLow(m), WidenLow(pixels));
    const typename L::I high = OverLanes<L>(WidenHigh(sources), MasksHigh(m), WidenHigh(pixels));
    return Narrow(low, high);
}

template <class L>
[[gnu::always_inline]] inline void OverGroup(uint32_t* at, typename L::I sources, typename L::I m)
{
    L::StoreWords(at, OverWords<L>(L::LoadWords(at), sources, m));
}

// Each painting loop does whole groups from column x and returns where it
// stopped; the row functions below finish with one group of four after
// eight lanes, then the scalar form.

template <class L>
int PaintSolidGroups(uint32_t* row, float* cover, int x, int right, uint32_t colour, bool antialias)
{
    const typename L::I sources = L::SetWords(colour);
    for (; x + L::kLanes <= right; x += L::kLanes) {
        const typename L::I m = MaskLanes<L>(cover + x, antialias);
        if (!L::NoWords(m)) {
            OverGroup<L>(row + x, sources, m);
        }
    }
    return x;
}

template <class L>
int PaintRampGroups(uint32_t* row, float* cover, int x, int right, const uint32_t* ramp, int size, float rowStart,
                    float step, bool antialias)
{
    const typename L::F last = L::Set(static_cast<float>(size - 1));
    const typename L::F start = L::Set(rowStart), steps = L::Set(step), half = L::Set(0.5f);
    for (; x + L::kLanes <= right; x += L::kLanes) {
        const typename L::I m = MaskLanes<L>(cover + x, antialias);
        if (L::NoWords(m)) {
            continue;
        }
        const typename L::F t = Add(start, Mul(steps, L::Centres(x)));
        const typename L::F k = MinOf(MaxOf(Add(Mul(t, last), half), L::Zero()), last);
        OverGroup<L>(row + x, L::Pick(ramp, Truncate(k)), m);
    }
    return x;
}

// A run's colour over a group of pixels. The colour is whole everywhere in
// a run: only what it leaves of the pixels below changes from pixel to
// pixel.
template <class L>
typename L::I RunOver(typename L::I pixels, uint32_t colour)
{
    const typename L::I source = WidenLow(L::SetWords(colour));
    const typename L::I keeps = L::SetHalves(static_cast<uint16_t>(255u - (colour >> 24)));
    const typename L::I low = AddHalves(source, MulUn8Lanes<L>(WidenLow(pixels), keeps));
    const typename L::I high = AddHalves(source, MulUn8Lanes<L>(WidenHigh(pixels), keeps));
    return Narrow(low, high);
}

template <class L>
int PaintRunGroups(uint32_t* row, int x, int right, uint32_t colour)
{
    const typename L::I sources = L::SetWords(colour);
    const uint32_t keep = 255u - (colour >> 24);
    if (keep == 0) {
        for (; x + L::kLanes <= right; x += L::kLanes) {
            L::StoreWords(row + x, sources);
        }
        return x;
    }
    for (; x + L::kLanes <= right; x += L::kLanes) {
        L::StoreWords(row + x, RunOver<L>(L::LoadWords(row + x), colour));
    }
    return x;
}

// The last pixels of a run, fewer than a group, in one group whose lanes
// past the run are neither read nor written.
template <class L>
void PaintRunTail(uint32_t* row, int x, int right, uint32_t colour)
{
    const typename L::I lanes = L::FirstWords(right - x);
    L::StoreWordsWhere(row + x, lanes, RunOver<L>(L::LoadWordsWhere(row + x, lanes), colour));
}

template <class L>
void PaintRowSolidIn(uint32_t* row, float* cover, int left, int right, uint32_t colour, bool antialias)
{
    int x = PaintSolidGroups<L>(row, cover, left, right, colour, antialias);
    // Most rows end in whole groups: nothing is left for the narrower loops.
    if (x == right) {
        return;
    }
    if constexpr (L::kLanes > 4) {
        x = PaintSolidGroups<Four>(row, cover, x, right, colour, antialias);
    }
    PaintRowSolidScalar(row, cover, x, right, colour, antialias);
}

template <class L>
void PaintRowRampIn(uint32_t* row, float* cover, int left, int right, const uint32_t* ramp, int size, float rowStart,
                    float step, bool antialias)
{
    int x = PaintRampGroups<L>(row, cover, left, right, ramp, size, rowStart, step, antialias);
    if (x == right) {
        return;
    }
    if constexpr (L::kLanes > 4) {
        x = PaintRampGroups<Four>(row, cover, x, right, ramp, size, rowStart, step, antialias);
    }
    PaintRowRampScalar(row, cover, x, right, ramp, size, rowStart, step, antialias);
}

template <class L>
void PaintRunSolidIn(uint32_t* row, int left, int right, uint32_t colour)
{
    int x = PaintRunGroups<L>(row, left, right, colour);
    if constexpr (L::kLanes > 4) {
        // A disc's inside runs end anywhere; its edges take whole groups.
        if (x < right) {
            PaintRunTail<L>(row, x, right, colour);
        }
        return;
    }
    PaintRunSolidScalar(row, x, right, colour);
}

#endif

}  // namespace
}  // namespace port::raster
