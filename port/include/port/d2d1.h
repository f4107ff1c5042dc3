// Portable layer: the Direct2D subset that zuvo draws with, declared from
// the documented interface. Only the methods the program calls exist; the
// implementation draws with our own rasteriser (or Cairo, to compare) and
// can record every call as a trace.
#pragma once

#include "port/win32.h"

// Declares the drawing interfaces as abstract classes, with the plain structs and enums their
// calls take. D2D1CreateFactory hands out the factory, which makes path geometries, stroke styles
// and the DC render target; that target in turn makes the brushes, gradient stops and layers.
// Drawing goes through the target, between BeginDraw and EndDraw. Objects come back through
// out-pointers with a reference the caller gives up by Release.
#define D2DERR_WRONG_STATE ((HRESULT)0x88990001)
// An answer from EndDraw: the target is lost, and it must be made anew along with the brushes and
// layers that came from it.
#define D2DERR_RECREATE_TARGET ((HRESULT)0x8899000C)

typedef UINT64 D2D1_TAG;

// Alpha is straight, not premultiplied, so blue 1.0 with alpha 0.4 is a valid colour.
struct D2D1_COLOR_F {
    FLOAT r;
    FLOAT g;
    FLOAT b;
    FLOAT a;
};
struct D2D1_POINT_2F {
    FLOAT x;
    FLOAT y;
};
struct D2D1_RECT_F {
    FLOAT left;
    FLOAT top;
    FLOAT right;
    FLOAT bottom;
};
// Radii, not diameters: radiusX 20 spans 40 units.
struct D2D1_ELLIPSE {
    D2D1_POINT_2F point;
    FLOAT radiusX;
    FLOAT radiusY;
};
// Points are row vectors: x' = x*_11 + y*_21 + _31 and y' = x*_12 + y*_22 + _32. With {2, 0, 0, 2,
// 10, 5} the point (3, 4) goes to (16, 13). A zeroed matrix is not the identity; it collapses
// every point onto the origin.
struct D2D1_MATRIX_3X2_F {
    FLOAT _11, _12;
    FLOAT _21, _22;
    FLOAT _31, _32;
};

enum D2D1_FACTORY_TYPE { D2D1_FACTORY_TYPE_SINGLE_THREADED = 0, D2D1_FACTORY_TYPE_MULTI_THREADED = 1 };
struct D2D1_FACTORY_OPTIONS {
    int debugLevel;
};

enum DXGI_FORMAT { DXGI_FORMAT_UNKNOWN = 0, DXGI_FORMAT_B8G8R8A8_UNORM = 87 };
enum D2D1_ALPHA_MODE {
    D2D1_ALPHA_MODE_UNKNOWN = 0,
    D2D1_ALPHA_MODE_PREMULTIPLIED = 1,
    D2D1_ALPHA_MODE_STRAIGHT = 2,
    D2D1_ALPHA_MODE_IGNORE = 3
};
struct D2D1_PIXEL_FORMAT {
    DXGI_FORMAT format;
    D2D1_ALPHA_MODE alphaMode;
};
enum D2D1_RENDER_TARGET_TYPE { D2D1_RENDER_TARGET_TYPE_DEFAULT = 0 };
enum D2D1_RENDER_TARGET_USAGE { D2D1_RENDER_TARGET_USAGE_NONE = 0 };
enum D2D1_FEATURE_LEVEL { D2D1_FEATURE_LEVEL_DEFAULT = 0 };
// The DPI sets how many pixels a drawing unit covers: one at 96, two at 192. The target has no
// call to change it later.
struct D2D1_RENDER_TARGET_PROPERTIES {
    D2D1_RENDER_TARGET_TYPE type;
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX;
    FLOAT dpiY;
    D2D1_RENDER_TARGET_USAGE usage;
    D2D1_FEATURE_LEVEL minLevel;
};

enum D2D1_ANTIALIAS_MODE { D2D1_ANTIALIAS_MODE_PER_PRIMITIVE = 0, D2D1_ANTIALIAS_MODE_ALIASED = 1 };

