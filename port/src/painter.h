// What puts a render target's drawing into pixels. The target traces each
// call and keeps the pass's state; a painter turns the calls into pixels of
// the bound DIB. Two painters exist: our own rasteriser, which the program
// draws with, and Cairo, kept as the yardstick tests and benchmarks compare
// against.
#pragma once

#include <memory>

#include "port/d2d1.h"
#include "raster/raster.h"

namespace port::detail {

class Paint;
class StrokeStyle;

// The pixels of one pass: the bound rectangle of the DIB, clipped to it.
struct PaintArea {
    raster::Canvas canvas;
    float originX;  // where user point (0, 0) falls on the canvas, before the transform
    float originY;
};

class Painter {
public:
    virtual ~Painter() = default;

    virtual void Begin(const PaintArea& area) = 0;
    // Ends the pass; layers still pushed are dropped unpainted.
    virtual void End() = 0;

    // Only ever an invertible transform.
    virtual void SetTransform(const D2D1_MATRIX_3X2_F& transform) = 0;
    virtual void SetAntialias(bool on) = 0;

    // Replaces the pixels of `area` (canvas pixels), whatever the transform.
    virtual void Clear(const D2D1_COLOR_F& colour, const raster::Box& area) = 0;
    virtual void FillEllipse(const D2D1_ELLIPSE& ellipse, const Paint& paint) = 0;
    virtual void DrawEllipse(const D2D1_ELLIPSE& ellipse, float width, const StrokeStyle* style,
                             const Paint& paint) = 0;
    // An open figure through the points; a line is a figure of two.
    virtual void DrawFigure(const D2D1_POINT_2F* points, UINT count, float width, const StrokeStyle* style,
                            const Paint& paint) = 0;
    virtual void PushLayer() = 0;
    virtual void PopLayer(float opacity) = 0;

    // Paints anything held back, and marks the canvas squares this pass
    // has changed so far; all of them when the painter cannot tell.
    virtual void AddDrawn(raster::Tiles& tiles) = 0;
};

std::unique_ptr<Painter> MakeOwnPainter();
std::unique_ptr<Painter> MakeCairoPainter();

}  // namespace port::detail
