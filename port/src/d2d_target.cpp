// The DC render target: records every drawing call as a trace line and,
// while pixels are drawn, has a painter put them into the memory of the DIB
// selected into the bound DC. It remembers which squares of 16 pixels its
// passes left drawn, so clearing to transparent touches only those, and
// reports to the DIB which squares each pass changed.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "d2d_objects.h"

namespace port::detail {
namespace {

constexpr size_t kUsualLayerDepth = 8;
// Transforms are compared with this much room for rounding.
constexpr float kSameScale = 1e-6f;

// Every render target alive, so a desktop reset can drop their passes.
std::vector<DCRenderTarget*>& LiveTargets()
{
    static std::vector<DCRenderTarget*> targets;
    return targets;
}

// The objects a draw call is given, as the classes of ours they are. Every
// such class is final, so its exact type says it all: dynamic_cast would
// compare type names, which costs more than a thin strand's whole band.
const Paint* AsPaint(ID2D1Brush* brush)
{
    if (brush == nullptr) {
        return nullptr;
    }
    const std::type_info& type = typeid(*brush);
    if (type == typeid(SolidBrush)) {
        return static_cast<const SolidBrush*>(brush);
    }
    if (type == typeid(GradientBrush)) {
        return static_cast<const GradientBrush*>(brush);
    }
    return nullptr;
}

const StrokeStyle* AsStrokeStyle(ID2D1StrokeStyle* style)
{
    return style != nullptr && typeid(*style) == typeid(StrokeStyle) ? static_cast<const StrokeStyle*>(style)
                                                                      : nullptr;
}

const OpenFigure* AsOpenFigure(ID2D1Geometry* geometry)
{
    return geometry != nullptr && typeid(*geometry) == typeid(PathGeometry)
               ? static_cast<const PathGeometry*>(geometry)
               : nullptr;
}

void DescribeBrush(TraceLine& line, const Paint* paint)
{
    if (paint) {
        paint->Describe(line);
    } else {
        line.Word("none");
    }
}

void TracePoint(TraceLine& line, D2D1_POINT_2F point)
{
    line.Number(point.x);
    line.Number(point.y);
}

void TraceEllipse(TraceLine& line, const D2D1_ELLIPSE& ellipse)
{
    TracePoint(line, ellipse.point);
    line.Number(ellipse.radiusX);
    line.Number(ellipse.radiusY);
}

bool Invertible(const D2D1_MATRIX_3X2_F& m)
{
    const double det = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
    return std::isfinite(det) && det != 0.0 && std::isfinite(m._31) && std::isfinite(m._32);
}

bool Near(float a, float b)
{
    return std::fabs(a - b) <= kSameScale * std::max(std::fabs(a), std::fabs(b));
}

// Turns, uniform scales, mirrors and shifts widen a stroke the same way in
// every direction; any other transform would make it uneven.
bool KeepsStrokesEven(const D2D1_MATRIX_3X2_F& m)
{
    return (Near(m._11, m._22) && Near(m._12, -m._21)) || (Near(m._11, -m._22) && Near(m._12, m._21));
}

// Out pointers are null on every failure.
template <typename Interface>
bool ClearOut(Interface** out)
{
    if (out) {
        *out = nullptr;
    }
    return out != nullptr;
}

bool SameDib(const DrawnDib& a, const DrawnDib& b)
{
    return a.bits == b.bits && a.width == b.width && a.height == b.height && a.bounds.left == b.bounds.left &&
           a.bounds.top == b.bounds.top && a.bounds.right == b.bounds.right && a.bounds.bottom == b.bounds.bottom;
}

}  // namespace

DCRenderTarget::DCRenderTarget(ID2D1Factory* factory) : factory_(factory)
{
    factory_->AddRef();
    layerOpacities_.reserve(kUsualLayerDepth);
    LiveTargets().push_back(this);
}

DCRenderTarget::~DCRenderTarget()
{
    Forget();
    std::vector<DCRenderTarget*>& targets = LiveTargets();
    targets.erase(std::remove(targets.begin(), targets.end(), this), targets.end());
    factory_->Release();
}

// ---- resources --------------------------------------------------------------

HRESULT DCRenderTarget::CreateSolidColorBrush(const D2D1_COLOR_F* colour, const D2D1_BRUSH_PROPERTIES* properties,
                                              ID2D1SolidColorBrush** brush)
{
    if (!ClearOut(brush)) {
        return kPointer;
    }
    if (Enter("CreateSolidColorBrush")) {
        return E_FAIL;
    }
    if (!colour) {
        return kInvalidArg;
    }
    *brush = new SolidBrush(*colour, properties ? properties->opacity : 1.0f);
    return S_OK;
}

// Every call counts, failed ones too, so a gradient keeps the index of the
// call that made its stops.
HRESULT DCRenderTarget::CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT count,
                                                     D2D1_GAMMA /*gamma*/, D2D1_EXTEND_MODE /*extendMode*/,
                                                     ID2D1GradientStopCollection** collection)
{
    const int index = gradientCalls_++;
    if (!ClearOut(collection)) {
        return kPointer;
    }
    if (Enter("CreateGradientStopCollection")) {
        return E_FAIL;
    }
    if (!stops && count > 0) {
        return kInvalidArg;
    }
    *collection = new StopCollection(stops, count, index);
    return S_OK;
}