// A zeroed struct means opacity 0, an invisible brush, so opacity and transform both need filling
// in.
struct D2D1_BRUSH_PROPERTIES {
    FLOAT opacity;
    D2D1_MATRIX_3X2_F transform;
};

enum D2D1_CAP_STYLE { D2D1_CAP_STYLE_FLAT = 0, D2D1_CAP_STYLE_SQUARE = 1, D2D1_CAP_STYLE_ROUND = 2 };
enum D2D1_LINE_JOIN { D2D1_LINE_JOIN_MITER = 0, D2D1_LINE_JOIN_BEVEL = 1, D2D1_LINE_JOIN_ROUND = 2 };
enum D2D1_DASH_STYLE { D2D1_DASH_STYLE_SOLID = 0 };
struct D2D1_STROKE_STYLE_PROPERTIES {
    D2D1_CAP_STYLE startCap;
    D2D1_CAP_STYLE endCap;
    D2D1_CAP_STYLE dashCap;
    D2D1_LINE_JOIN lineJoin;
    FLOAT miterLimit;
    D2D1_DASH_STYLE dashStyle;
    FLOAT dashOffset;
};

enum D2D1_GAMMA { D2D1_GAMMA_2_2 = 0, D2D1_GAMMA_1_0 = 1 };
enum D2D1_EXTEND_MODE { D2D1_EXTEND_MODE_CLAMP = 0 };
// Position runs from 0 at the brush's start point to 1 at its end point: 0.25 on a brush from x =
// 100 to x = 300 lies at x = 150.
struct D2D1_GRADIENT_STOP {
    FLOAT position;
    D2D1_COLOR_F color;
};
struct D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES {
    D2D1_POINT_2F startPoint;
    D2D1_POINT_2F endPoint;
};

enum D2D1_FIGURE_BEGIN { D2D1_FIGURE_BEGIN_FILLED = 0, D2D1_FIGURE_BEGIN_HOLLOW = 1 };
enum D2D1_FIGURE_END { D2D1_FIGURE_END_OPEN = 0, D2D1_FIGURE_END_CLOSED = 1 };

enum D2D1_LAYER_OPTIONS { D2D1_LAYER_OPTIONS_NONE = 0 };
struct D2D1_SIZE_F {
    FLOAT width;
    FLOAT height;
};

// Reference counting only, with no QueryInterface: the factory is asked for by id, and the other
// objects arrive already typed from the create calls.
struct IUnknown {
    virtual ULONG AddRef() PURE;
    virtual ULONG Release() PURE;

protected:
    // Protected, so a delete through an IUnknown pointer does not compile; holders let go with
    // Release.
    virtual ~IUnknown() = default;
};

struct ID2D1Resource : IUnknown {};
struct ID2D1Geometry : ID2D1Resource {};
// One interface here for what the platform splits between the simplified
// sink and its derived geometry sink.
struct ID2D1GeometrySink : IUnknown {
    // Points go in as BeginFigure, AddLine for each further point, then EndFigure; Close comes
    // last, after all the figures.
    virtual void BeginFigure(D2D1_POINT_2F startPoint, D2D1_FIGURE_BEGIN figureBegin) PURE;
    virtual void AddLine(D2D1_POINT_2F point) PURE;
    virtual void EndFigure(D2D1_FIGURE_END figureEnd) PURE;
    // The calls above return nothing, so a failure while building the path shows up here. The
    // geometry can be drawn only once this has succeeded.
    virtual HRESULT Close() PURE;
};
struct ID2D1PathGeometry : ID2D1Geometry {
    // The sink carries its own reference and also holds its geometry, so it must be released as
    // well before the geometry can go away.
    virtual HRESULT Open(ID2D1GeometrySink** geometrySink) PURE;
};
struct ID2D1StrokeStyle : ID2D1Resource {};
struct ID2D1Layer : ID2D1Resource {};
struct ID2D1GradientStopCollection : ID2D1Resource {};

struct ID2D1Brush : ID2D1Resource {};
struct ID2D1SolidColorBrush : ID2D1Brush {
    virtual void SetColor(const D2D1_COLOR_F* color) PURE;
};
// The end points can be moved between draws, so one brush can serve many lines; the stops have no
// setter and stay as created.
struct ID2D1LinearGradientBrush : ID2D1Brush {
    virtual void SetStartPoint(D2D1_POINT_2F startPoint) PURE;
    virtual void SetEndPoint(D2D1_POINT_2F endPoint) PURE;
};

