// The Direct2D objects of the portable layer, shared by the d2d_*.cpp files:
// reference counting, brushes, stop collections, stroke styles, layers, the
// DC render target, and the trace line writer.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "internal.h"
#include "painter.h"
#include "port/d2d1.h"
#include "raster/raster.h"

namespace port::detail {

constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);
constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002);
constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003);
constexpr HRESULT kWrongState = static_cast<HRESULT>(0x88990001);
constexpr HRESULT kUnsupportedPixelFormat = static_cast<HRESULT>(0x88982F80);

// Real reference counting; each object is counted among the live objects of
// its kind from construction until its last Release.
template <typename Interface, int Counters::*Kind>
class ComObject : public Interface {
public:
    ComObject() { ++(LiveCounters().*Kind); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ~ComObject() override { --(LiveCounters().*Kind); }

private:
    ULONG references_ = 1;
};

// One trace line built in a fixed buffer and written in chunks, so tracing
// allocates nothing. Without an output stream every call does nothing.
class TraceLine {
public:
    TraceLine(std::ostream* out, const char* call);
    ~TraceLine();
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;

    // Whether the line goes anywhere: a long list of numbers need not be
    // walked when it does not.
    bool Traced() const { return out_ != nullptr; }
    void Number(double value);
    void Integer(long value);
    void Word(const char* word);
    void Hex(uint32_t value);

private:
    void MakeRoom(size_t bytes);
    void Flush();

    std::ostream* out_;
    char buffer_[256];
    size_t length_ = 0;
    bool first_ = true;
};

// What a draw call needs from a brush: its trace text and what each
// painter paints with.
class Paint {
public:
    virtual void Describe(TraceLine& line) const = 0;
    // Makes the brush the source of `cr`; false when it paints nothing.
    virtual bool UseAsSource(cairo_t* cr) const = 0;
    // The brush for the rasteriser, user space mapped onto the canvas by
    // `userToCanvas`; false when it paints nothing.
    virtual bool ToSource(const D2D1_MATRIX_3X2_F& userToCanvas, raster::Source* source) const = 0;

protected:
    ~Paint() = default;
};

// Implemented by path geometries: the one open figure DrawGeometry strokes.
class OpenFigure {
public:
    virtual const D2D1_POINT_2F* FigurePoints(UINT* count) const = 0;

protected:
    ~OpenFigure() = default;
};

class SolidBrush final : public ComObject<ID2D1SolidColorBrush, &Counters::brushes>, public Paint {
public:
    SolidBrush(const D2D1_COLOR_F& colour, float opacity);

    void SetColor(const D2D1_COLOR_F* colour) override;
    void Describe(TraceLine& line) const override;
    bool UseAsSource(cairo_t* cr) const override;
    bool ToSource(const D2D1_MATRIX_3X2_F& userToCanvas, raster::Source* source) const override;

private:
    D2D1_COLOR_F colour_;
    float opacity_;
};

class StopCollection final : public ComObject<ID2D1GradientStopCollection, &Counters::gradientCollections> {
public:
    // `index`: which CreateGradientStopCollection call of its render target
    // made it, counted from 0.
    StopCollection(const D2D1_GRADIENT_STOP* stops, UINT count, int index);

    const std::vector<D2D1_GRADIENT_STOP>& Stops() const { return stops_; }
    int Index() const { return index_; }

private:
    std::vector<D2D1_GRADIENT_STOP> stops_;
    int index_;
};

class GradientBrush final : public ComObject<ID2D1LinearGradientBrush, &Counters::brushes>, public Paint {
public:
    GradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& ends, const D2D1_BRUSH_PROPERTIES* properties,
                  StopCollection* collection);
    ~GradientBrush() override;

    void SetStartPoint(D2D1_POINT_2F point) override { start_ = point; }
    void SetEndPoint(D2D1_POINT_2F point) override { end_ = point; }
    void Describe(TraceLine& line) const override;
    bool UseAsSource(cairo_t* cr) const override;
    bool ToSource(const D2D1_MATRIX_3X2_F& userToCanvas, raster::Source* source) const override;

private:
    StopCollection* collection_;  // one reference, held for the brush's life
    cairo_pattern_t* pattern_;    // the stops along pattern x from 0 to 1
    cairo_matrix_t brushToUser_;
    float opacity_;
    std::vector<uint32_t> ramp_;  // its colours for the rasteriser; empty without stops
    D2D1_POINT_2F start_;
    D2D1_POINT_2F end_;
};

class StrokeStyle final : public ComObject<ID2D1StrokeStyle, &Counters::strokeStyles> {
public:
    StrokeStyle(ID2D1Factory* factory, const D2D1_STROKE_STYLE_PROPERTIES& properties);
    ~StrokeStyle() override;

