// Vector lanes for the rasteriser's loops, so that each loop is written once
// and runs four lanes at a time on SSE2 (Four) or eight on AVX2 (Eight, only
// in the file built for it): a lane type's constants and memory access as
// its static members, the arithmetic as free functions of the vector types.
// Private to each file that includes it.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace port::raster {
namespace {

#if defined(__SSE2__)

// Four lanes.
struct Four {
    using F = __m128;
    static constexpr int kLanes = 4;
    static F Set(float v) { return _mm_set1_ps(v); }
    static F Zero() { return _mm_setzero_ps(); }
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F Mask(bool on) { return _mm_castsi128_ps(_mm_set1_epi32(on ? -1 : 0)); }
    // The pixel centres of columns x..x+3.
    static F Centres(int x)
    {
        return _mm_add_ps(_mm_cvtepi32_ps(_mm_set1_epi32(x)), _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f));
    }
    static int Bits(F m) { return _mm_movemask_ps(m); }
    static constexpr int kAll = 0xf;
    static constexpr int kQuads = 1;  // runs of four columns a group holds

    using I = __m128i;
    static I SetWords(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static I SetHalves(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static I LoadWords(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void StoreWords(uint32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // Whether every 32-bit lane is zero.
    static bool NoWords(I v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xffff; }
    // Columns x..x+3, and all ones in the lanes of those from left to right - 1.
    static I Columns(int x) { return _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)); }
    static I Within(I columns, int left, int right)
    {
        return _mm_and_si128(_mm_cmpgt_epi32(columns, _mm_set1_epi32(left - 1)),
                             _mm_cmpgt_epi32(_mm_set1_epi32(right), columns));
    }
    // The words at the indices, one per lane.
    static I Pick(const uint32_t* table, I index)
    {
        alignas(16) int at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        return _mm_setr_epi32(static_cast<int>(table[at[0]]), static_cast<int>(table[at[1]]),
                              static_cast<int>(table[at[2]]), static_cast<int>(table[at[3]]));
    }
};

inline __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 Sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 Div(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
// As Max and Min of coverage.h: the second operand when either is NaN.
inline __m128 MaxOf(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128 MinOf(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128 SqrtOf(__m128 a) { return _mm_sqrt_ps(a); }
inline __m128 And(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
inline __m128 AndNot(__m128 a, __m128 b) { return _mm_andnot_ps(a, b); }
inline __m128 Or(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
inline __m128 Less(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
inline __m128 LessEqual(__m128 a, __m128 b) { return _mm_cmple_ps(a, b); }
inline __m128 Greater(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
inline __m128 Equal(__m128 a, __m128 b) { return _mm_cmpeq_ps(a, b); }
// a where the mask's lane is all ones, b where it is zero.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128 GreaterEqual(__m128 a, __m128 b) { return _mm_cmpge_ps(a, b); }
inline __m128i Truncate(__m128 a) { return _mm_cvttps_epi32(a); }
inline __m128i Bits32(__m128 a) { return _mm_castps_si128(a); }

// Integer lanes: 32-bit words (pixels, masks), or 16-bit halves (channels).
inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i AndNot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i AddHalves(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i SubHalves(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i MulHalves(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
inline __m128i ShiftHalves8(__m128i a) { return _mm_srli_epi16(a, 8); }
// Each pixel's fourth half (its alpha) into all four of its halves.
inline __m128i SpreadAlpha(__m128i a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xff), 0xff); }
// Bytes to halves, from the low or high eight bytes of each 128 bits.
inline __m128i WidenLow(__m128i a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
inline __m128i WidenHigh(__m128i a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
// Halves back to bytes, saturated: low's then high's, in each 128 bits.
inline __m128i Narrow(__m128i low, __m128i high) { return _mm_packus_epi16(low, high); }
// Each 32-bit word's low half into the four halves of the pixel it stands
// for, as WidenLow and WidenHigh lay the pixels out.
inline __m128i MasksLow(__m128i m)
{
    const __m128i m16 = _mm_packs_epi32(m, m);           // m0 m1 m2 m3 m0 m1 m2 m3
    const __m128i pairs = _mm_unpacklo_epi16(m16, m16);  // m0 m0 m1 m1 m2 m2 m3 m3
    return _mm_unpacklo_epi32(pairs, pairs);
}
inline __m128i MasksHigh(__m128i m)
{
    const __m128i m16 = _mm_packs_epi32(m, m);
    const __m128i pairs = _mm_unpacklo_epi16(m16, m16);
    return _mm_unpackhi_epi32(pairs, pairs);
}

#if defined(__AVX2__)

// Eight lanes.
struct Eight {
    using F = __m256;
    static constexpr int kLanes = 8;
    static F Set(float v) { return _mm256_set1_ps(v); }
    static F Zero() { return _mm256_setzero_ps(); }
    static F Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static void StoreLow(float* p, F v) { _mm_storeu_ps(p, _mm256_castps256_ps128(v)); }
    static F Mask(bool on) { return _mm256_castsi256_ps(_mm256_set1_epi32(on ? -1 : 0)); }
    static F Centres(int x)
    {
        return _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_set1_epi32(x)),
                             _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f));
    }
    static int Bits(F m) { return _mm256_movemask_ps(m); }
    static constexpr int kAll = 0xff;
    // Two runs of four columns from anywhere, the first in the low lanes:
    // their pixel centres, a value for each, and their floats.
    static constexpr int kQuads = 2;
    static F QuadCentres(int x, int second)
    {
        return _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_setr_epi32(x, x, x, x, second, second, second, second)),
                             _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 0.5f, 1.5f, 2.5f, 3.5f));
    }
    static F QuadSet(float v, float second) { return _mm256_set_m128(_mm_set1_ps(second), _mm_set1_ps(v)); }
    static F QuadLoad(const float* p, const float* second) { return _mm256_loadu2_m128(second, p); }
    static void QuadStore(float* p, float* second, F v) { _mm256_storeu2_m128(second, p, v); }

    using I = __m256i;
    static I SetWords(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static I SetHalves(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static I LoadWords(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void StoreWords(uint32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static bool NoWords(I v) { return _mm256_testz_si256(v, v) != 0; }
    static I Columns(int x)
    {
        return _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static I Within(I columns, int left, int right)
    {
        return _mm256_and_si256(_mm256_cmpgt_epi32(columns, _mm256_set1_epi32(left - 1)),
                                _mm256_cmpgt_epi32(_mm256_set1_epi32(right), columns));
    }
    // The first n lanes (0 <= n <= 8) all ones, the rest zero; and words
    // read and written only in the lanes such a mask holds.
    static I FirstWords(int n)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static I LoadWordsWhere(const uint32_t* p, I lanes)
    {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
    }
    static void StoreWordsWhere(uint32_t* p, I lanes, I v)
    {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes, v);
    }
    static I Pick(const uint32_t* table, I index)
    {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
    }
};

inline __m256 Add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256 Sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256 Div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
inline __m256 MaxOf(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline __m256 MinOf(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
inline __m256 SqrtOf(__m256 a) { return _mm256_sqrt_ps(a); }
inline __m256 And(__m256 a, __m256 b) { return _mm256_and_ps(a, b); }
inline __m256 AndNot(__m256 a, __m256 b) { return _mm256_andnot_ps(a, b); }
inline __m256 Or(__m256 a, __m256 b) { return _mm256_or_ps(a, b); }
// Ordered and quiet, as SSE's cmpltps, cmpleps, cmpgtps, cmpeqps and cmpgeps are.
inline __m256 Less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline __m256 LessEqual(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
inline __m256 Greater(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline __m256 Equal(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
inline __m256 Select(__m256 mask, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, mask); }
inline __m256 GreaterEqual(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
inline __m256i Truncate(__m256 a) { return _mm256_cvttps_epi32(a); }
inline __m256i Bits32(__m256 a) { return _mm256_castps_si256(a); }

// AVX2's byte and half operations work within each 128 bits, so pixels
// widened, worked on and narrowed come back in their order.
inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i AndNot(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m256i AddHalves(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i SubHalves(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
inline __m256i MulHalves(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
inline __m256i ShiftHalves8(__m256i a) { return _mm256_srli_epi16(a, 8); }
inline __m256i SpreadAlpha(__m256i a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xff), 0xff); }
inline __m256i WidenLow(__m256i a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
inline __m256i WidenHigh(__m256i a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
inline __m256i Narrow(__m256i low, __m256i high) { return _mm256_packus_epi16(low, high); }
inline __m256i MasksLow(__m256i m)
{
    const __m256i m16 = _mm256_packs_epi32(m, m);
    const __m256i pairs = _mm256_unpacklo_epi16(m16, m16);
    return _mm256_unpacklo_epi32(pairs, pairs);
}
inline __m256i MasksHigh(__m256i m)
{
    const __m256i m16 = _mm256_packs_epi32(m, m);
    const __m256i pairs = _mm256_unpacklo_epi16(m16, m16);
    return _mm256_unpackhi_epi32(pairs, pairs);
}

#endif  // __AVX2__

#endif  // __SSE2__

}  // namespace

#if defined(ZUVO_RASTER_AVX2)
struct RowLoops;
// The loops eight lanes at a time, from rows_avx2.cpp, the one file built
// for AVX2: to be used only where the processor has it.
const RowLoops& EightLanes();
#endif

}  // namespace port::raster