// Opacity applies to the layer's content as a whole when it is popped: two overlapping opaque
// shapes at 0.5 show no denser patch where they cross.
struct D2D1_LAYER_PARAMETERS {
    D2D1_RECT_F contentBounds;
    ID2D1Geometry* geometricMask;
    D2D1_ANTIALIAS_MODE maskAntialiasMode;
    D2D1_MATRIX_3X2_F maskTransform;
    FLOAT opacity;
    ID2D1Brush* opacityBrush;
    D2D1_LAYER_OPTIONS layerOptions;
};

struct ID2D1RenderTarget : ID2D1Resource {
    virtual HRESULT CreateSolidColorBrush(const D2D1_COLOR_F* color, const D2D1_BRUSH_PROPERTIES* properties,
                                          ID2D1SolidColorBrush** brush) PURE;
    virtual HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT count, D2D1_GAMMA gamma,
                                                 D2D1_EXTEND_MODE extendMode,
                                                 ID2D1GradientStopCollection** collection) PURE;
    virtual HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                              const D2D1_BRUSH_PROPERTIES* properties,
                                              ID2D1GradientStopCollection* collection,
                                              ID2D1LinearGradientBrush** brush) PURE;
    virtual HRESULT CreateLayer(const D2D1_SIZE_F* size, ID2D1Layer** layer) PURE;
    // The stroke is centred on the line, half its width to each side.
    virtual void DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth,
                          ID2D1StrokeStyle* strokeStyle) PURE;
    virtual void DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                             ID2D1StrokeStyle* strokeStyle) PURE;
    virtual void FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) PURE;
    virtual void DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                              ID2D1StrokeStyle* strokeStyle) PURE;
    // Replaces the current transform rather than multiplying into it, and holds for later calls
    // until set again.
    virtual void SetTransform(const D2D1_MATRIX_3X2_F* transform) PURE;
    virtual void SetAntialiasMode(D2D1_ANTIALIAS_MODE mode) PURE;
    // Each push needs its PopLayer before EndDraw, innermost layer first.
    virtual void PushLayer(const D2D1_LAYER_PARAMETERS* parameters, ID2D1Layer* layer) PURE;
    virtual void PopLayer() PURE;
    // Overwrites the pixels instead of blending, so a fully transparent colour really empties the
    // surface.
    virtual void Clear(const D2D1_COLOR_F* colour) PURE;
    virtual void BeginDraw() PURE;
    // Drawing calls return nothing, so their errors surface here; the result has to be checked to
    // notice a lost target.
    virtual HRESULT EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) PURE;
};
struct ID2D1DCRenderTarget : ID2D1RenderTarget {
    // Must succeed before BeginDraw, as the target has no pixels of its own to draw on until a DC
    // is bound.
    virtual HRESULT BindDC(HDC dc, const RECT* subRect) PURE;
};

struct ID2D1Factory : IUnknown {
    virtual HRESULT CreatePathGeometry(ID2D1PathGeometry** pathGeometry) PURE;
    // Solid is the only dash style declared here, so there is no pattern for `dashes` and
    // `dashCount` to describe.
    virtual HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES* properties, const FLOAT* dashes,
                                      UINT dashCount, ID2D1StrokeStyle** strokeStyle) PURE;
    virtual HRESULT CreateDCRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                         ID2D1DCRenderTarget** renderTarget) PURE;
};

// Interface ids as the program asks for them.
namespace port {
// Declared without a body, so asking for the id of an interface that has no specialisation fails
// at link time.
template <typename Interface>
const IID& InterfaceId();
template <>
const IID& InterfaceId<ID2D1Factory>();
}  // namespace port
#define __uuidof(Interface) port::InterfaceId<Interface>()

// The result is untyped because `iid` chooses the interface; the caller casts it to the type whose
// id it passed.
HRESULT WINAPI D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID iid, const D2D1_FACTORY_OPTIONS* options,
                                 void** factory);
