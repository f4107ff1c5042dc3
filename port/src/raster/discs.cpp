// Stacks of discs about one centre, as a glow or a cloud is drawn, and
// rings. Along each row a disc's coverage is worked out only where its edge
// lies; a pixel it covers whole just takes its colour, and where nothing
// lies below a pixel, it takes at once what the discs covering it whole
// give. So the stack costs about what its largest disc does, not the sum
// of them all. A ring's coverage is worked out only where the ring may
// reach, not over the hole inside it.
#include <cmath>

#include "raster/mask.h"
#include "raster/rows.h"

namespace port::raster {
namespace {

// A pixel reaches no further from its centre than half its diagonal; a
// little more covers rounding.
constexpr float kReach = 0.7072f;

// Columns left..right-1 of a row.
struct Columns {
    int left;
    int right;
};

// The columns whose pixel centres lie within `reach` of column cx.
Columns Within(float cx, float reach, int width)
{
    return {PixelCeil(cx - reach - 0.5f, width), PixelFloor(cx + reach + 0.5f, width)};
}

// The columns of the row dy below a circle's centre whose pixel centres
// lie within `reach` of the centre; false when none do.
bool RoundReach(float cx, float dy, float reach, int width, Columns* columns)
{
    const float across = reach * reach - dy * dy;
    if (!(across > 0.0f)) {
        return false;
    }
    *columns = Within(cx, std::sqrt(across), width);
    return true;
}

// The columns of the row dy below the centre of an ellipse reaching
// `radius` across and `down` up and down whose pixels, their squares grown
// by `grow`, lie inside it: those whose corner farthest from the centre,
// moved out by `grow`, does (empty when none).
Columns Inside(float cx, float dy, float radius, float down, float grow, int width)
{
    const float farthest = (std::fabs(dy) + 0.5f + grow) / down;
    if (farthest < 1.0f) {
        const float inside = radius * std::sqrt(1.0f - farthest * farthest) - 0.5f - grow;
        if (inside > 0.0f) {
            return Within(cx, inside, width);
        }
    }
    return {0, 0};
}

// For the row dy below the centre of a disc reaching `radius` across and
// `down` up and down: the pixels within a pixel's reach of it (of a round
// one, closely; of another, within the reach of the nearest row of it),
// and those it covers whole.
DiscColumns ColumnsOf(float cx, float dy, float radius, float down, int width)
{
    Columns outer = {0, 0};
    if (down == radius) {
        if (!RoundReach(cx, dy, radius + kReach, width, &outer)) {
            return {0, 0, 0, 0};
        }
    } else {
        const float nearest = Max(std::fabs(dy) - kReach, 0.0f) / down;
        if (!(nearest < 1.0f)) {
            return {0, 0, 0, 0};
        }
        outer = Within(cx, radius * std::sqrt(1.0f - nearest * nearest) + kReach, width);
    }
    const Columns inner = Inside(cx, dy, radius, down, 0.0f, width);
    return {outer.left, outer.right, inner.left, inner.right};
}

// A ring's part of one row: the pixels within a pixel's reach of its outer
// edge, and within them the hole, pixels nothing of the ring reaches
// (empty when none).
struct RingColumns {
    Columns outer;
    Columns hole;
};

// For the row dy below the centre of a ring of half-width `half` about a
// circle; the hole holds the pixels whose square, grown by the half-width,
// lies inside the circle.
RingColumns RingColumnsOf(float cx, float dy, float radius, float half, int width)
{
    RingColumns c = {{0, 0}, {0, 0}};
    if (RoundReach(cx, dy, radius + half + kReach, width, &c.outer)) {
        c.hole = Inside(cx, dy, radius, radius, half, width);
    }
    return c;
}

// The end of a run from `left` to `right` widened to whole groups of the
// widest lanes where the row has room: past the shape, pixels take nothing
// from it, and a whole group costs less than the narrower loops after it.
int WholeGroups(int left, int right, int width)
{
    constexpr int kGroup = 8;
    return std::min(width, left + ((right - left + kGroup - 1) & -kGroup));
}

// Each disc's columns in the row dy below the centre, while it reaches the
// row; returns how many do. Each disc lies within the one before it, so
// those that do are the first few.
int RowColumns(const Disc* discs, int count, float aspect, Point centre, float dy, int width, DiscColumns* columns)
{
    int reaching = 0;
    for (; reaching < count; ++reaching) {
        const float radius = discs[reaching].radius;
        columns[reaching] = ColumnsOf(centre.x, dy, radius, radius * aspect, width);
        if (columns[reaching].outerLeft >= columns[reaching].outerRight) {
            break;
        }
    }
    return reaching;
}

// A shape and centre within the limits: the centre near enough to the
// canvas, the aspect one a float handles.
bool Placeable(const Raster& raster, Point centre, float aspect)
{
    const float w = static_cast<float>(raster.base.width), h = static_cast<float>(raster.base.height);
    return aspect > 0.0f && aspect <= 1e3f && centre.x >= -kLargestDisc && centre.x <= w + kLargestDisc &&
           centre.y >= -kLargestDisc && centre.y <= h + kLargestDisc;
}

// A radius within the limits across and up and down.
bool Sized(float radius, float aspect)
{
    const float down = radius * aspect;
    return radius >= kLeastDisc && radius <= kLargestDisc && down >= kLeastDisc && down <= kLargestDisc;
}

// Largest first, each within the limits.
bool Drawable(const Raster& raster, Point centre, const Disc* discs, int count, float aspect)
{
    if (count < 1 || count > kMostDiscs || !Placeable(raster, centre, aspect)) {
        return false;
    }
    for (int k = 0; k < count; ++k) {
        if (!Sized(discs[k].radius, aspect) || (k > 0 && discs[k].radius > discs[k - 1].radius)) {
            return false;
        }
    }
    return true;
}

// Each disc's colour, and for each k what the first k discs give over
// nothing.
struct Colours {
    uint32_t each[kMostDiscs];
    uint32_t onClear[kMostDiscs + 1];
};

Colours ColoursOf(const Disc* discs, int count, const Colour& colour)
{
    Colours c = {};
    uint32_t over = 0u;
    for (int k = 0; k <= count; ++k) {
        c.onClear[k] = over;
        if (k < count) {
            c.each[k] = SolidPixel({colour.r, colour.g, colour.b, discs[k].alpha});
            over = Over(c.each[k], over);
        }
    }
    return c;
}

}  // namespace

bool FillDiscs(Raster& raster, Point centre, const Disc* discs, int count, float aspect, Colour colour)
{
    if (!Drawable(raster, centre, discs, count, aspect)) {
        return false;
    }
    Disc clamped[kMostDiscs];
    for (int k = 0; k < count; ++k) {
        clamped[k] = {discs[k].radius, Min(Max(discs[k].alpha, 0.0f), 1.0f)};
    }
    const Canvas canvas = Target(raster);
    const RowLoops& loops = Loops();
    const Colours colours = ColoursOf(clamped, count, colour);
    const float reach = clamped[0].radius * aspect + kReach;
    const int top = PixelCeil(centre.y - reach - 0.5f, canvas.height);
    const int bottom = PixelFloor(centre.y + reach + 0.5f, canvas.height);
    RowMarks marks(raster);
    for (int y = top; y < bottom; ++y) {
        const float dy = static_cast<float>(y) + 0.5f - centre.y;
        DiscColumns columns[kMostDiscs];
        const int reaching = RowColumns(clamped, count, aspect, centre, dy, canvas.width, columns);
        if (reaching == 0) {
            continue;
        }
        // The first disc's reach holds the rest.
        const int left = columns[0].outerLeft, right = columns[0].outerRight;
        const DiscRow row = {centre.x, dy, 1.0f / aspect, clamped, columns, reaching, colours.each, colours.onClear};
        loops.discRow(row, canvas.pixels + static_cast<size_t>(y) * static_cast<size_t>(canvas.stride), left,
                      WholeGroups(left, right, canvas.width));
        marks.Add(y, left, right);
    }
    return true;
}

bool StrokeRing(Raster& raster, Point centre, float radius, float width, Colour colour)
{
    const float half = 0.5f * width;
    if (!Placeable(raster, centre, 1.0f) || !(half > 0.0f) || !Sized(radius - half, 1.0f) ||
        !Sized(radius + half, 1.0f)) {
        return false;
    }
    const Canvas canvas = Target(raster);
    const RowLoops& loops = Loops();
    const float reach = radius + half + kReach;
    const int top = PixelCeil(centre.y - reach - 0.5f, canvas.height);
    const int bottom = PixelFloor(centre.y + reach + 0.5f, canvas.height);
    const uint32_t pixel = SolidPixel(colour);
    RowMarks marks(raster);
    for (int y = top; y < bottom; ++y) {
        const RingRow row = {centre.x, static_cast<float>(y) + 0.5f - centre.y, radius, half, pixel};
        const RingColumns c = RingColumnsOf(centre.x, row.dy, radius, half, canvas.width);
        uint32_t* pixels = canvas.pixels + static_cast<size_t>(y) * static_cast<size_t>(canvas.stride);
        // Either side of the hole, or across the row where it has none; the
        // left side runs on into the hole, whose pixels take nothing.
        const bool hole = c.hole.left < c.hole.right;
        const int end = hole ? std::min(WholeGroups(c.outer.left, c.hole.left, canvas.width), c.hole.right)
                             : WholeGroups(c.outer.left, c.outer.right, canvas.width);
        loops.ringRow(row, pixels, c.outer.left, end);
        if (hole) {
            loops.ringRow(row, pixels, c.hole.right, WholeGroups(c.hole.right, c.outer.right, canvas.width));
        }
        marks.Add(y, c.outer.left, c.outer.right);
    }
    return true;
}

}  // namespace port::raster
