// The DC render target: records every drawing call as a trace line and,
// while pixels are drawn, paints with Cairo straight into the memory of the
// DIB selected into the bound DC. Cairo's ARGB32 is premultiplied and
// native-endian, which on little-endian hosts is the BGRA byte order
// Direct2D writes.
#include <algorithm>
#include <cmath>

#include "d2d_objects.h"

namespace port::detail {
namespace {

// Distance of the control points of a quarter-ellipse Bézier, as a
// fraction of the radius.
constexpr double kKappa = 0.55228474983079339840;
constexpr size_t kUsualLayerDepth = 8;

// Every render target alive, so a desktop reset can drop their passes.
std::vector<DCRenderTarget*>& LiveTargets()
{
    static std::vector<DCRenderTarget*> targets;
    return targets;
}

const Paint* AsPaint(ID2D1Brush* brush)
{
    return dynamic_cast<const Paint*>(brush);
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

// The ellipse as four Bézier quarters in user space, so the stroke is
// widened under the target's transform alone and stays uniform; a zero
// radius gives a flat figure instead of a singular matrix.
void EllipsePath(cairo_t* cr, const D2D1_ELLIPSE& ellipse)
{
    const double cx = ellipse.point.x;
    const double cy = ellipse.point.y;
    const double rx = ellipse.radiusX;
    const double ry = ellipse.radiusY;
    const double kx = kKappa * rx;
    const double ky = kKappa * ry;
    cairo_new_path(cr);
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cr);
}

cairo_matrix_t CairoMatrix(const D2D1_MATRIX_3X2_F& m)
{
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, m._11, m._12, m._21, m._22, m._31, m._32);
    return matrix;
}

bool Invertible(const D2D1_MATRIX_3X2_F& m)
{
    cairo_matrix_t matrix = CairoMatrix(m);
    return cairo_matrix_invert(&matrix) == CAIRO_STATUS_SUCCESS;
}

cairo_antialias_t CairoAntialias(D2D1_ANTIALIAS_MODE mode)
{
    return mode == D2D1_ANTIALIAS_MODE_ALIASED ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT;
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

}  // namespace

DCRenderTarget::DCRenderTarget(ID2D1Factory* factory) : factory_(factory)
{
    factory_->AddRef();
    layerOpacities_.reserve(kUsualLayerDepth);
    LiveTargets().push_back(this);
}

DCRenderTarget::~DCRenderTarget()
{
    CloseCairo();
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
    CloseCairo();
    drawing_ = true;
    if (DrawPixels()) {
        OpenCairo();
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
    CloseCairo();
    drawing_ = false;
    TraceLine line(TraceOut(), "EndDraw");
    line.Hex(static_cast<uint32_t>(result));
    return result;
}

void DCRenderTarget::Forget()
{
    CloseCairo();
    drawing_ = false;
    dc_ = nullptr;
    bounds_ = {};
}

// Cairo works on the bound rectangle of the DIB, clipped to the DIB; user
// point (0, 0) stays at the rectangle's corner.
bool DCRenderTarget::OpenCairo()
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
    const int stride = 4 * dib->width;
    unsigned char* origin = static_cast<unsigned char*>(dib->bits) + static_cast<size_t>(top) * stride + 4 * left;
    surface_ = cairo_image_surface_create_for_data(origin, CAIRO_FORMAT_ARGB32, right - left, bottom - top, stride);
    cairo_surface_set_device_offset(surface_, bounds_.left - left, bounds_.top - top);
    cairo_ = cairo_create(surface_);
    if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) {
        CloseCairo();
        return false;
    }
    ApplyState();
    return true;
}

