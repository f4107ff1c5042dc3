// zuvo's own rasteriser: the few shapes the overlay draws (ellipses filled
// and outlined, lines, open polylines), painted with a colour or a linear
// gradient onto premultiplied BGRA, with layers composited as groups.
//
// Coverage comes from the geometry, only for pixels near a shape: strokes
// from each pixel's distance to a segment with the exact area of a pixel on
// one side of an edge, fills from the exact signed area of a polygon in each
// pixel. The work for a shape follows the pixels it covers, never its
// bounding box.
#pragma once

#include <cstdint>
#include <vector>

namespace port::raster {

struct Point {
    float x;
    float y;
};

// Whole pixels, right and bottom exclusive; empty unless both sides are
// positive.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
bool IsEmpty(const Box& box);
Box Union(const Box& a, const Box& b);
Box Intersect(const Box& a, const Box& b);

// Which squares of a canvas hold changed pixels: what clearing and
// presenting need to touch. Thin shapes spread over a frame change a small
// part of their bounding box, and a grid of squares follows them closely.
constexpr int kTileShift = 4;  // squares of 16 x 16 pixels
struct Tiles {
    int width = 0;   // of the canvas, in pixels
    int height = 0;
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> marks;  // row by row, non-zero where changed
};
// Sizes the grid for a width x height canvas, nothing marked.
void SizeTiles(Tiles& tiles, int width, int height);
void ClearTiles(Tiles& tiles);
// Marks the squares the box (clipped to the canvas) reaches.
void MarkTiles(Tiles& tiles, const Box& box);
void MarkAllTiles(Tiles& tiles);
// Marks those marked in `from`, a grid of the same size; one of another
// size says nothing about these, so it marks them all.
void AddTiles(Tiles& tiles, const Tiles& from);
// The marked squares as boxes within the canvas: along each row of
// squares, one box for each run of marked ones; rows in order from the top,
// boxes of a row from the left.
void TileBoxes(const Tiles& tiles, std::vector<Box>& boxes);

// Premultiplied BGRA pixels as 32-bit words, alpha in bits 24..31.
struct Canvas {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // pixels from one row to the next
};

struct Colour {
    float r, g, b, a;  // straight, not premultiplied
};

struct Stop {
    float position;
    Colour colour;
};

// A gradient's colours, premultiplied, at kRampSize even steps of its
// parameter from 0 to 1: finer than any difference 8-bit colour can show.
constexpr int kRampSize = 1024;
// Fills `ramp` (kRampSize entries) from stops sorted by position within
// 0..1, interpolated in straight colour and premultiplied afterwards, every
// alpha times `opacity`.
void MakeRamp(const Stop* stops, int count, float opacity, uint32_t* ramp);

// What a shape is painted with: one colour, or a linear gradient whose
// parameter is gx * x + gy * y + g0 at canvas point (x, y), clamped to its
// ends.
struct Source {
    Colour colour = {0, 0, 0, 0};  // without a ramp: the colour, opacity in its alpha
    const uint32_t* ramp = nullptr;  // the gradient's colours (MakeRamp)
    double gx = 0.0;
    double gy = 0.0;
    double g0 = 0.0;
};

enum class Cap { Flat, Square, Round };
enum class Join { Miter, Bevel, Round };

struct Pen {
    float width = 1.0f;  // in canvas pixels
    Cap startCap = Cap::Flat;
    Cap endCap = Cap::Flat;
    Join join = Join::Miter;
    float miterLimit = 10.0f;  // miter length over half the width past which a join is bevelled
};

struct Layer {
    std::vector<uint32_t> pixels;  // canvas-sized, transparent outside `drawn`
    Box drawn;                     // pixels painted since the push
};

// A thin figure's segment (StrokePair): its start, unit direction and
// length.
struct ThinLine {
    float ax, ay;
    float ux, uy;
    float length;
};

// The inside corner of a turn where two wide bands meet: each covers the
// pixels there in part, on different sides, and their union is everything
// but the wedge beyond both inner edges.
struct InnerCorner {
    float x, y;       // the corner: half the width inside both inner edges
    float n[2][2];    // each band's inner edge's unit normal, away from the band
    float offset[2];  // beyond edge k where n[k] . q > offset[k]
};

// The columns left..right-1 of a row that segment `line` of a thin figure
// may reach.
struct LineReach {
    int left;
    int right;
    int line;
};

// One painter's scratch and state; made once and reused, so a frame
// allocates nothing once the sizes have settled.
struct Raster {
    Canvas base;                // set by Begin: the pixels being drawn
    bool antialias = true;      // false: every pixel is covered or not
    Tiles drawn;                // base pixels changed since Begin
    std::vector<Layer> layers;  // pool; the first `depth` are pushed
    int depth = 0;
    // Coverage of the shape being drawn, a little wider than a row; zero
    // outside the rows top..bottom and each row's span.
    std::vector<float> cover;
    std::vector<int> spanLeft;   // per row, first touched column
    std::vector<int> spanRight;  // per row, one past the last
    int top = 0;
    int bottom = 0;
    std::vector<int> rowLeft;    // a band's columns per row, reused band to band
    std::vector<int> rowRight;
    // A convex fill's cells touched per row by its edges going down (0) and
    // going up (1): its two sides, with the inside between them.
    std::vector<int> sideLeft[2];
    std::vector<int> sideRight[2];
    std::vector<Point> corners;  // a stroke's distinct points, reused figure to figure
    // A thin figure's segments, and the reach of each in each row, row by row.
    std::vector<ThinLine> lines;
    std::vector<LineReach> rowReaches;
    std::vector<InnerCorner> innerCorners[2];  // of each of its strokes, by row
};

// Starts drawing onto `canvas`; any layer left from before is dropped.
void Begin(Raster& raster, const Canvas& canvas);
// Drops layers still pushed, as their group never reaches the canvas.
void End(Raster& raster);

// Sets every pixel of `area` (clipped to the canvas) to the premultiplied
// colour, on the layer on top or else the canvas; only a layer counts it as
// drawn.
void Clear(Raster& raster, const Box& area, Colour colour);

// A convex polygon: its inside is painted row by row as one run, without
// the cell by cell sums the general fill needs.
void FillConvex(Raster& raster, const Point* points, int count, const Source& source);
// Several closed contours, one after another in `points`, `sizes[c]`
// points each; where they wind opposite ways they cut holes.
void FillContours(Raster& raster, const Point* points, const int* sizes, int contours, const Source& source);
void StrokePolyline(Raster& raster, const Point* points, int count, bool closed, const Pen& pen,
                    const Source& source);
// A thin open figure with round joins stroked with the first pen in one
// colour, then with the second, no wider, over it (a glow and its line), in
// one pass that paints each pixel once: its coverage by each stroke comes
// from its distance to the nearest of the figure's segments, as a round
// joint or end has it, or through a flat end's along the segment, and
// inside a sharp turn of a wide stroke from the union of both segments
// there, as the bands have it. Within a few levels of what the two
// StrokePolyline calls paint; false, drawing nothing, for a figure or pens
// it does not take (a stroke wider than 16 px or with miter joins, more
// than 256 points, a point further off the canvas than its size, no
// antialiasing), which the caller then strokes one after the other.
bool StrokePair(Raster& raster, const Point* points, int count, const Pen& first, const Colour& firstColour,
                const Pen& second, const Source& secondSource);

// One of a stack of discs about one centre (FillDiscs).
struct Disc {
    float radius;  // across, in canvas pixels
    float alpha;   // the colour's alpha for this disc, 0..1
};
constexpr int kMostDiscs = 12;
constexpr float kLeastDisc = 1.0f;      // a smaller radius is less than its pixels, and best a polygon
constexpr float kLargestDisc = 1.0e5f;  // of radius and of the centre's distance from the canvas
// Discs about `centre`, largest first, each reaching `aspect` times as far
// up and down as across (so ellipses of one shape), each painted in
// `colour` at its own alpha over the ones before it, as a glow or a cloud
// is: in one pass over the pixels, each disc blended as a shape of its own
// would be, so that the stack costs about what its largest disc does. A
// disc's coverage of a pixel is the pixel's area behind its edge's tangent
// nearest the pixel's centre. Always antialiased; false, drawing nothing,
// for a stack outside the limits above (radii up and down included).
bool FillDiscs(Raster& raster, Point centre, const Disc* discs, int count, float aspect, Colour colour);
// A circle's outline, `width` wide, in one colour: the band of half the
// width about the circle, each of its edges covering a pixel as a disc's
// does. Always antialiased; false, drawing nothing, when either edge has a
// radius outside the limits above.
bool StrokeRing(Raster& raster, Point centre, float radius, float width, Colour colour);

// Draws into a fresh transparent layer until the matching PopLayer, which
// composites the group at `opacity`; a pop without a push does nothing.
void PushLayer(Raster& raster);
void PopLayer(Raster& raster, float opacity);

}  // namespace port::raster
