// Filled polygons by signed area: each edge adds, to the cells it passes
// through, the area it leaves to its right and the height it crosses, so a
// running sum along a row gives every pixel's exact covered area. Only the
// rows and columns the polygon reaches are visited.
#include <cmath>

#include "raster/mask.h"

namespace port::raster {
namespace {

// Where a fill's edge marks the cells it touched, row by row: of a convex
// fill, its side (found by the edge's direction), whose two sides give the
// row's span when it is painted; of any other, the row's span.
struct Marks {
    int* left;
    int* right;
};

Marks MarksFor(Raster& raster, bool convex, float winding)
{
    if (!convex) {
        return {raster.spanLeft.data(), raster.spanRight.data()};
    }
    const int side = winding > 0.0f ? 0 : 1;
    return {raster.sideLeft[side].data(), raster.sideRight[side].data()};
}

inline void Mark(const Marks& marks, int y, int left, int right)
{
    marks.left[y] = std::min(marks.left[y], left);
    marks.right[y] = std::max(marks.right[y], right);
}

// One edge inside the canvas (0 <= x <= width, 0 <= y <= height); `winding`
// is +1 or -1 by its direction.
void AccumulateLine(Raster& raster, float x0, float y0, float x1, float y1, bool convex)
{
    if (y0 == y1) {
        return;
    }
    float winding = 1.0f;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        winding = -1.0f;
    }
    // Held here, as the cells' and marks' stores could otherwise be their own.
    const int width = raster.base.width;
    const float limit = static_cast<float>(width);
    const size_t stride = CoverStride(raster);
    float* const cells = raster.cover.data();
    const Marks marks = MarksFor(raster, convex, winding);
    const float slope = (x1 - x0) / (y1 - y0);
    const int first = PixelFloor(y0, raster.base.height);
    const int last = PixelCeil(y1, raster.base.height);
    if (first < last) {
        MarkRows(raster, first, last);
    }
    float x = x0;
    float* cell = cells + static_cast<size_t>(first) * stride;
    for (int y = first; y < last; ++y, cell += stride) {
        const float dy = std::min(static_cast<float>(y + 1), y1) - std::max(static_cast<float>(y), y0);
        const float next = x + slope * dy;
        const float d = dy * winding;
        const float lo = std::min(limit, std::max(0.0f, std::min(x, next)));
        const float hi = std::min(limit, std::max(0.0f, std::max(x, next)));
        // lo lies within the canvas already.
        const int i0 = static_cast<int>(lo);
        const float loFloor = static_cast<float>(i0);
        if (hi <= loFloor + 1.0f) {
            // Within one cell: the area right of the edge's mean x.
            const float mid = 0.5f * (lo + hi) - loFloor;
            cell[i0] += d * (1.0f - mid);
            cell[i0 + 1] += d * mid;
            Mark(marks, y, i0, i0 + 2);
        } else {
            // Across cells: a triangle in the first, trapezoids in between,
            // the rest in the last.
            const int i1 = PixelCeil(hi, width);
            const float inverse = 1.0f / (hi - lo);
            const float f0 = lo - loFloor;
            const float a0 = 0.5f * inverse * (1.0f - f0) * (1.0f - f0);
            const float f1 = hi - static_cast<float>(i1) + 1.0f;
            const float am = 0.5f * inverse * f1 * f1;
            cell[i0] += d * a0;
            if (i1 == i0 + 2) {
                cell[i0 + 1] += d * (1.0f - a0 - am);
            } else {
                const float a1 = inverse * (1.5f - f0);
                cell[i0 + 1] += d * (a1 - a0);
                for (int i = i0 + 2; i < i1 - 1; ++i) {
                    cell[i] += d * inverse;
                }
                const float a2 = a1 + static_cast<float>(i1 - i0 - 3) * inverse;
                cell[i1 - 1] += d * (1.0f - a2 - am);
            }
            cell[i1] += d * am;
            Mark(marks, y, i0, i1 + 1);
        }
        x = next;
    }
}

// An edge clipped to the canvas rows, its parts left and right of the
// canvas laid along the sides, where they add the same to every pixel.
void AddEdge(Raster& raster, Point p, Point q, bool convex)
{
    const float w = static_cast<float>(raster.base.width), h = static_cast<float>(raster.base.height);
    if (p.x >= 0.0f && p.x <= w && q.x >= 0.0f && q.x <= w && p.y >= 0.0f && p.y <= h && q.y >= 0.0f &&
        q.y <= h) {
        // Wholly inside, as nearly every edge is: nothing to clip.
        AccumulateLine(raster, p.x, p.y, q.x, q.y, convex);
        return;
    }
    const double width = raster.base.width, height = raster.base.height;
    double x0 = p.x, y0 = p.y, x1 = q.x, y1 = q.y;
    if ((y0 <= 0.0 && y1 <= 0.0) || (y0 >= height && y1 >= height) || y0 == y1) {
        return;
    }
    auto atY = [&](double y) { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); };
    const double top = std::max(0.0, std::min(y0, y1));
    const double bottom = std::min(height, std::max(y0, y1));
    double xa = atY(y0 < y1 ? top : bottom), ya = y0 < y1 ? top : bottom;
    double xb = atY(y0 < y1 ? bottom : top), yb = y0 < y1 ? bottom : top;
    // Split where the edge crosses a side, then lay each piece inside.
    double cuts[4] = {0.0, 1.0, 1.0, 1.0};
    int count = 1;
    for (double side : {0.0, width}) {
        if ((xa - side) * (xb - side) < 0.0) {
            cuts[count++] = (side - xa) / (xb - xa);
        }
    }
    cuts[count++] = 1.0;
    // At most two cuts between 0 and 1: put them in order.
    if (count == 4 && cuts[1] > cuts[2]) {
        std::swap(cuts[1], cuts[2]);
    }
    for (int k = 0; k + 1 < count; ++k) {
        const double s0 = cuts[k], s1 = cuts[k + 1];
        const auto clampX = [&](double x) { return static_cast<float>(std::min(width, std::max(0.0, x))); };
        AccumulateLine(raster, clampX(xa + (xb - xa) * s0), static_cast<float>(ya + (yb - ya) * s0),
                       clampX(xa + (xb - xa) * s1), static_cast<float>(ya + (yb - ya) * s1), convex);
    }
}

