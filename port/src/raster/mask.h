// The coverage scratch shared by the shape files: where a shape's coverage
// is gathered before it is painted.
#pragma once

#include <algorithm>
#include <cmath>

#include "raster/coverage.h"
#include "raster/raster.h"

namespace port::raster {

// A coordinate as a pixel index in 0..size, whatever its size (NaN gives
// 0): the pixel holding it, or one past the last pixel it reaches. Without
// a call into the maths library, which SSE2 needs for floor and ceil.
inline int PixelFloor(float v, int size)
{
    const float c = Min(Max(v, 0.0f), static_cast<float>(size));
    return static_cast<int>(c);
}

inline int PixelCeil(float v, int size)
{
    const float c = Min(Max(v, 0.0f), static_cast<float>(size));
    const int i = static_cast<int>(c);
    // Without a branch: whether the value is whole is anyone's guess.
    return i + static_cast<int>(static_cast<float>(i) < c);
}

// Whether every point has finite coordinates; a shape with one that has
// not draws nothing.
inline bool Finite(const Point* points, int count)
{
    for (int k = 0; k < count; ++k) {
        if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) {
            return false;
        }
    }
    return true;
}

// Whether every one of the points lies within the box, edges included:
// then no edge or segment between them needs clipping to it.
inline bool PointsWithin(const Point* points, int count, double left, double top, double right, double bottom)
{
    float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (int k = 1; k < count; ++k) {
        minX = std::min(minX, points[k].x);
        maxX = std::max(maxX, points[k].x);
        minY = std::min(minY, points[k].y);
        maxY = std::max(maxY, points[k].y);
    }
    return minX >= left && maxX <= right && minY >= top && maxY <= bottom;
}

// A filled polygon's cells left..right-1 of one row: their signed areas
// summed from `sum` into coverage, its size capped at one so either winding
// fills; returns the sum after them.
inline float SumCells(float* cell, int left, int right, float sum)
{
    for (int x = left; x < right; ++x) {
        sum += cell[x];
        cell[x] = std::min(1.0f, std::fabs(sum));
    }
    return sum;
}

// Sizes the scratch for the canvas; it is all zero between shapes.
void PrepareCover(Raster& raster);

// Coverage rows run past the canvas: a filled polygon's running sums need
// two more cells, and a stroke's rows are gathered four pixels at a time.
constexpr int kCoverPadding = 8;

inline size_t CoverStride(const Raster& raster)
{
    return static_cast<size_t>(raster.base.width) + kCoverPadding;
}

// The coverage row y, CoverStride floats.
inline float* CoverRow(Raster& raster, int y)
{
    return raster.cover.data() + static_cast<size_t>(y) * CoverStride(raster);
}

// Rows first..last-1 may now hold coverage.
inline void MarkRows(Raster& raster, int first, int last)
{
    raster.top = std::min(raster.top, first);
    raster.bottom = std::max(raster.bottom, last);
}

// Columns left..right-1 of row y may now hold coverage.
inline void MarkSpan(Raster& raster, int y, int left, int right)
{
    int& l = raster.spanLeft[static_cast<size_t>(y)];
    int& r = raster.spanRight[static_cast<size_t>(y)];
    l = std::min(l, left);
    r = std::max(r, right);
    MarkRows(raster, y, y + 1);
}

// Paints the gathered coverage with the source and zeroes the scratch.
void PaintCover(Raster& raster, const Source& source);
// The same for a convex fill whose cells still hold their signed areas:
// each row's two sides summed cell by cell, the run between them painted
// at the coverage the first side leaves.
void PaintConvexCover(Raster& raster, const Source& source);

}  // namespace port::raster
