// Stacks of discs about one centre, as a glow is drawn. Along each row the
// discs' edges are worked out pixel by pixel, only where they lie; between
// them a stretch of the row lies wholly inside the same discs, and each
// pixel there takes their colours in turn, or where nothing lies below,
// what they give over nothing. So the stack costs about what its largest
// disc does, not the sum of them all.
#include <cmath>

#include "raster/mask.h"
#include "raster/rows.h"

namespace port::raster {
namespace {

// A pixel reaches no further from its centre than half its diagonal; a
// little more covers rounding.
constexpr float kReach = 0.7072f;
// Between two discs' edges, a run shorter than this is worked out pixel by
// pixel with them: on its own it would cost more.
constexpr int kShortGap = 16;
constexpr int kGroup = 8;  // the widest lanes the row loops have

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

// A disc's part of one row: the pixels it may cover some of, and those it
// covers whole (empty when none).
struct Reaches {
    Columns outer;
    Columns inner;
};

Reaches ReachesOf(float cx, float dy, float radius, int width)
{
    Reaches r = {{0, 0}, {0, 0}};
    const float out = radius + kReach;
    const float outer = out * out - dy * dy;
    if (!(outer > 0.0f)) {
        return r;
    }
    r.outer = Within(cx, std::sqrt(outer), width);
    const float in = radius - kReach;
    const float inner = in * in - dy * dy;
    if (in > 0.0f && inner > 0.0f) {
        r.inner = Within(cx, std::sqrt(inner), width);
    }
    return r;
}

// Columns of a row worked out pixel by pixel, and the discs first..last
// whose edges lie there.
struct Run {
    int left;
    int right;
    int first;
    int last;
};

// One row of the stack. Each disc lies within the one before it, so the
// discs reaching the row, and those covering some of its pixels whole,
// are the first few; and along the row the discs' edges come in order:
// the left edges of those with an inside here, largest first, then the
// rest of the discs as one stretch, then the right edges, largest last.
class StackRow {
public:
    StackRow(const Disc* discs, int count, Point centre, float dy, int width)
    {
        for (; reaching_ < count; ++reaching_) {
            const Reaches r = ReachesOf(centre.x, dy, discs[reaching_].radius, width);
            if (r.outer.left >= r.outer.right) {
                break;
            }
            reaches_[reaching_] = r;
        }
    }

    // Where the row holds any of the stack: the first disc's reach.
    Columns Extent() const { return reaching_ > 0 ? reaches_[0].outer : Columns{0, 0}; }

    // The stretches where some disc's edge lies, in order along the row,
    // joined where they overlap or lie so close that a run between them
    // costs more than it saves, and widened to whole groups of lanes where
    // the row has room. Returns how many.
    int Edges(Run* runs) const
    {
        int count = 0;
        int k = 0;
        for (; k < reaching_ && HasInside(k); ++k) {
            Add(runs, count, {reaches_[k].outer.left, reaches_[k].inner.left, k, k});
        }
        if (k < reaching_) {
            Add(runs, count, {reaches_[k].outer.left, reaches_[k].outer.right, k, reaching_ - 1});
        }
        for (int j = k - 1; j >= 0; --j) {
            Add(runs, count, {reaches_[j].inner.right, reaches_[j].outer.right, j, j});
        }
        const int end = Extent().right;
        for (int j = 0; j < count; ++j) {
            const int limit = j + 1 < count ? runs[j + 1].left : end;
            const int whole = (runs[j].right - runs[j].left + kGroup - 1) & -kGroup;
            runs[j].right = std::min(limit, runs[j].left + whole);
        }
        return count;
    }

    // How many of the discs, largest first, cover all of left..right-1.
    int Covering(int left, int right) const
    {
        int k = 0;
        while (k < reaching_ && HasInside(k) && reaches_[k].inner.left <= left && right <= reaches_[k].inner.right) {
            ++k;
        }
        return k;
    }

private:
    bool HasInside(int k) const { return reaches_[k].inner.left < reaches_[k].inner.right; }