void DCRenderTarget::CloseCairo()
{
    if (cairo_) {
        cairo_destroy(cairo_);
        cairo_ = nullptr;
    }
    if (surface_) {
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
    layerOpacities_.clear();
}

// A singular transform is kept out of Cairo (it would put the context into a
// lasting error state); primitives are skipped while it is in force.
void DCRenderTarget::ApplyState()
{
    if (transformInvertible_) {
        const cairo_matrix_t matrix = CairoMatrix(transform_);
        cairo_set_matrix(cairo_, &matrix);
    }
    cairo_set_antialias(cairo_, CairoAntialias(antialias_));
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
    if (cairo_) {
        ApplyState();
    }
}

void DCRenderTarget::SetAntialiasMode(D2D1_ANTIALIAS_MODE mode)
{
    antialias_ = mode;
    if (cairo_) {
        cairo_set_antialias(cairo_, CairoAntialias(antialias_));
    }
}

void DCRenderTarget::PushLayer(const D2D1_LAYER_PARAMETERS* parameters, ID2D1Layer* /*layer*/)
{
    const float opacity = parameters ? parameters->opacity : 1.0f;
    {
        TraceLine line(TraceOut(), "PushLayer");
        line.Number(opacity);
    }
    if (cairo_) {
        layerOpacities_.push_back(opacity);
        cairo_push_group(cairo_);
    }
}

// Popping restores Cairo's state from the push, so the target's current
// transform and antialias mode are applied again.
void DCRenderTarget::PopLayer()
{
    TraceLine{TraceOut(), "PopLayer"};
    if (!cairo_ || layerOpacities_.empty()) {
        return;
    }
    cairo_pop_group_to_source(cairo_);
    cairo_paint_with_alpha(cairo_, layerOpacities_.back());
    layerOpacities_.pop_back();
    ApplyState();
}

// ---- primitives -------------------------------------------------------------

// Clear replaces every pixel, whatever the transform.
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
    if (!cairo_) {
        return;
    }
    cairo_save(cairo_);
    cairo_identity_matrix(cairo_);
    cairo_set_operator(cairo_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cairo_, c.r, c.g, c.b, c.a);
    cairo_paint(cairo_);
    cairo_restore(cairo_);
}

void DCRenderTarget::DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth,
                              ID2D1StrokeStyle* strokeStyle)
{
    const Paint* paint = AsPaint(brush);
    {
        TraceLine line(TraceOut(), "DrawLine");
        TracePoint(line, point0);
        TracePoint(line, point1);
        line.Number(strokeWidth);
        DescribeBrush(line, paint);
    }
    if (!CanDraw()) {
        return;
    }
    cairo_new_path(cairo_);
    cairo_move_to(cairo_, point0.x, point0.y);
    cairo_line_to(cairo_, point1.x, point1.y);
    Stroke(paint, strokeWidth, strokeStyle);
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
        TraceEllipse(line, *ellipse);
        line.Number(strokeWidth);
        DescribeBrush(line, paint);
    }
    if (!CanDraw()) {
        return;
    }
    EllipsePath(cairo_, *ellipse);
    Stroke(paint, strokeWidth, strokeStyle);
}

void DCRenderTarget::FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush)
{
    if (!ellipse) {
        return;
    }
    const Paint* paint = AsPaint(brush);
    {
        TraceLine line(TraceOut(), "FillEllipse");
        TraceEllipse(line, *ellipse);
        DescribeBrush(line, paint);
    }
    if (!CanDraw()) {
        return;
    }
    EllipsePath(cairo_, *ellipse);
    Fill(paint);
}

// Strokes the one open figure of a path geometry; anything else (or no
// geometry) has no figure and draws nothing.
void DCRenderTarget::DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                                  ID2D1StrokeStyle* strokeStyle)
{
    UINT count = 0;
    const D2D1_POINT_2F* points = nullptr;
    if (const auto* figure = dynamic_cast<const OpenFigure*>(geometry)) {
        points = figure->FigurePoints(&count);
    }
    if (!points) {
        count = 0;
    }
    const Paint* paint = AsPaint(brush);
    {
        TraceLine line(TraceOut(), "DrawGeometry");
        line.Integer(static_cast<long>(count));
        for (UINT i = 0; i < count; ++i) {
            TracePoint(line, points[i]);
        }
        line.Number(strokeWidth);
        DescribeBrush(line, paint);
    }
    if (!CanDraw() || count == 0) {
        return;
    }
    cairo_new_path(cairo_);
    cairo_move_to(cairo_, points[0].x, points[0].y);
    for (UINT i = 1; i < count; ++i) {
        cairo_line_to(cairo_, points[i].x, points[i].y);
    }
    Stroke(paint, strokeWidth, strokeStyle);
}

void DCRenderTarget::Stroke(const Paint* paint, float width, ID2D1StrokeStyle* style)
{
    if (paint && std::isfinite(width) && width > 0.0f && paint->UseAsSource(cairo_)) {
        StrokeStyle::Apply(cairo_, dynamic_cast<const StrokeStyle*>(style), width);
        cairo_stroke(cairo_);
    }
    cairo_new_path(cairo_);
}

void DCRenderTarget::Fill(const Paint* paint)
{
    if (paint && paint->UseAsSource(cairo_)) {
        cairo_fill(cairo_);
    }
    cairo_new_path(cairo_);
}

// ---- desktop reset ----------------------------------------------------------

void ResetRendering()
{
    for (DCRenderTarget* target : LiveTargets()) {
        target->Forget();
    }
}

}  // namespace port::detail
