// Alpha cut-off to YX-banded rectangles: runs per row, bands of equal rows.

#include "x11/alpha_shape.h"

#include <algorithm>
#include <cstddef>

namespace port::x11 {

namespace {

// Pixels begin..end-exclusive of one row.
struct Run {
    int begin;
    int end;
};

bool operator==(const Run& a, const Run& b) { return a.begin == b.begin && a.end == b.end; }

bool Passes(uint32_t pixel, uint32_t minAlpha) { return (pixel >> 24) >= minAlpha; }

// Pixels looked at together while skipping a clear or a covered stretch;
// counting a whole block has no early exit, which lets the compiler vectorise it.
constexpr int kBlock = 16;

int PassingInBlock(const uint32_t* pixels, uint32_t minAlpha) {
    int count = 0;
    for (int i = 0; i < kBlock; ++i) count += Passes(pixels[i], minAlpha) ? 1 : 0;
    return count;
}

// First x from start whose pixel passes (or fails, for passing false), or width.
int Skip(const uint32_t* row, int start, int width, uint32_t minAlpha, bool passing) {
    const int whole = passing ? kBlock : 0;
    int x = start;
    while (x + kBlock <= width && PassingInBlock(row + x, minAlpha) == whole) x += kBlock;
    while (x < width && Passes(row[x], minAlpha) == passing) ++x;
    return x;
}

// Replaces runs with the maximal runs of passing pixels of one row.
void RowRuns(std::vector<Run>& runs, const uint32_t* row, int width, uint32_t minAlpha) {
    runs.clear();
    int x = Skip(row, 0, width, minAlpha, false);
    while (x < width) {
        int end = Skip(row, x, width, minAlpha, true);
        runs.push_back({x, end});
        x = Skip(row, end, width, minAlpha, false);
    }
}

// One rectangle per run of a band spanning rows top..bottom-exclusive, runs
// counted from left; with clear, also one per gap of the band in
// left..right-exclusive.
void EmitBand(std::vector<ShapeRect>& shown, std::vector<ShapeRect>* clear, const std::vector<Run>& band, int left,
              int right, int top, int bottom) {
    if (bottom == top) return;
    const int height = bottom - top;
    int gap = left;  // where the gap before the next run begins
    for (const Run& run : band) {
        if (clear && left + run.begin > gap) clear->push_back({gap, top, left + run.begin - gap, height});
        shown.push_back({left + run.begin, top, run.end - run.begin, height});
        gap = left + run.end;
    }
    if (clear && right > gap) clear->push_back({gap, top, right - gap, height});
}

// The passing pixels of area (within the image) into shown and, when clear is
// given, the others into clear.
void Scan(std::vector<ShapeRect>& shown, std::vector<ShapeRect>* clear, const uint32_t* pixels, int width,
          const ShapeRect& area, uint8_t minAlpha) {
    // The open band's runs and the row being read; a band is emitted when a
    // row differs from it, which keeps the output in y order.
    std::vector<Run> band;
    std::vector<Run> row;
    const int right = area.x + area.width;
    const int bottom = area.y + area.height;
    int bandTop = area.y;
    for (int y = area.y; y < bottom; ++y) {
        RowRuns(row, pixels + static_cast<size_t>(y) * static_cast<size_t>(width) + area.x, area.width, minAlpha);
        if (row == band) continue;
        EmitBand(shown, clear, band, area.x, right, bandTop, y);
        band.swap(row);
        bandTop = y;
    }
    EmitBand(shown, clear, band, area.x, right, bandTop, bottom);
}

}  // namespace

void AlphaShapeInto(std::vector<ShapeRect>& rects, const uint32_t* pixels, int width, int height, uint8_t minAlpha) {
    rects.clear();
    if (!pixels || width <= 0 || height <= 0) return;
    Scan(rects, nullptr, pixels, width, ShapeRect{0, 0, width, height}, minAlpha);
}

std::vector<ShapeRect> AlphaShape(const uint32_t* pixels, int width, int height, uint8_t minAlpha) {
    std::vector<ShapeRect> rects;
    AlphaShapeInto(rects, pixels, width, height, minAlpha);
    return rects;
}

void AlphaShapeChangeInto(ShapeChange& change, const uint32_t* pixels, int width, int height, ShapeRect area,
                          uint8_t minAlpha) {
    change.shown.clear();
    change.clear.clear();
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, width);
    const int bottom = std::min(area.y + area.height, height);
    if (!pixels || right <= left || bottom <= top) return;
    Scan(change.shown, &change.clear, pixels, width, ShapeRect{left, top, right - left, bottom - top}, minAlpha);
}

}  // namespace port::x11