    // Runs come in order of their left ends; empty ones are left out.
    static void Add(Run* runs, int& count, const Run& run)
    {
        if (run.left >= run.right) {
            return;
        }
        if (count > 0 && run.left < runs[count - 1].right + kShortGap) {
            Run& last = runs[count - 1];
            last.right = std::max(last.right, run.right);
            last.first = std::min(last.first, run.first);
            last.last = std::max(last.last, run.last);
            return;
        }
        runs[count++] = run;
    }

    int reaching_ = 0;
    Reaches reaches_[kMostDiscs];
};

// Largest first, each within the limits, the centre near enough to the
// canvas.
bool Drawable(const Raster& raster, Point centre, const Disc* discs, int count)
{
    if (count < 1 || count > kMostDiscs) {
        return false;
    }
    const float w = static_cast<float>(raster.base.width), h = static_cast<float>(raster.base.height);
    if (!(centre.x >= -kLargestDisc && centre.x <= w + kLargestDisc && centre.y >= -kLargestDisc &&
          centre.y <= h + kLargestDisc)) {
        return false;
    }
    for (int k = 0; k < count; ++k) {
        const float r = discs[k].radius;
        if (!(r >= kLeastDisc && r <= kLargestDisc) || (k > 0 && r > discs[k - 1].radius)) {
            return false;
        }
    }
    return true;
}

// Each disc's colour, and for each k what the first k discs give over
// nothing.
struct Inside {
    uint32_t colours[kMostDiscs];
    uint32_t onClear[kMostDiscs + 1];
};

Inside InsideOf(const Disc* discs, int count, const Colour& colour)
{
    Inside inside = {};
    uint32_t over = 0u;
    for (int k = 0; k <= count; ++k) {
        inside.onClear[k] = over;
        if (k < count) {
            inside.colours[k] = SolidPixel({colour.r, colour.g, colour.b, discs[k].alpha});
            over = Over(inside.colours[k], over);
        }
    }
    return inside;
}

// Paints one row of the stack, each disc over the one before it as a shape
// of its own would be painted, to the bit but for its coverage; returns
// the columns it reached.
Columns PaintRow(const RowLoops& loops, const StackRow& stack, DiscRow row, const Inside& inside, uint32_t* pixels)
{
    const Columns extent = stack.Extent();
    Run runs[2 * kMostDiscs];
    const int count = stack.Edges(runs);
    const auto paintGap = [&](int left, int right) {
        const int covering = stack.Covering(left, right);
        if (left < right && covering > 0) {
            loops.paintRunStack(pixels, left, right, inside.colours, covering, inside.onClear[covering]);
        }
    };
    int x = extent.left;
    for (int k = 0; k < count; ++k) {
        const Run& run = runs[k];
        paintGap(x, run.left);
        // The larger discs cover the whole run; the smaller ones none of it.
        row.first = run.first;
        row.last = run.last;
        row.onClear = inside.onClear[run.first];
        loops.discRow(row, pixels, run.left, run.right);
        x = run.right;
    }
    paintGap(x, extent.right);
    return extent;
}

}  // namespace

bool FillDiscs(Raster& raster, Point centre, const Disc* discs, int count, Colour colour)
{
    if (!Drawable(raster, centre, discs, count)) {
        return false;
    }
    Disc clamped[kMostDiscs];
    for (int k = 0; k < count; ++k) {
        clamped[k] = {discs[k].radius, Min(Max(discs[k].alpha, 0.0f), 1.0f)};
    }
    const Canvas canvas = Target(raster);
    const RowLoops& loops = Loops();
    const Inside inside = InsideOf(clamped, count, colour);
    const float reach = clamped[0].radius + kReach;
    const int top = PixelCeil(centre.y - reach - 0.5f, canvas.height);
    const int bottom = PixelFloor(centre.y + reach + 0.5f, canvas.height);
    RowMarks marks(raster);
    for (int y = top; y < bottom; ++y) {
        const float dy = static_cast<float>(y) + 0.5f - centre.y;
        const StackRow stack(clamped, count, centre, dy, canvas.width);
        uint32_t* pixels = canvas.pixels + static_cast<size_t>(y) * static_cast<size_t>(canvas.stride);
        const DiscRow row = {centre.x, dy, clamped, inside.colours, 0, 0, 0u};
        const Columns extent = PaintRow(loops, stack, row, inside, pixels);
        marks.Add(y, extent.left, extent.right);
    }
    return true;
}

}  // namespace port::raster