HRESULT DCRenderTarget::CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                                  const D2D1_BRUSH_PROPERTIES* properties,
                                                  ID2D1GradientStopCollection* collection,
                                                  ID2D1LinearGradientBrush** brush)
{
    if (!ClearOut(brush)) {
        return kPointer;
    }
    if (Enter("CreateLinearGradientBrush")) {
        return E_FAIL;
    }
    auto* stops = dynamic_cast<StopCollection*>(collection);
    if (!gradientProperties || !stops) {
        return kInvalidArg;
    }
    *brush = new GradientBrush(*gradientProperties, properties, stops);
    return S_OK;
}

HRESULT DCRenderTarget::CreateLayer(const D2D1_SIZE_F* /*size*/, ID2D1Layer** layer)
{
    if (!ClearOut(layer)) {
        return kPointer;
    }
    if (Enter("CreateLayer")) {
        return E_FAIL;
    }
    *layer = new Layer();
    return S_OK;
}

HRESULT DCRenderTarget::BindDC(HDC dc, const RECT* subRect)
{
    if (Enter("BindDC")) {
        return E_FAIL;
    }
    if (!subRect) {
        return kInvalidArg;
    }
    dc_ = dc;
    bounds_ = *subRect;
    return S_OK;
}

// ---- drawing pass -----------------------------------------------------------

void DCRenderTarget::BeginDraw()
{
    RunBeginDrawHook();
    TraceLine{TraceOut(), "BeginDraw"};
    // A pass never ended is dropped, as a fresh BeginDraw starts over.
    ClosePainter();
    drawing_ = true;
    if (DrawPixels()) {
        OpenPainter();
    }
}

HRESULT DCRenderTarget::EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2)
{
    if (tag1) {
        *tag1 = 0;
    }
    if (tag2) {
        *tag2 = 0;
    }
    HRESULT result = S_OK;
    if (!drawing_) {
        result = kWrongState;
    } else if (TakeDeviceLoss()) {
        result = D2DERR_RECREATE_TARGET;
    }
    ClosePainter();
    drawing_ = false;
    TraceLine line(TraceOut(), "EndDraw");
    line.Hex(static_cast<uint32_t>(result));
    return result;
}

void DCRenderTarget::Forget()
{
    if (painter_) {
        painter_->End();
    }
    painting_ = false;
    layerOpacities_.clear();
    drawing_ = false;
    dc_ = nullptr;
    bounds_ = {};
    drawnDib_ = {};
}