    // Sets width, cap, join and miter limit; a null style is Direct2D's
    // default: flat caps, miter joins, miter limit 10.
    static void Apply(cairo_t* cr, const StrokeStyle* style, double width);
    // The same for the rasteriser, `width` in canvas pixels.
    static raster::Pen PenFor(const StrokeStyle* style, float width);

private:
    ID2D1Factory* factory_;  // one reference, held for the style's life
    D2D1_STROKE_STYLE_PROPERTIES properties_;
};

class Layer final : public ComObject<ID2D1Layer, &Counters::layers> {};

// A path geometry holding at most one figure, of straight lines, left open:
// the shape zuvo builds. Its sink fills it once; until the sink is closed
// without error the geometry has no figure and draws nothing.
class PathGeometry final : public ComObject<ID2D1PathGeometry, &Counters::geometries>, public OpenFigure {
public:
    explicit PathGeometry(ID2D1Factory* factory);
    ~PathGeometry() override;

    HRESULT Open(ID2D1GeometrySink** sink) override;
    const D2D1_POINT_2F* FigurePoints(UINT* count) const override;

    // Called by the sink's Close: the figure it built becomes the
    // geometry's (`built` false: the sink failed and the geometry stays empty).
    void Seal(std::vector<D2D1_POINT_2F> points, bool built);

private:
    enum class State { Empty, Open, Closed };

    ID2D1Factory* factory_;  // one reference, held for the geometry's life
    State state_ = State::Empty;
    bool hasFigure_ = false;
    std::vector<D2D1_POINT_2F> points_;
};

// Which DIB, and which rectangle of it, a render target last drew into.
struct DrawnDib {
    const void* bits = nullptr;
    int width = 0;
    int height = 0;
    RECT bounds = {};
};

// A render target that draws into the DIB selected into the DC it is bound
// to, for the span of one BeginDraw ... EndDraw pass.
class DCRenderTarget final : public ComObject<ID2D1DCRenderTarget, &Counters::renderTargets> {
public:
    explicit DCRenderTarget(ID2D1Factory* factory);
    ~DCRenderTarget() override;

    HRESULT CreateSolidColorBrush(const D2D1_COLOR_F* colour, const D2D1_BRUSH_PROPERTIES* properties,
                                  ID2D1SolidColorBrush** brush) override;
    HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT count, D2D1_GAMMA gamma,
                                         D2D1_EXTEND_MODE extendMode,
                                         ID2D1GradientStopCollection** collection) override;
    HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                      const D2D1_BRUSH_PROPERTIES* properties, ID2D1GradientStopCollection* collection,
                                      ID2D1LinearGradientBrush** brush) override;
    HRESULT CreateLayer(const D2D1_SIZE_F* size, ID2D1Layer** layer) override;
    void DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth,
                  ID2D1StrokeStyle* strokeStyle) override;
    void DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                     ID2D1StrokeStyle* strokeStyle) override;
    void FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) override;
    void DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                      ID2D1StrokeStyle* strokeStyle) override;
    void SetTransform(const D2D1_MATRIX_3X2_F* transform) override;
    void SetAntialiasMode(D2D1_ANTIALIAS_MODE mode) override;
    void PushLayer(const D2D1_LAYER_PARAMETERS* parameters, ID2D1Layer* layer) override;
    void PopLayer() override;
    void Clear(const D2D1_COLOR_F* colour) override;
    void BeginDraw() override;
    HRESULT EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) override;
    HRESULT BindDC(HDC dc, const RECT* subRect) override;

    // Drops the drawing pass and the binding without touching any pixel
    // (the desktop, with its DCs and DIBs, is being reset).
    void Forget();

private:
    bool OpenPainter();
    void ClosePainter();
    // True when a primitive may be drawn: a pass is painting and the
    // transform can be inverted.
    bool CanDraw() const { return painting_ && transformInvertible_; }
    bool CanStroke(const Paint* paint, float width);
    static raster::Box WholeCanvas(const raster::Canvas& canvas);
    void ReportChanges();

    ID2D1Factory* factory_;  // one reference, held for the target's life
    HDC dc_ = nullptr;
    RECT bounds_ = {};
    int gradientCalls_ = 0;
    D2D1_MATRIX_3X2_F transform_ = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    bool transformInvertible_ = true;
    bool evenStrokes_ = true;  // the transform widens strokes alike in every direction
    D2D1_ANTIALIAS_MODE antialias_ = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
    bool drawing_ = false;
    std::vector<float> layerOpacities_;  // of the layers pushed in this pass
    std::unique_ptr<Painter> painter_;   // made at the first pass, again when another is chosen
    PainterKind painterKind_ = PainterKind::Own;
    bool painting_ = false;          // between OpenPainter and ClosePainter
    raster::Canvas canvas_;          // the pass's pixels
    POINT canvasCorner_ = {0, 0};    // where the canvas starts in the DIB
    DrawnDib drawnDib_;              // what `dirty_` describes
    raster::Tiles dirty_;            // canvas squares that may not be transparent
    raster::Tiles changed_;          // canvas squares this pass changed
    std::vector<raster::Box> boxes_;  // scratch for the squares as boxes
};

}  // namespace port::detail
