// The region of a premultiplied BGRA surface whose alpha reaches a cut-off,
// as the rectangle list an X Shape request takes. Runs every frame, so it
// makes one pass over the pixels and allocates nothing per pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace port::x11 {

struct ShapeRect {
    int x;
    int y;
    int width;
    int height;
};

// Cut-offs of the two shapes a window needs: input goes to every pixel that
// shows at all; without a compositor nothing blends, so the bounding shape
// keeps the pixels solid enough to stand in their own colour. The strands'
// cores are drawn at about a quarter opacity: the cut-off sits below them
// and above the faint glow around them.
constexpr uint8_t kInputAlpha = 1;
constexpr uint8_t kOpaqueAlpha = 40;

// Rectangles covering the pixels whose alpha (bits 24..31) is at least
// minAlpha, in a width x height row-major image. Each maximal run of such
// pixels in a row is one rectangle; rows with identical runs share one band
// of taller rectangles. The list is YX-banded: sorted by y then x, and every
// rectangle of a band has the band's y and height, which is what
// XShapeCombineRectangles accepts with YXBanded ordering. Null or empty
// input gives no rectangles.
std::vector<ShapeRect> AlphaShape(const uint32_t* pixels, int width, int height, uint8_t minAlpha);

// The same into a list kept between frames, so its storage is reused.
void AlphaShapeInto(std::vector<ShapeRect>& rects, const uint32_t* pixels, int width, int height, uint8_t minAlpha);

// What a Shape region made from an earlier image needs when only one part of
// the image changed: the part's passing pixels to add, then the part's other
// pixels to take out. In that order a pixel that stays in the region is
// never out of it, not even between the two requests.
struct ShapeChange {
    std::vector<ShapeRect> shown;  // what AlphaShape gives for the part alone
    std::vector<ShapeRect> clear;  // the rest of the part
};

// The change for area (clipped to the width x height image). Both lists are
// YX-banded and in the whole image's coordinates, and hold only the new
// part's rectangles. An empty area, null or empty image gives empty lists.
void AlphaShapeChangeInto(ShapeChange& change, const uint32_t* pixels, int width, int height, ShapeRect area,
                          uint8_t minAlpha);

// Adds to both lists the change for parts of one band of rows: count parts
// with the first one's rows, left to right and apart. Added below earlier
// parts' rows, the lists stay YX-banded.
void AddAlphaShapeChange(ShapeChange& change, const uint32_t* pixels, int width, int height, const ShapeRect* parts,
                         int count, uint8_t minAlpha);

}  // namespace port::x11