// The painter works on the bound rectangle of the DIB, clipped to the DIB;
// user point (0, 0) stays at the rectangle's corner.
bool DCRenderTarget::OpenPainter()
{
    const Dib* dib = dc_ ? SelectedDib(dc_) : nullptr;
    if (!dib || !dib->bits) {
        return false;
    }
    const int left = std::max<int>(bounds_.left, 0);
    const int top = std::max<int>(bounds_.top, 0);
    const int right = std::min<int>(bounds_.right, dib->width);
    const int bottom = std::min<int>(bounds_.bottom, dib->height);
    if (right <= left || bottom <= top) {
        return false;
    }
    const size_t at = static_cast<size_t>(top) * static_cast<size_t>(dib->width) + static_cast<size_t>(left);
    const raster::Canvas canvas = {static_cast<uint32_t*>(dib->bits) + at, right - left, bottom - top, dib->width};
    canvasCorner_ = {left, top};
    const DrawnDib now = {dib->bits, dib->width, dib->height, bounds_};
    if (!SameDib(now, drawnDib_)) {
        // Pixels this target did not draw may be anything.
        drawnDib_ = now;
        raster::SizeTiles(dirty_, canvas.width, canvas.height);
        raster::MarkAllTiles(dirty_);
    }
    canvas_ = canvas;
    raster::SizeTiles(changed_, canvas.width, canvas.height);
    const PainterKind kind = ChosenPainter();
    if (!painter_ || kind != painterKind_) {
        painter_ = kind == PainterKind::Cairo ? MakeCairoPainter() : MakeOwnPainter();
        painterKind_ = kind;
    }
    painter_->Begin({canvas, static_cast<float>(bounds_.left - left), static_cast<float>(bounds_.top - top)});
    if (transformInvertible_) {
        painter_->SetTransform(transform_);
    }
    painter_->SetAntialias(antialias_ != D2D1_ANTIALIAS_MODE_ALIASED);
    painting_ = true;
    return true;
}

// Ends the pass's painting and tells the DIB what changed.
void DCRenderTarget::ClosePainter()
{
    layerOpacities_.clear();
    if (!painting_) {
        return;
    }
    painter_->AddDrawn(dirty_);
    painter_->AddDrawn(changed_);
    painter_->End();
    painting_ = false;
    ReportChanges();
}

// The squares this pass changed, in DIB pixels.
void DCRenderTarget::ReportChanges()
{
    raster::TileBoxes(changed_, boxes_);
    if (boxes_.empty()) {
        return;
    }
    std::vector<RECT> parts;
    parts.reserve(boxes_.size());
    for (const raster::Box& box : boxes_) {
        parts.push_back({box.left + canvasCorner_.x, box.top + canvasCorner_.y, box.right + canvasCorner_.x,
                         box.bottom + canvasCorner_.y});
    }
    MarkDibChanged(dc_, parts);
}

raster::Box DCRenderTarget::WholeCanvas(const raster::Canvas& canvas)
{
    return {0, 0, canvas.width, canvas.height};
}

// ---- state ------------------------------------------------------------------

void DCRenderTarget::SetTransform(const D2D1_MATRIX_3X2_F* transform)
{
    if (!transform) {
        return;
    }
    {
        TraceLine line(TraceOut(), "SetTransform");
        const D2D1_MATRIX_3X2_F& m = *transform;
        for (float value : {m._11, m._12, m._21, m._22, m._31, m._32}) {
            line.Number(value);
        }
    }
    transform_ = *transform;
    transformInvertible_ = Invertible(transform_);
    evenStrokes_ = KeepsStrokesEven(transform_);
    if (painting_ && transformInvertible_) {
        painter_->SetTransform(transform_);
    }
}

void DCRenderTarget::SetAntialiasMode(D2D1_ANTIALIAS_MODE mode)
{
    antialias_ = mode;
    if (painting_) {
        painter_->SetAntialias(antialias_ != D2D1_ANTIALIAS_MODE_ALIASED);
    }
}

void DCRenderTarget::PushLayer(const D2D1_LAYER_PARAMETERS* parameters, ID2D1Layer* /*layer*/)
{
    const float opacity = parameters ? parameters->opacity : 1.0f;
    {
        TraceLine line(TraceOut(), "PushLayer");
        line.Number(opacity);
    }
    if (painting_) {
        layerOpacities_.push_back(opacity);
        painter_->PushLayer();
    }
}

// A pop without a push is ignored.
void DCRenderTarget::PopLayer()
{
    TraceLine{TraceOut(), "PopLayer"};
    if (!painting_ || layerOpacities_.empty()) {
        return;
    }
    painter_->PopLayer(layerOpacities_.back());
    layerOpacities_.pop_back();
}

// ---- primitives -------------------------------------------------------------

