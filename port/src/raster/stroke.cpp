// Strokes: each segment of a polyline is a band whose ends are round where
// it meets the next one, and a pixel takes the largest coverage any band
// gives it, so the figure is one shape (no doubled joints, no dim folds)
// painted once.
//
// A band's coverage at a pixel centre is the exact area across it times the
// exact area along it; beyond a round end, the area behind the tangent of
// the end's disc. A stroke thinner than two pixels has its round caps as
// flat ends moved out to enclose the same area, which its tiny disc would
// only blur.
#include <algorithm>
#include <cmath>

#include "raster/mask.h"
#include "raster/rows.h"

namespace port::raster {
namespace {

constexpr float kQuarterPi = 0.78539816f;
constexpr float kThinHalfWidth = 1.0f;   // below: round caps as area-matched flat ends
constexpr float kMargin = 1.0f;          // reach of a pixel beyond a shape's edge, with room
constexpr double kCollinear = 1e-6;      // sine of a turn too small to need a corner
constexpr float kSlightTurn = 0.94f;     // cosine of a turn (20 degrees) below which an inner corner is left alone
constexpr float kSteep = 1e-3f;          // a direction component below this counts as none
constexpr float kHardlyTurns = 0.9962f;  // cosine of a turn (5 degrees) a flat joint stands in for

// The ends of a band: round where it meets the next band or ends in a
// round cap, else flat, reaching `extend` past the point.
struct End {
    bool round;
    float extend;
};

// A segment of the figure: its direction and length.
struct Segment {
    Point u;
    float length;
};

// A segment of no length has no direction of its own: it is given one.
Segment Between(Point a, Point b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    return {length > 0.0f ? Point{dx / length, dy / length} : Point{1.0f, 0.0f}, length};
}

// The band from a along the segment.
Band MakeBand(Point a, const Segment& segment, float half, End start, End end)
{
    Band s{};
    s.length = segment.length;
    s.ux = segment.u.x;
    s.uy = segment.u.y;
    s.ax = a.x;
    s.ay = a.y;
    s.half = half;
    s.extendStart = start.extend;
    s.extendEnd = end.extend;
    s.roundStart = start.round;
    s.roundEnd = end.round;
    s.inverseUx = std::fabs(s.ux) > kSteep ? 1.0f / s.ux : 0.0f;
    s.inverseUy = std::fabs(s.uy) > kSteep ? 1.0f / s.uy : 0.0f;
    s.spread = SpreadOf(s.ux, s.uy);
    return s;
}

// Keeps the part of a..b within the box, in double so that far-off points
// lose no precision; false when nothing is left.
bool ClipSegment(Point& a, Point& b, double left, double top, double right, double bottom)
{
    const auto inside = [&](Point p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };
    if (inside(a) && inside(b)) {
        // As nearly every segment is: nothing to cut, and no divisions.
        return true;
    }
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

// Across a band, or along it, a pixel reaches only half its width seen
// along the band's direction; a little more covers rounding.
float SideReach(const Band& s)
{
    constexpr float kRoundingRoom = 0.01f;
    return s.spread.half + kRoundingRoom;
}

// How far before its start and past its end a band's pixel centres can
// take coverage from it.
struct Reach {
    float start;
    float end;
};

// Where a band's pixels may lie in each row: between two lines across the
// rows from its line (within the half width and a pixel's reach of it) and
// between two more from its ends. Each bound moves by the same amount from
// one row to the next.
struct RowBounds {
    bool across;  // false: the band runs along the rows
    bool along;   // false: the band runs across the rows
    float centre, centreStep, spread;
    float start, end, endStep;
};

RowBounds BoundsOf(const Band& s, const Reach& reach)
{
    RowBounds r{};
    const float qy = 0.5f - s.ay;  // row 0's pixel centres, from the start
    r.across = s.inverseUy != 0.0f;
    r.along = s.inverseUx != 0.0f;
    // Across: |qy ux - qx uy| <= half, so qx lies within half / |uy| of qy ux / uy.
    r.centre = s.ax + qy * s.ux * s.inverseUy;
    r.centreStep = s.ux * s.inverseUy;
    r.spread = (s.half + SideReach(s)) * std::fabs(s.inverseUy);
    // Along: t = qx ux + qy uy between the ends and their reach.
    const float before = -reach.start;
    const float after = s.length + reach.end;
    r.start = s.ax + (before - qy * s.uy) * s.inverseUx;
    r.end = s.ax + (after - qy * s.uy) * s.inverseUx;
    r.endStep = -s.uy * s.inverseUx;
    return r;
}

// The columns of row y whose pixels may touch the band.
bool RowReach(const Band& s, const Reach& reach, const RowBounds& r, int y, float* lo, float* hi)
{
    const float row = static_cast<float>(y);
    const float qy = row + 0.5f - s.ay;
    float left = -1e30f, right = 1e30f;
    if (r.across) {
        const float centre = r.centre + row * r.centreStep;
        left = centre - r.spread;
        right = centre + r.spread;
    } else if (std::fabs(qy) > s.half + SideReach(s)) {
        return false;
    }
    if (r.along) {
        const float x0 = r.start + row * r.endStep, x1 = r.end + row * r.endStep;
        left = std::max(left, std::min(x0, x1));
        right = std::min(right, std::max(x0, x1));
    } else {
        const float t = qy * s.uy;
        if (t < -reach.start || t > s.length + reach.end) {
            return false;
        }
    }
    *lo = left;
    *hi = right;
    return left <= right;
}

// The columns of each row the band's pixels may lie in (raster.rowLeft and
// rowRight), marked as the shape's spans too; adds to *looked how many
// pixels that is. Inlined: a strand's bands are many, and short.
[[gnu::always_inline]] inline BandSpans SpanBand(Raster& raster, const Band& s, const Reach& reach, long* looked)
{
    const int width = raster.base.width;
    // The rows whose pixel centres the band's reach can hold: those of the
    // rectangle from reach.start before its start to reach.end past its end,
    // a pixel's reach wider than the band on either side.
    const float yStart = s.ay - reach.start * s.uy, yEnd = s.ay + (s.length + reach.end) * s.uy;
    const float aside = (s.half + SideReach(s)) * std::fabs(s.ux);
    BandSpans spans = {PixelCeil(std::min(yStart, yEnd) - aside - 0.5f, raster.base.height),
                       PixelFloor(std::max(yStart, yEnd) + aside + 0.5f, raster.base.height), raster.rowLeft.data(),
                       raster.rowRight.data()};
    const RowBounds bounds = BoundsOf(s, reach);
    if (bounds.across && bounds.along) {
        // Slanted, as nearly every band is: the same bounds, four rows at a time.
        const RowLines lines = {bounds.centre, bounds.centreStep, bounds.spread,
                                bounds.start,  bounds.end,        bounds.endStep};
        *looked += SpanRows(lines, spans.first, spans.last, width, raster.rowLeft.data(), raster.rowRight.data(),
                            raster.spanLeft.data(), raster.spanRight.data());
        if (spans.first < spans.last) {
            MarkRows(raster, spans.first, spans.last);
        }
        return spans;
    }
    for (int y = spans.first; y < spans.last; ++y) {
        float lo = 0.0f, hi = 0.0f;
        int left = 0, right = 0;
        if (RowReach(s, reach, bounds, y, &lo, &hi)) {
            // The columns whose pixel centres lie within lo..hi.
            left = PixelCeil(lo - 0.5f, width);
            right = PixelFloor(hi + 0.5f, width);
        }
        if (left < right) {
            // Whole groups of four: the row has room past the canvas for them.
            right = left + ((right - left + 3) & ~3);
            MarkSpan(raster, y, left, right);
            *looked += right - left;
        }
        raster.rowLeft[static_cast<size_t>(y)] = left;
        raster.rowRight[static_cast<size_t>(y)] = right;
    }
    return spans;
}

// Returns how many pixels it looked at.
long GatherBand(Raster& raster, const Band& s, const Reach& reach)
{
    long looked = 0;
    const BandSpans spans = SpanBand(raster, s, reach, &looked);
    Loops().bandRows(s, spans, raster.cover.data(), CoverStride(raster));
    return looked;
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

// Whether a stroke is as wide as the canvas's diagonal, and a band of it
// might cover the whole canvas.
bool WideAsCanvas(const Raster& raster, float half)
{
    const double w = raster.base.width, h = raster.base.height;
    return 2.0 * half >= std::sqrt(w * w + h * h);
}

// A band wide enough to hold the whole canvas covers it all, and nothing
// drawn after it in the figure can add to that; only a band of a stroke
// WideAsCanvas can.
bool CoversCanvas(const Raster& raster, Point a, Point b, float half)
{
    const double w = raster.base.width, h = raster.base.height;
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
    const int top = PixelFloor(minY - kMargin, raster.base.height);
    const int bottom = PixelCeil(maxY + kMargin, raster.base.height);
    const int left = PixelFloor(minX - kMargin, raster.base.width);
    const int right = PixelCeil(maxX + kMargin, raster.base.width);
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

// The miter's tip on the outer side of a turn at v from direction u1 into
// u2, added to the round joint when the miter stays within the limit. A
// bevel lies within the round joint.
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

// A figure's end with its cap.
End CapEnd(Cap cap, float half)
{
    if (cap == Cap::Square) {
        return {false, half};
    }
    if (cap == Cap::Round) {
        return half < kThinHalfWidth ? End{false, kQuarterPi * half} : End{true, 0.0f};
    }
    return {false, 0.0f};
}

Segment SegmentOf(const std::vector<Point>& c, size_t k)
{
    return Between(c[k], c[(k + 1) % c.size()]);
}

// Both bands meeting at a joint end there so that each covers the joint's
// pixels whole and neither leaves the other a seam: round, or where the
// figure hardly turns, flat and reaching a pixel past the miter, which
// differs from the round joint by less than a pixel can show.
End JointEnd(Point u1, Point u2, float half)
{
    const float cosTurn = u1.x * u2.x + u1.y * u2.y;
    if (cosTurn < kHardlyTurns) {
        return {true, 0.0f};
    }
    return {false, half * std::sqrt(std::max(0.0f, (1.0f - cosTurn) / (1.0f + cosTurn))) + kPixelReach};
}

// A neighbour long enough that every pixel its joint's disc reaches lies
// within its body, which covers the pixel across its whole width there, no
// less than the disc does.
bool Covers(const Segment& neighbour, float half)
{
    constexpr float kBodyReach = 2.0f;  // a pixel's reach past the disc, with room
    return neighbour.length >= half + kBodyReach;
}

// Tells the band which pixels beyond its round ends the neighbours that
// cover them (null: none) take: those whose centres lie on the neighbour's
// side of the joint. Only the wedge outside both bodies is left to the
// joint's disc.
void SetNeighbours(Band& band, Point a, Point b, const Segment* before, const Segment* after)
{
    band.prevLimit = -1e30f;
    band.nextLimit = 1e30f;
    if (before != nullptr) {
        band.prevX = before->u.x;
        band.prevY = before->u.y;
        band.prevLimit = 0.0f;
    }
    if (after != nullptr) {
        band.nextX = after->u.x;
        band.nextY = after->u.y;
        band.nextLimit = (b.x - a.x) * after->u.x + (b.y - a.y) * after->u.y;
    }
}

// How far past an end the band's pixels reach: a flat end's extension and
// a pixel's reach along the band, a round end's disc, or where a neighbour
// covers the rest, only the outer wedge the turn from `u` to `v` opens,
// which reaches as far along the band as the sine of the turn takes the
// disc's edge.
float EndReach(const End& end, const Band& band, bool neighbourCovers, Point u, Point v)
{
    const float half = band.half;
    if (!end.round) {
        return end.extend + SideReach(band);
    }
    const float disc = half + kPixelReach;
    const float cosTurn = u.x * v.x + u.y * v.y;
    if (!neighbourCovers || cosTurn <= 0.0f) {
        return disc;
    }
    return disc * std::fabs(u.x * v.y - u.y * v.x);
}

// A figure of one segment in one colour is one band, with nothing to join:
// its coverage is painted straight onto the pixels, leaving the coverage
// scratch alone. False, drawing nothing, for a band that may cover the
// whole canvas, which the scratch handles.
bool PaintSegment(Raster& raster, const Pen& pen, float half, const Colour& colour)
{
    if (WideAsCanvas(raster, half)) {
        return false;
    }
    const double pad = static_cast<double>(half) * 2.0 + 2.0 * kMargin;
    Point a = raster.corners[0], b = raster.corners[1];
    if (!ClipSegment(a, b, -pad, -pad, raster.base.width + pad, raster.base.height + pad)) {
        return true;
    }
    const End start = CapEnd(pen.startCap, half), end = CapEnd(pen.endCap, half);
    // A clipped end lies far enough off the canvas that its shape shows nowhere.
    Band band = MakeBand(a, Between(a, b), half, start, end);
    SetNeighbours(band, a, b, nullptr, nullptr);
    const Reach reach = {EndReach(start, band, false, {}, {}), EndReach(end, band, false, {}, {})};
    long looked = 0;
    const BandSpans spans = SpanBand(raster, band, reach, &looked);
    const Canvas canvas = Target(raster);
    Loops().paintBand(band, spans, canvas.pixels, static_cast<size_t>(canvas.stride), canvas.width, SolidPixel(colour));
    // The spans marked were never gathered into: the scratch is as it was.
    RowMarks marks(raster);
    for (int y = spans.first; y < spans.last; ++y) {
        marks.Add(y, spans.left[y], std::min(spans.right[y], canvas.width));
        raster.spanLeft[static_cast<size_t>(y)] = static_cast<int>(CoverStride(raster));
        raster.spanRight[static_cast<size_t>(y)] = 0;
    }
    raster.top = raster.base.height;
    raster.bottom = 0;
    return true;
}

// Draws the figure's bands; false once one covered the whole canvas.
bool GatherFigure(Raster& raster, bool closed, const Pen& pen, float half, long* budget)
{
    const std::vector<Point>& c = raster.corners;
    const size_t n = c.size();
    const size_t bands = closed ? n : n - 1;
    const double pad = static_cast<double>(half) * 2.0 + 2.0 * kMargin;
    const bool wideAsCanvas = WideAsCanvas(raster, half);
    // As nearly every figure is: no segment of it needs clipping.
    const bool inside = PointsWithin(c.data(), static_cast<int>(n), -pad, -pad, raster.base.width + pad,
                                     raster.base.height + pad);
    const auto following = [n](size_t k) { return k + 1 == n ? 0 : k + 1; };
    // An open figure has no segment before its first.
    Segment previous = closed ? SegmentOf(c, n - 1) : Segment{}, current = SegmentOf(c, 0), next = {};
    // Each band's start is the joint or cap the band before it ended at.
    End start = closed ? JointEnd(previous.u, current.u, half) : CapEnd(pen.startCap, half);
    for (size_t k = 0; k < bands && *budget > 0; ++k) {
        const bool first = !closed && k == 0, last = !closed && k + 1 == bands;
        const size_t k1 = following(k);
        if (!last) {
            next = Between(c[k1], c[following(k1)]);
        }
        Point a = c[k], b = c[k1];
        if (wideAsCanvas && CoversCanvas(raster, a, b, half)) {
            CoverAll(raster);
            return false;
        }
        const End end = last ? CapEnd(pen.endCap, half) : JointEnd(current.u, next.u, half);
        // A clipped end lies far enough off the canvas that its shape shows nowhere.
        const Point wholeA = a, wholeB = b;
        if (inside || ClipSegment(a, b, -pad, -pad, raster.base.width + pad, raster.base.height + pad)) {
            const Segment* before = first || !Covers(previous, half) ? nullptr : &previous;
            const Segment* after = last || !Covers(next, half) ? nullptr : &next;
            const bool cut =
                !inside && (a.x != wholeA.x || a.y != wholeA.y || b.x != wholeB.x || b.y != wholeB.y);
            Band band = MakeBand(a, cut ? Between(a, b) : current, half, start, end);
            SetNeighbours(band, a, b, before, after);
            const Reach reach = {EndReach(start, band, before != nullptr, previous.u, current.u),
                                 EndReach(end, band, after != nullptr, current.u, next.u)};
            *budget -= GatherBand(raster, band, reach);
        }
        previous = current;
        current = next;
        start = end;
    }
    return true;
}

// Where two wide bands meet at a turn, the pixels at the inner corner are
// covered by each band in part, on different sides: the union there is
// everything but the wedge beyond both inner edges. Only near the corner,
// and only where both bands reach well past it, is that the whole story.

// The inner corner of a stroke of half-width `half` where it turns at v
// from segment `in` into `out`, where its bands handle one: below about
// 20 degrees their largest coverage is within a few levels of their union
// anyway, and only bands at least kNearCorner wide that both reach well
// past the corner have one to handle.
bool InnerCornerAt(const Segment& in, Point v, const Segment& out, float half, InnerCorner* corner)
{
    const Point u1 = in.u, u2 = out.u;
    const float dot = u1.x * u2.x + u1.y * u2.y;
    if (half < kNearCorner || dot > kSlightTurn || dot <= -0.99f) {
        return false;
    }
    const float back = half * std::sqrt((1.0f - dot) / (1.0f + dot));  // corner to v, along each band
    const float reach = back + kNearCorner + kPixelReach;
    if (in.length < reach || out.length < reach) {
        return false;
    }
    // Inner side: toward the turn, along the left normal when turning left.
    const float side = u1.x * u2.y - u1.y * u2.x > 0.0f ? 1.0f : -1.0f;
    InnerCorner& c = *corner;
    c.n[0][0] = side * -u1.y;
    c.n[0][1] = side * u1.x;
    c.n[1][0] = side * -u2.y;
    c.n[1][1] = side * u2.x;
    // Beyond each inner edge: n . q > n . v + half, n pointing away from the band.
    c.offset[0] = c.n[0][0] * v.x + c.n[0][1] * v.y + half;
    c.offset[1] = c.n[1][0] * v.x + c.n[1][1] * v.y + half;
    // Half inside both inner edges, `back` behind v along each band.
    c.x = v.x - u1.x * back + c.n[0][0] * half;
    c.y = v.y - u1.y * back + c.n[0][1] * half;
    return true;
}

long GatherInnerCorner(Raster& raster, Point before, Point v, Point after, float half)
{
    InnerCorner corner;
    if (!InnerCornerAt(Between(before, v), v, Between(v, after), half, &corner)) {
        return 0;
    }
    const int top = PixelFloor(corner.y - kNearCorner - 1.0f, raster.base.height);
    const int bottom = PixelCeil(corner.y + kNearCorner + 1.0f, raster.base.height);
    const int left = PixelFloor(corner.x - kNearCorner - 1.0f, raster.base.width);
    const int right = PixelCeil(corner.x + kNearCorner + 1.0f, raster.base.width);
    for (int y = top; y < bottom; ++y) {
        float* cover = CoverRow(raster, y);
        const float py = static_cast<float>(y) + 0.5f;
        for (int x = left; x < right; ++x) {
            cover[x] = InnerCornerCoverage(corner, static_cast<float>(x) + 0.5f, py, cover[x]);
        }
        if (left < right) {
            MarkSpan(raster, y, left, right);
        }
    }
    return static_cast<long>(std::max(0, bottom - top)) * std::max(0, right - left);
}

void GatherInnerCorners(Raster& raster, bool closed, float half, long* budget)
{
    if (half < kNearCorner) {
        return;
    }
    const std::vector<Point>& c = raster.corners;
    const size_t n = c.size();
    for (size_t k = closed ? 0 : 1; k < (closed ? n : n - 1) && *budget > 0; ++k) {
        *budget -= GatherInnerCorner(raster, c[(k + n - 1) % n], c[k], c[(k + 1) % n], half);
    }
}

// Miter joins add their tips beyond the round joint.
void GatherMiters(Raster& raster, bool closed, const Pen& pen, float half, long* budget)
{
    const std::vector<Point>& c = raster.corners;
    const size_t n = c.size();
    for (size_t k = closed ? 0 : 1; k < (closed ? n : n - 1) && *budget > 0; ++k) {
        const Point before = c[(k + n - 1) % n], after = c[(k + 1) % n];
        *budget -= GatherMiter(raster, c[k], Between(before, c[k]).u, Between(c[k], after).u, half, pen.miterLimit);
    }
}

// A figure stroked as a thin one (StrokePair) has no more points than this,
// and its wider stroke no more than this half width: beyond, its rows hold
// so many segments, or so few pixels of each, that the bands do better.
constexpr int kMostThinPoints = 256;
constexpr float kWidestThinHalf = 8.0f;

ThinPen ThinPenOf(const Pen& pen)
{
    const float half = 0.5f * pen.width;
    const End start = CapEnd(pen.startCap, half), end = CapEnd(pen.endCap, half);
    return {half, half >= kWiderThanAnyPixel, !start.round, !end.round, start.extend, end.extend};
}

// Rows first..last-1.
struct RowRange {
    int first;
    int last;
};

// How far past its end line k's pixels reach: past the end of a line but
// the last, the next line, which starts there, is as near to any pixel.
float ReachPast(const Raster& raster, size_t k, float reach)
{
    return k + 1 < raster.lines.size() ? 0.0f : reach;
}

// The figure's segments as lines (raster.lines), each with the rows of its
// rectangle (the segment widened by `reach` across it and before its
// start, ReachPast past its end); returns the rows of them all.
RowRange ThinLines(Raster& raster, float reach, RowRange* rows)
{
    const std::vector<Point>& c = raster.corners;
    const int height = raster.base.height;
    raster.lines.clear();
    for (size_t k = 0; k + 1 < c.size(); ++k) {
        const Segment segment = Between(c[k], c[k + 1]);
        raster.lines.push_back({c[k].x, c[k].y, segment.u.x, segment.u.y, segment.length});
    }
    RowRange all = {height, 0};
    for (size_t k = 0; k < raster.lines.size(); ++k) {
        const ThinLine& line = raster.lines[k];
        const float startY = line.ay - reach * line.uy;
        const float endY = line.ay + (line.length + ReachPast(raster, k, reach)) * line.uy;
        const float aside = reach * std::fabs(line.ux);
        rows[k] = {PixelCeil(std::min(startY, endY) - aside - 0.5f, height),
                   PixelFloor(std::max(startY, endY) + aside + 0.5f, height)};
        if (rows[k].first < rows[k].last) {
            all = {std::min(all.first, rows[k].first), std::max(all.last, rows[k].last)};
        }
    }
    return all;
}

// Where each row's reaches go in raster.rowReaches: row y's from
// raster.rowLeft[y - all.first], raster.rowRight[y - all.first] the next
// free place, both counted from there; returns how many there are.
size_t PlaceRows(Raster& raster, const RowRange* rows, const RowRange& all)
{
    const int n = all.last - all.first;
    int* const start = raster.rowLeft.data();
    std::fill(start, start + n, 0);
    // How many lines each row holds, as the sums of the changes from row to row.
    for (size_t k = 0; k < raster.lines.size(); ++k) {
        if (rows[k].first < rows[k].last) {
            ++start[rows[k].first - all.first];
            if (rows[k].last < all.last) {
                --start[rows[k].last - all.first];
            }
        }
    }
    int held = 0, total = 0;
    for (int y = 0; y < n; ++y) {
        held += start[y];
        start[y] = total;
        total += held;
    }
    std::copy(start, start + n, raster.rowRight.data());
    return static_cast<size_t>(total);
}

// Where the pixel centres of each row within the line's rectangle (the
// segment widened by `reach` across it and before its start, `past` past
// its end) lie, start kept left of end. A line along the rows, or across
// them, has only the pair that bounds it across.
RowLines ReachLinesOf(const ThinLine& line, float reach, float past)
{
    const float inverseUx = std::fabs(line.ux) > kSteep ? 1.0f / line.ux : 0.0f;
    const float inverseUy = std::fabs(line.uy) > kSteep ? 1.0f / line.uy : 0.0f;
    const float qy = 0.5f - line.ay;  // row 0's pixel centres, from the start
    RowLines r = {0.0f, 0.0f, 1e30f, -1e30f, 1e30f, 0.0f};
    if (inverseUy != 0.0f) {
        // Across: |qy ux - qx uy| <= reach.
        r = {line.ax + qy * line.ux * inverseUy, line.ux * inverseUy, reach * std::fabs(inverseUy), r.start, r.end,
             r.endStep};
    }
    if (inverseUx != 0.0f) {
        // Along: -reach <= qx ux + qy uy <= length + past.
        const float x0 = line.ax + (-reach - qy * line.uy) * inverseUx;
        const float x1 = line.ax + (line.length + past - qy * line.uy) * inverseUx;
        r.start = std::min(x0, x1);
        r.end = std::max(x0, x1);
        r.endStep = -line.uy * inverseUx;
    }
    return r;
}

// Each line's reach in each of its rows, or none (left >= right, kept
// after the rest of its row).
void ReachRows(Raster& raster, const RowRange* rows, const RowRange& all, float reach)
{
    const int width = raster.base.width;
    raster.rowReaches.resize(PlaceRows(raster, rows, all));
    LineReach* const out = raster.rowReaches.data();
    int* const next = raster.rowRight.data() - all.first;
    for (size_t k = 0; k < raster.lines.size(); ++k) {
        const ThinLine& line = raster.lines[k];
        // The rows are those the rectangle reaches, which is all a line
        // along them or across them needs besides.
        const RowLines r = ReachLinesOf(line, reach, ReachPast(raster, k, reach));
        for (int y = rows[k].first; y < rows[k].last; ++y) {
            const auto row = static_cast<float>(y);
            const float centre = r.centre + row * r.centreStep;
            const float step = row * r.endStep;
            const float lo = std::max(centre - r.spread, r.start + step);
            const float hi = std::min(centre + r.spread, r.end + step);
            const int left = PixelCeil(lo - 0.5f, width), right = PixelFloor(hi + 0.5f, width);
            out[next[y]++] = left < right ? LineReach{left, right, static_cast<int>(k)} : LineReach{width, 0, 0};
        }
    }
}

// A row's reaches by their left column: a row holds a few, seldom out of
// order.
void SortByLeft(LineReach* begin, LineReach* end)
{
    for (LineReach* r = begin + 1; r < end; ++r) {
        const LineReach held = *r;
        LineReach* k = r;
        for (; k > begin && (k - 1)->left > held.left; --k) {
            *k = *(k - 1);
        }
        *k = held;
    }
}

// Each stroke's inner corners (raster.innerCorners), by their rows.
void InnerCorners(Raster& raster, const ThinPen (&pens)[2])
{
    const std::vector<ThinLine>& lines = raster.lines;
    for (int k = 0; k < 2; ++k) {
        std::vector<InnerCorner>& corners = raster.innerCorners[k];
        corners.clear();
        InnerCorner corner;
        for (size_t j = 1; j < lines.size() && pens[k].half >= kNearCorner; ++j) {
            const ThinLine& in = lines[j - 1];
            const ThinLine& out = lines[j];
            if (InnerCornerAt({{in.ux, in.uy}, in.length}, {out.ax, out.ay}, {{out.ux, out.uy}, out.length},
                              pens[k].half, &corner)) {
                corners.push_back(corner);
            }
        }
        std::sort(corners.begin(), corners.end(),
                  [](const InnerCorner& a, const InnerCorner& b) { return a.y < b.y; });
    }
}

// Paints the rows of the thin figure whose reaches ReachRows has placed:
// in each row, the reaches that meet or lie within a group of lanes of each
// other make one run, whose groups then never reach another run's pixels.
void PaintThinRows(Raster& raster, const RowRange& rows, const Source& secondSource, ThinRow& row)
{
    constexpr int kGroup = 8;
    const Canvas canvas = Target(raster);
    const RowLoops& loops = Loops();
    RowMarks marks(raster);
    size_t near[2][2] = {{0, 0}, {0, 0}};  // each stroke's corners near the row, first and one past the last
    for (int y = rows.first; y < rows.last; ++y) {
        row.py = static_cast<float>(y) + 0.5f;
        for (int k = 0; k < 2; ++k) {
            const std::vector<InnerCorner>& corners = raster.innerCorners[k];
            if (corners.empty()) {
                continue;
            }
            while (near[k][0] < corners.size() && corners[near[k][0]].y < row.py - kNearCorner) {
                ++near[k][0];
            }
            near[k][1] = std::max(near[k][1], near[k][0]);
            while (near[k][1] < corners.size() && corners[near[k][1]].y <= row.py + kNearCorner) {
                ++near[k][1];
            }
            row.corners[k] = corners.data() + near[k][0];
            row.cornerCount[k] = static_cast<int>(near[k][1] - near[k][0]);
        }
        LineReach* begin = raster.rowReaches.data() + raster.rowLeft[static_cast<size_t>(y - rows.first)];
        LineReach* const end = raster.rowReaches.data() + raster.rowRight[static_cast<size_t>(y - rows.first)];
        SortByLeft(begin, end);
        uint32_t* pixels = canvas.pixels + static_cast<size_t>(y) * static_cast<size_t>(canvas.stride);
        row.rowStart = static_cast<float>(secondSource.gy * (y + 0.5) + secondSource.g0);
        while (begin < end && begin->left < begin->right) {
            const LineReach* run = begin;
            int right = begin->right;
            for (++begin; begin < end && begin->left < begin->right && begin->left < right + kGroup; ++begin) {
                right = std::max(right, begin->right);
            }
            row.reaches = run;
            row.count = static_cast<int>(begin - run);
            loops.thinRow(row, pixels, run->left, right);
            marks.Add(y, run->left, right);
        }
    }
}

}  // namespace

bool StrokePair(Raster& raster, const Point* points, int count, const Pen& first, const Colour& firstColour,
                const Pen& second, const Source& secondSource)
{
    if (!raster.antialias || count < 2 || count > kMostThinPoints || !(second.width > 0.0f) ||
        !(second.width <= first.width) || !(first.width <= 2.0f * kWidestThinHalf) || first.join == Join::Miter ||
        second.join == Join::Miter || !Finite(points, count)) {
        return false;
    }
    PrepareCover(raster);
    KeepDistinct(raster.corners, points, count, false);
    const ThinPen pens[2] = {ThinPenOf(first), ThinPenOf(second)};
    // Further off, single floats lose the pixels' precision: such a figure
    // takes the bands, which cut it to the canvas first.
    const double pad = std::max(raster.base.width, raster.base.height);
    const std::vector<Point>& c = raster.corners;
    if (c.size() < 2 || !PointsWithin(c.data(), static_cast<int>(c.size()), -pad, -pad, raster.base.width + pad,
                                      raster.base.height + pad)) {
        return false;
    }
    const float reach = pens[0].half + kPixelReach;
    RowRange lineRows[kMostThinPoints];
    const RowRange rows = ThinLines(raster, reach, lineRows);
    if (rows.first >= rows.last) {
        return true;
    }
    InnerCorners(raster, pens);
    ReachRows(raster, lineRows, rows, reach);
    const ThinLine& last = raster.lines.back();
    ThinRow row = {0.0f,
                   raster.lines.data(),
                   static_cast<int>(raster.lines.size()) - 1,
                   {SpreadOf(raster.lines[0].ux, raster.lines[0].uy), SpreadOf(last.ux, last.uy)},
                   nullptr,
                   0,
                   {pens[0], pens[1]},
                   {nullptr, nullptr},
                   {0, 0},
                   SolidPixel(firstColour),
                   secondSource.ramp ? 0u : SolidPixel(secondSource.colour),
                   secondSource.ramp,
                   0.0f,
                   static_cast<float>(secondSource.gx)};
    PaintThinRows(raster, rows, secondSource, row);
    return true;
}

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
    if (raster.corners.size() == 2 && source.ramp == nullptr && raster.antialias &&
        PaintSegment(raster, pen, half, source.colour)) {
        return;
    }
    if (raster.corners.size() == 1) {
        // Every point the same: only the caps show, as a band of no length.
        raster.corners.push_back(raster.corners[0]);
        GatherFigure(raster, false, pen, half, &budget);
    } else {
        const bool loop = closed && raster.corners.size() > 2;
        if (GatherFigure(raster, loop, pen, half, &budget)) {
            GatherInnerCorners(raster, loop, half, &budget);
            if (pen.join == Join::Miter) {
                GatherMiters(raster, loop, pen, half, &budget);
            }
        }
    }
    PaintCover(raster, source);
}

}  // namespace port::raster
