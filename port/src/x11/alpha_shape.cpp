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

// First x from start whose pixel passes (or fails, for passing false), or end.
int Skip(const uint32_t* row, int start, int end, uint32_t minAlpha, bool passing) {
    const int whole = passing ? kBlock : 0;
    int x = start;
    while (x + kBlock <= end && PassingInBlock(row + x, minAlpha) == whole) x += kBlock;
    while (x < end && Passes(row[x], minAlpha) == passing) ++x;
    return x;
}

// Adds the maximal runs of passing pixels of one row within a span.
void AddRowRuns(std::vector<Run>& runs, const uint32_t* row, const Run& span, uint32_t minAlpha) {
    int x = Skip(row, span.begin, span.end, minAlpha, false);
    while (x < span.end) {
        int end = Skip(row, x, span.end, minAlpha, true);
        runs.push_back({x, end});
        x = Skip(row, end, span.end, minAlpha, false);
    }
}

// One rectangle per run of a band spanning rows top..bottom-exclusive; with
// clear, also one per gap of the band within each span.
void EmitBand(std::vector<ShapeRect>& shown, std::vector<ShapeRect>* clear, const std::vector<Run>& band,
              const std::vector<Run>& spans, int top, int bottom) {
    if (bottom == top) return;
    const int height = bottom - top;
    size_t next = 0;
    for (const Run& span : spans) {
        int gap = span.begin;  // where the gap before the next run begins
        for (; next < band.size() && band[next].begin < span.end; ++next) {
            const Run& run = band[next];
            if (clear && run.begin > gap) clear->push_back({gap, top, run.begin - gap, height});
            shown.push_back({run.begin, top, run.end - run.begin, height});
            gap = run.end;
        }
        if (clear && span.end > gap) clear->push_back({gap, top, span.end - gap, height});
    }
}

// The passing pixels of the spans (left to right, apart, within the image)
// of rows top..bottom-exclusive into shown and, when clear is given, the
// others into clear.
void Scan(std::vector<ShapeRect>& shown, std::vector<ShapeRect>* clear, const uint32_t* pixels, int width,
          const std::vector<Run>& spans, int top, int bottom, uint8_t minAlpha) {
    // The open band's runs and the row being read; a band is emitted when a
    // row differs from it, which keeps the output in y order.
    std::vector<Run> band;
    std::vector<Run> row;
    int bandTop = top;
    for (int y = top; y < bottom; ++y) {
        row.clear();
        for (const Run& span : spans)
            AddRowRuns(row, pixels + static_cast<size_t>(y) * static_cast<size_t>(width), span, minAlpha);
        if (row == band) continue;
        EmitBand(shown, clear, band, spans, bandTop, y);
        band.swap(row);
        bandTop = y;
    }
    EmitBand(shown, clear, band, spans, bandTop, bottom);
}

}  // namespace

void AlphaShapeInto(std::vector<ShapeRect>& rects, const uint32_t* pixels, int width, int height, uint8_t minAlpha) {
    rects.clear();
    if (!pixels || width <= 0 || height <= 0) return;
    Scan(rects, nullptr, pixels, width, {Run{0, width}}, 0, height, minAlpha);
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
    AddAlphaShapeChange(change, pixels, width, height, &area, 1, minAlpha);
}

void AddAlphaShapeChange(ShapeChange& change, const uint32_t* pixels, int width, int height, const ShapeRect* parts,
                         int count, uint8_t minAlpha) {
    if (!pixels || width <= 0 || height <= 0 || count <= 0) return;
    const int top = std::max(parts[0].y, 0);
    const int bottom = std::min(parts[0].y + parts[0].height, height);
    std::vector<Run> spans;
    for (int k = 0; k < count; ++k) {
        const int left = std::max(parts[k].x, 0);
        const int right = std::min(parts[k].x + parts[k].width, width);
        if (left < right) spans.push_back({left, right});
    }
    if (spans.empty() || bottom <= top) return;
    Scan(change.shown, &change.clear, pixels, width, spans, top, bottom, minAlpha);
}

}  // namespace port::x11
