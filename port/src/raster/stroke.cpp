// Strokes: each segment of a polyline is a band with flat ends, each round
// end or sharp corner a disc, and a pixel takes the largest coverage any
// piece gives it, so the figure is one shape (no doubled joints, no dim
// folds) painted once.
//
// A band's coverage at a pixel centre is the exact area across it times the
// exact area along it. Where a polyline turns gently, the two bands meeting
// there are lengthened to the corner's miter, which a round join differs
// from by less than a pixel can show; a sharper turn gets the disc. A stroke
// thinner than a pixel has its round ends and corners as flat ends moved out
// to enclose the same area.
#include <cmath>

#include "raster/mask.h"
#include "raster/rows.h"

namespace port::raster {
namespace {

constexpr float kQuarterPi = 0.78539816f;
constexpr float kThinHalfWidth = 0.75f;  // below: round ends as area-matched flat ends
constexpr float kMargin = 1.0f;          // reach of a pixel beyond a shape's edge, with room
constexpr float kGentleTurn = 0.82f;     // cosine of the sharpest turn (35 degrees) a miter stands in for
constexpr double kCollinear = 1e-6;      // sine of a turn too small to need a corner

Band MakeBand(Point a, Point b, float half, float extendStart, float extendEnd)
{
    Band s{};
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    s.length = std::sqrt(dx * dx + dy * dy);
    s.ux = s.length > 0.0f ? dx / s.length : 1.0f;
    s.uy = s.length > 0.0f ? dy / s.length : 0.0f;
    s.ax = a.x;
    s.ay = a.y;
    s.half = half;
    s.extendStart = extendStart;
    s.extendEnd = extendEnd;
    s.spread = SpreadOf(s.ux, s.uy);
    return s;
}

// A coordinate as a pixel index in 0..size, whatever its size.
int PixelAt(float v, int size)
{
    return static_cast<int>(std::min(static_cast<float>(size), std::max(0.0f, v)));
}

// Keeps the part of a..b within the box, in double so that far-off points
// lose no precision; false when nothing is left.
bool ClipSegment(Point& a, Point& b, double left, double top, double right, double bottom)
{
    const double ax = a.x, ay = a.y;
    const double dx = static_cast<double>(b.x) - ax;
    const double dy = static_cast<double>(b.y) - ay;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - left, right - ax, ay - top, bottom - ay};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) {
                return false;
            }
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
    }
    if (t0 > t1) {
        return false;
    }
    a = {static_cast<float>(ax + t0 * dx), static_cast<float>(ay + t0 * dy)};
    b = {static_cast<float>(ax + t1 * dx), static_cast<float>(ay + t1 * dy)};
    return true;
}

// A pixel reaches this far from its centre along any direction, and a
// little more.
constexpr float kPixelReach = 0.75f;

// The columns of row y (pixel centres at y + 0.5) whose pixels may touch
// the band: near its line across it, and between its ends along it.
bool RowReach(const Band& s, int y, float* lo, float* hi)
{
    const float qy = static_cast<float>(y) + 0.5f - s.ay;
    float left = -1e30f, right = 1e30f;
    if (std::fabs(s.uy) > 1e-3f) {
        // Across: |qy ux - qx uy| <= half, so qx lies within half / |uy| of qy ux / uy.
        const float centre = qy * s.ux / s.uy;
        const float spread = (s.half + kPixelReach) / std::fabs(s.uy);
        left = centre - spread;
        right = centre + spread;
    } else if (std::fabs(qy) > s.half + kPixelReach) {
        return false;
    }
    if (std::fabs(s.ux) > 1e-3f) {
        // Along: t = qx ux + qy uy within the ends.
        const float t0 = -s.extendStart - kPixelReach - qy * s.uy;
        const float t1 = s.length + s.extendEnd + kPixelReach - qy * s.uy;
        const float x0 = t0 / s.ux, x1 = t1 / s.ux;
        left = std::max(left, std::min(x0, x1));
        right = std::min(right, std::max(x0, x1));
    } else if (qy * s.uy < -s.extendStart - kPixelReach || qy * s.uy > s.length + s.extendEnd + kPixelReach) {
        return false;
    }
    if (left > right) {
        return false;
    }
    *lo = s.ax + left;
    *hi = s.ax + right;
    return true;
}