// The closed contour's edges, from its `count` points.
void AddContour(Raster& raster, const Point* points, int count, bool convex)
{
    // As nearly every contour is: wholly on the canvas.
    if (PointsWithin(points, count, 0.0, 0.0, raster.base.width, raster.base.height)) {
        for (int k = 0; k < count; ++k) {
            const Point p = points[k], q = points[k + 1 < count ? k + 1 : 0];
            AccumulateLine(raster, p.x, p.y, q.x, q.y, convex);
        }
        return;
    }
    for (int k = 0; k < count; ++k) {
        AddEdge(raster, points[k], points[(k + 1) % count], convex);
    }
}

// Turns every row's signed area cells into coverage.
void ResolveRows(Raster& raster)
{
    for (int y = raster.top; y < raster.bottom; ++y) {
        const int left = raster.spanLeft[static_cast<size_t>(y)];
        const int right = raster.spanRight[static_cast<size_t>(y)];
        SumCells(CoverRow(raster, y), left, right, 0.0f);
    }
}

}  // namespace

void FillConvex(Raster& raster, const Point* points, int count, const Source& source)
{
    if (count < 3 || !Finite(points, count)) {
        return;
    }
    PrepareCover(raster);
    AddContour(raster, points, count, true);
    PaintConvexCover(raster, source);
}

void FillContours(Raster& raster, const Point* points, const int* sizes, int contours, const Source& source)
{
    int total = 0;
    for (int c = 0; c < contours; ++c) {
        if (sizes[c] < 3) {
            return;
        }
        total += sizes[c];
    }
    if (!Finite(points, total)) {
        return;
    }
    PrepareCover(raster);
    for (int c = 0, first = 0; c < contours; first += sizes[c], ++c) {
        AddContour(raster, points + first, sizes[c], false);
    }
    ResolveRows(raster);
    PaintCover(raster, source);
}

}  // namespace port::raster
