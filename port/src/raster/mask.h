// What the shape files share: the coverage scratch where a shape's
// coverage is gathered before it is painted, and the pixels it is painted
// onto.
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

// A colour premultiplied, as 8-bit BGRA.
uint32_t SolidPixel(const Colour& c);

// The pixels drawn on: the layer on top, or the canvas.
Canvas Target(Raster& raster);

// The pixels of `box` on the layer on top, or the canvas, have been painted.
void MarkDrawn(Raster& raster, const Box& box);

// Rows painted from the top down, marked a row of squares at a time: one
// box for each row of squares instead of one for each row.
class RowMarks {
public:
    explicit RowMarks(Raster& raster) : raster_(raster) {}
    ~RowMarks() { Flush(); }
    RowMarks(const RowMarks&) = delete;
    RowMarks& operator=(const RowMarks&) = delete;

    void Add(int y, int left, int right)
    {
        if (left >= right) {
            return;
        }
        if ((y >> kTileShift) != squares_) {
            Flush();
            squares_ = y >> kTileShift;
            box_ = {left, y, right, y + 1};
            return;
        }
        box_.left = std::min(box_.left, left);
        box_.right = std::max(box_.right, right);
        box_.bottom = y + 1;
    }

    void Flush()
    {
        if (squares_ >= 0) {
            MarkDrawn(raster_, box_);
        }
        squares_ = -1;
    }

private:
    Raster& raster_;
    int squares_ = -1;  // the row of squares box_ lies in, -1 for none
    Box box_;
};

// Paints the gathered coverage with the source and zeroes the scratch.
void PaintCover(Raster& raster, const Source& source);
// The same for a convex fill whose cells still hold their signed areas:
// each row's two sides summed cell by cell, the run between them painted
// at the coverage the first side leaves.
void PaintConvexCover(Raster& raster, const Source& source);

}  // namespace port::raster