// Returns how many pixels it looked at.
long GatherBand(Raster& raster, const Band& s, Point a, Point b)
{
    long looked = 0;
    const int width = raster.base.width;
    const float reach = s.half + std::max(s.extendStart, s.extendEnd) + kMargin;
    const int first = PixelAt(std::floor(std::min(a.y, b.y) - reach), raster.base.height);
    const int last = PixelAt(std::ceil(std::max(a.y, b.y) + reach), raster.base.height);
    for (int y = first; y < last; ++y) {
        float lo = 0.0f, hi = 0.0f;
        if (!RowReach(s, y, &lo, &hi)) {
            continue;
        }
        const int left = PixelAt(std::floor(lo), width);
        const int right = PixelAt(std::ceil(hi), width);
        if (left >= right) {
            continue;
        }
        // Whole groups of four: the row has room past the canvas for them.
        const int end = left + ((right - left + 3) & ~3);
        BandRow(s, CoverRow(raster, y), left, end, static_cast<float>(y) + 0.5f);
        MarkSpan(raster, y, left, end);
        looked += end - left;
    }
    return looked;
}

// A disc of radius `half`: the area behind its tangent nearest each pixel.
long GatherDisc(Raster& raster, Point c, float half)
{
    const float reach = half + kMargin;
    const int top = PixelAt(std::floor(c.y - reach), raster.base.height);
    const int bottom = PixelAt(std::ceil(c.y + reach), raster.base.height);
    const int left = PixelAt(std::floor(c.x - reach), raster.base.width);
    const int right = PixelAt(std::ceil(c.x + reach), raster.base.width);
    for (int y = top; y < bottom; ++y) {
        float* cover = CoverRow(raster, y);
        const float dy = static_cast<float>(y) + 0.5f - c.y;
        for (int x = left; x < right; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - c.x;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float inverse = d > 1e-6f ? 1.0f / d : 0.0f;
            cover[x] = std::max(cover[x], BandCoverage(d, half, SpreadOf(dx * inverse, dy * inverse)));
        }
        if (left < right) {
            MarkSpan(raster, y, left, right);
        }
    }
    return static_cast<long>(std::max(0, bottom - top)) * std::max(0, right - left);
}