// Clear replaces every pixel, whatever the transform. On the canvas itself,
// clearing to transparent touches only what earlier passes left drawn.
void DCRenderTarget::Clear(const D2D1_COLOR_F* colour)
{
    const D2D1_COLOR_F c = colour ? *colour : D2D1_COLOR_F{0.0f, 0.0f, 0.0f, 0.0f};
    {
        TraceLine line(TraceOut(), "Clear");
        line.Number(c.r);
        line.Number(c.g);
        line.Number(c.b);
        line.Number(c.a);
    }
    if (!painting_) {
        return;
    }
    const raster::Box whole = WholeCanvas(canvas_);
    if (!layerOpacities_.empty()) {
        painter_->Clear(c, whole);
        return;
    }
    if (c.a > 0.0f) {
        painter_->Clear(c, whole);
        raster::MarkAllTiles(changed_);
        raster::MarkAllTiles(dirty_);
        return;
    }
    raster::TileBoxes(dirty_, boxes_);
    for (const raster::Box& box : boxes_) {
        painter_->Clear(c, box);
    }
    raster::AddTiles(changed_, dirty_);
    raster::ClearTiles(dirty_);
}

void DCRenderTarget::DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth,
                              ID2D1StrokeStyle* strokeStyle)
{
    const Paint* paint = AsPaint(brush);
    {
        TraceLine line(TraceOut(), "DrawLine");
        if (line.Traced()) {
            TracePoint(line, point0);
            TracePoint(line, point1);
            line.Number(strokeWidth);
            DescribeBrush(line, paint);
        }
    }
    if (CanStroke(paint, strokeWidth)) {
        const D2D1_POINT_2F points[2] = {point0, point1};
        painter_->DrawFigure(points, 2, strokeWidth, AsStrokeStyle(strokeStyle), *paint);
    }
}

void DCRenderTarget::DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                                 ID2D1StrokeStyle* strokeStyle)
{
    if (!ellipse) {
        return;
    }
    const Paint* paint = AsPaint(brush);
    {
        TraceLine line(TraceOut(), "DrawEllipse");
        if (line.Traced()) {
            TraceEllipse(line, *ellipse);
            line.Number(strokeWidth);
            DescribeBrush(line, paint);
        }
    }
    if (CanStroke(paint, strokeWidth)) {
        painter_->DrawEllipse(*ellipse, strokeWidth, AsStrokeStyle(strokeStyle), *paint);
    }
}

void DCRenderTarget::FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush)
{
    if (!ellipse) {
        return;
    }
    const Paint* paint = AsPaint(brush);
    {
        TraceLine line(TraceOut(), "FillEllipse");
        if (line.Traced()) {
            TraceEllipse(line, *ellipse);
            DescribeBrush(line, paint);
        }
    }
    if (CanDraw() && paint) {
        painter_->FillEllipse(*ellipse, *paint);
    }
}

// Strokes the one open figure of a path geometry; anything else (or no
// geometry) has no figure and draws nothing.
void DCRenderTarget::DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                                  ID2D1StrokeStyle* strokeStyle)
{
    UINT count = 0;
    const D2D1_POINT_2F* points = nullptr;
    if (const auto* figure = AsOpenFigure(geometry)) {
        points = figure->FigurePoints(&count);
    }
    if (!points) {
        count = 0;
    }
    const Paint* paint = AsPaint(brush);
    {
        TraceLine line(TraceOut(), "DrawGeometry");
        if (line.Traced()) {
            line.Integer(static_cast<long>(count));
            for (UINT i = 0; i < count; ++i) {
                TracePoint(line, points[i]);
            }
            line.Number(strokeWidth);
            DescribeBrush(line, paint);
        }
    }
    if (count > 0 && CanStroke(paint, strokeWidth)) {
        painter_->DrawFigure(points, count, strokeWidth, AsStrokeStyle(strokeStyle), *paint);
    }
}

// A stroke under a transform that would widen it unevenly is refused, and
// the trace says so.
bool DCRenderTarget::CanStroke(const Paint* paint, float width)
{
    if (!evenStrokes_ && transformInvertible_) {
        TraceLine line(TraceOut(), "Refused");
        line.Word("uneven-transform");
        return false;
    }
    return CanDraw() && paint && std::isfinite(width) && width > 0.0f;
}

// ---- desktop reset ----------------------------------------------------------

void ResetRendering()
{
    for (DCRenderTarget* target : LiveTargets()) {
        target->Forget();
    }
}

}  // namespace port::detail
