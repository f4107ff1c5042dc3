// How much of one pixel a straight edge or a band between two parallel
// edges covers, exactly, from the pixel centre's signed distance. A unit
// square seen along a direction (nx, ny) spreads its area over a width of
// |nx| + |ny|: a ramp over the smaller of the two, flat over the rest.
//
// Written without branches, so that the loops calling it run four pixels
// at a time on SSE2 with the same arithmetic as one at a time.
#pragma once

#include <cmath>

namespace port::raster {

// The spread of a unit direction and the reciprocals the area needs.
struct Spread {
    float a;         // larger of |nx|, |ny|
    float b;         // smaller, kept off zero so 1 / (2ab) stays finite
    float width;     // a + b
    float half;      // (a + b) / 2
    float inverseA;  // 1 / a
    float inverse2ab;
};

// b this small changes no area by a representable amount.
constexpr float kLeastSpread = 1e-4f;
// Half the widest a pixel can be seen from any direction: sqrt(2) / 2,
// rounded up. A band or disc edge this far from a pixel's centre or more
// leaves the pixel with one edge to cross it at most.
constexpr float kWiderThanAnyPixel = 0.70711f;

// The larger and smaller of two floats exactly as SSE2's maxps and minps
// pick them, so scalar and vector code agree to the bit.
inline float Max(float a, float b)
{
    return a > b ? a : b;
}

inline float Min(float a, float b)
{
    return a < b ? a : b;
}

inline Spread SpreadOf(float nx, float ny)
{
    const float x = std::fabs(nx);
    const float y = std::fabs(ny);
    const float a = Max(Max(x, y), 0.5f);
    const float b = Max(Min(x, y), kLeastSpread);
    return {a, b, a + b, 0.5f * (a + b), 1.0f / a, 1.0f / (2.0f * a * b)};
}

// Area of the unit pixel centred on the origin where n . q <= s: linear
// across the middle, with the corners' quadratic ramps at either end.
inline float EdgeCoverage(float s, const Spread& n)
{
    const float u = Min(Max(s + n.half, 0.0f), n.width);
    const float first = Max(n.b - u, 0.0f);
    const float last = Max(u - n.a, 0.0f);
    return (u - 0.5f * n.b) * n.inverseA + (first * first - last * last) * n.inverse2ab;
}

// Area of the pixel inside the band of half-width h around a line at
// signed distance d from the pixel centre.
inline float BandCoverage(float d, float h, const Spread& n)
{
    return Max(EdgeCoverage(h - d, n) + EdgeCoverage(h + d, n) - 1.0f, 0.0f);
}

}  // namespace port::raster