double DistanceToSegment(double px, double py, Point a, Point b)
{
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    const double ex = a.x + t * dx - px;
    const double ey = a.y + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// A band wide enough to hold the whole canvas covers it all, and nothing
// drawn after it in the figure can add to that.
bool CoversCanvas(const Raster& raster, Point a, Point b, float half)
{
    const double w = raster.base.width, h = raster.base.height;
    if (2.0 * half < std::sqrt(w * w + h * h)) {
        return false;
    }
    const double corners[4][2] = {{-1.0, -1.0}, {w + 1.0, -1.0}, {-1.0, h + 1.0}, {w + 1.0, h + 1.0}};
    for (const auto& corner : corners) {
        if (DistanceToSegment(corner[0], corner[1], a, b) > static_cast<double>(half) - 1.0) {
            return false;
        }
    }
    return true;
}

void CoverAll(Raster& raster)
{
    for (int y = 0; y < raster.base.height; ++y) {
        float* cover = CoverRow(raster, y);
        std::fill(cover, cover + raster.base.width, 1.0f);
        MarkSpan(raster, y, 0, raster.base.width);
    }
}

// No figure worth drawing looks at more pixels than this many canvases;
// one that would (a huge width over very many points) is cut short.
long WorkBudget(const Raster& raster)
{
    return 64L * raster.base.width * raster.base.height + (1L << 20);
}

// A convex piece given by its corners: at each pixel the smallest area
// inside any one edge, exact wherever one edge crosses the pixel. Returns
// the pixels it looked at.
long GatherConvex(Raster& raster, const Point* corners, int count)
{
    struct Edge {
        Spread spread;
        float nx, ny;  // outward unit normal
        float offset;  // n . p along the edge
    };
    Edge edges[4];
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    double area2 = 0.0;
    for (int k = 0; k < count; ++k) {
        const Point p = corners[k], q = corners[(k + 1) % count];
        area2 += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float orientation = area2 >= 0.0 ? 1.0f : -1.0f;
    for (int k = 0; k < count; ++k) {
        const Point p = corners[k], q = corners[(k + 1) % count];
        const float ex = q.x - p.x, ey = q.y - p.y;
        const float length = std::sqrt(ex * ex + ey * ey);
        if (!(length > 0.0f)) {
            return 0;
        }
        const float nx = orientation * ey / length, ny = -orientation * ex / length;
        edges[k] = {SpreadOf(nx, ny), nx, ny, nx * p.x + ny * p.y};
    }
    const int top = PixelAt(std::floor(minY - kMargin), raster.base.height);
    const int bottom = PixelAt(std::ceil(maxY + kMargin), raster.base.height);
    const int left = PixelAt(std::floor(minX - kMargin), raster.base.width);
    const int right = PixelAt(std::ceil(maxX + kMargin), raster.base.width);
    for (int y = top; y < bottom; ++y) {
        float* cover = CoverRow(raster, y);
        const float py = static_cast<float>(y) + 0.5f;
        for (int x = left; x < right; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            float c = 1.0f;
            for (int k = 0; k < count; ++k) {
                const Edge& e = edges[k];
                c = std::min(c, EdgeCoverage(e.offset - (e.nx * px + e.ny * py), e.spread));
            }
            cover[x] = std::max(cover[x], c);
        }
        if (left < right) {
            MarkSpan(raster, y, left, right);
        }
    }
    return static_cast<long>(std::max(0, bottom - top)) * std::max(0, right - left);
}

Point Direction(Point a, Point b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    return {dx / length, dy / length};
}

// The miter's tip on the outer side of a turn at v from direction u1 into
// u2 with cos(turn) = `dot`, added to the disc the corner has when the
// miter stays within the limit. A bevel lies within the disc.
long GatherMiter(Raster& raster, Point v, Point u1, Point u2, float half, float miterLimit)
{
    const double cross = static_cast<double>(u1.x) * u2.y - static_cast<double>(u1.y) * u2.x;
    const double dot = static_cast<double>(u1.x) * u2.x + static_cast<double>(u1.y) * u2.y;
    // From the inner corner to the tip the miter is width / sin(theta / 2),
    // theta the angle between the two segments: 2 / sin(theta / 2) half widths.
    const double cosHalf = std::sqrt(std::max(0.0, (1.0 + dot) * 0.5));
    if (std::fabs(cross) < kCollinear || cosHalf < 1e-6 || 2.0 / cosHalf > std::max(1.0f, miterLimit)) {
        return 0;
    }
    const float side = cross > 0.0 ? -1.0f : 1.0f;  // the outer side, along the left normal
    const Point p1 = {v.x - side * u1.y * half, v.y + side * u1.x * half};
    const Point p2 = {v.x - side * u2.y * half, v.y + side * u2.x * half};
    const float bx = (p1.x - v.x) + (p2.x - v.x);
    const float by = (p1.y - v.y) + (p2.y - v.y);
    const float bl = std::sqrt(bx * bx + by * by);
    const float reach = static_cast<float>(half / cosHalf);
    const Point tip = {v.x + bx / bl * reach, v.y + by / bl * reach};
    const Point kite[4] = {v, p1, tip, p2};
    return GatherConvex(raster, kite, 4);
}

bool Finite(const Point* points, int count)
{
    for (int k = 0; k < count; ++k) {
        if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) {
            return false;
        }
    }
    return true;
}

// A figure's points without repeats; closed figures drop a last point that
// repeats the first.
void KeepDistinct(std::vector<Point>& corners, const Point* points, int count, bool closed)
{
    corners.clear();
    for (int k = 0; k < count; ++k) {
        if (corners.empty() || corners.back().x != points[k].x || corners.back().y != points[k].y) {
            corners.push_back(points[k]);
        }
    }
    while (closed && corners.size() > 1 && corners.back().x == corners.front().x &&
           corners.back().y == corners.front().y) {
        corners.pop_back();
    }
}

// How far flat ends reach past a figure's end with this cap; a round end
// of a wide stroke is a disc and reaches nowhere.
float CapReach(Cap cap, float half)
{
    if (cap == Cap::Square) {
        return half;
    }
    if (cap == Cap::Round && half < kThinHalfWidth) {
        return kQuarterPi * half;
    }
    return 0.0f;
}

// How far the bands meeting at a corner reach past it; negative when the
// corner is too sharp and takes a disc instead.
float CornerReach(Point u1, Point u2, float half)
{
    if (half < kThinHalfWidth) {
        return kQuarterPi * half;
    }
    const float cosTurn = u1.x * u2.x + u1.y * u2.y;
    if (cosTurn < kGentleTurn) {
        return -1.0f;
    }
    return half * std::sqrt(std::max(0.0f, (1.0f - cosTurn) / (1.0f + cosTurn)));
}

// Per corner of the figure, how far the bands reach past it (see above).
void PlanCorners(Raster& raster, bool closed, const Pen& pen, float half)
{
    const std::vector<Point>& c = raster.corners;
    const size_t n = c.size();
    raster.joints.assign(n, 0.0f);
    for (size_t k = 0; k < n; ++k) {
        const bool end = !closed && (k == 0 || k + 1 == n);
        if (end) {
            raster.joints[k] = CapReach(k == 0 ? pen.startCap : pen.endCap, half);
            continue;
        }
        const Point before = c[(k + n - 1) % n], after = c[(k + 1) % n];
        raster.joints[k] = CornerReach(Direction(before, c[k]), Direction(c[k], after), half);
    }
}

// Whether a figure's end or corner k takes a disc.
bool TakesDisc(const Raster& raster, size_t k, bool closed, const Pen& pen, float half)
{
    const size_t n = raster.corners.size();
    if (!closed && (k == 0 || k + 1 == n)) {
        return (k == 0 ? pen.startCap : pen.endCap) == Cap::Round && half >= kThinHalfWidth;
    }
    return raster.joints[k] < 0.0f;
}

// Draws the figure's pieces; false once one covered the whole canvas.
bool GatherFigure(Raster& raster, bool closed, const Pen& pen, float half, long* budget)
{
    const std::vector<Point>& c = raster.corners;
    const size_t n = c.size();
    const size_t bands = closed ? n : n - 1;
    const double pad = static_cast<double>(half) * 2.0 + 2.0 * kMargin;
    for (size_t k = 0; k < bands && *budget > 0; ++k) {
        Point a = c[k], b = c[(k + 1) % n];
        if (CoversCanvas(raster, a, b, half)) {
            CoverAll(raster);
            return false;
        }
        const float reachStart = std::max(0.0f, raster.joints[k]);
        const float reachEnd = std::max(0.0f, raster.joints[(k + 1) % n]);
        // A clipped end lies far enough off the canvas that its reach shows nowhere.
        if (ClipSegment(a, b, -pad, -pad, raster.base.width + pad, raster.base.height + pad)) {
            *budget -= GatherBand(raster, MakeBand(a, b, half, reachStart, reachEnd), a, b);
        }
    }
    for (size_t k = 0; k < n && *budget > 0; ++k) {
        if (TakesDisc(raster, k, closed, pen, half)) {
            *budget -= GatherDisc(raster, c[k], half);
        }
    }
    return true;
}

void GatherMiters(Raster& raster, bool closed, const Pen& pen, float half, long* budget)
{
    const std::vector<Point>& c = raster.corners;
    const size_t n = c.size();
    for (size_t k = closed ? 0 : 1; k < (closed ? n : n - 1) && *budget > 0; ++k) {
        if (raster.joints[k] < 0.0f) {
            const Point before = c[(k + n - 1) % n], after = c[(k + 1) % n];
            *budget -= GatherMiter(raster, c[k], Direction(before, c[k]), Direction(c[k], after), half,
                                   pen.miterLimit);
        }
    }
}

}  // namespace

void StrokePolyline(Raster& raster, const Point* points, int count, bool closed, const Pen& pen,
                    const Source& source)
{
    if (count < 2 || !(pen.width > 0.0f) || !std::isfinite(pen.width) || !Finite(points, count)) {
        return;
    }
    PrepareCover(raster);
    const float half = 0.5f * pen.width;
    KeepDistinct(raster.corners, points, count, closed);
    long budget = WorkBudget(raster);
    if (raster.corners.size() == 1) {
        // Every point the same: only the caps show, as a zero-length band.
        raster.joints.assign(1, CapReach(pen.startCap, half));
        raster.corners.push_back(raster.corners[0]);
        raster.joints.push_back(CapReach(pen.endCap, half));
        GatherFigure(raster, false, pen, half, &budget);
    } else {
        PlanCorners(raster, closed && raster.corners.size() > 2, pen, half);
        const bool loop = closed && raster.corners.size() > 2;
        if (GatherFigure(raster, loop, pen, half, &budget) && pen.join == Join::Miter) {
            GatherMiters(raster, loop, pen, half, &budget);
        }
    }
    PaintCover(raster, source);
}

}  // namespace port::raster
