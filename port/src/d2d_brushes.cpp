// Solid and linear-gradient brushes and gradient stop collections. Colours
// are straight; the painters premultiply them when they paint.
#include <algorithm>
#include <cmath>

#include "d2d_objects.h"

namespace port::detail {
namespace {

float BrushOpacity(const D2D1_BRUSH_PROPERTIES* properties)
{
    return properties ? properties->opacity : 1.0f;
}

cairo_matrix_t BrushToUser(const D2D1_BRUSH_PROPERTIES* properties)
{
    cairo_matrix_t matrix;
    cairo_matrix_init_identity(&matrix);
    if (properties) {
        const D2D1_MATRIX_3X2_F& m = properties->transform;
        cairo_matrix_init(&matrix, m._11, m._12, m._21, m._22, m._31, m._32);
    }
    return matrix;
}

// Maps brush space onto the pattern's axis: `start` to x = 0, `end` to x = 1,
// and the perpendicular direction to y. False when start and end coincide.
bool AxisMatrix(D2D1_POINT_2F start, D2D1_POINT_2F end, cairo_matrix_t* matrix)
{
    const double dx = static_cast<double>(end.x) - start.x;
    const double dy = static_cast<double>(end.y) - start.y;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0.0)) {
        return false;
    }
    cairo_matrix_init(matrix, dx / length2, -dy / length2, dy / length2, dx / length2,
                      -(dx * start.x + dy * start.y) / length2, (dy * start.x - dx * start.y) / length2);
    return true;
}

// a then b, in Direct2D's row-vector order.
D2D1_MATRIX_3X2_F Multiply(const D2D1_MATRIX_3X2_F& a, const D2D1_MATRIX_3X2_F& b)
{
    return {a._11 * b._11 + a._12 * b._21,         a._11 * b._12 + a._12 * b._22,
            a._21 * b._11 + a._22 * b._21,         a._21 * b._12 + a._22 * b._22,
            a._31 * b._11 + a._32 * b._21 + b._31, a._31 * b._12 + a._32 * b._22 + b._32};
}

// The stops by position, each position kept within 0..1, as Cairo keeps them.
std::vector<raster::Stop> SortedStops(const std::vector<D2D1_GRADIENT_STOP>& stops)
{
    std::vector<raster::Stop> sorted;
    for (const D2D1_GRADIENT_STOP& stop : stops) {
        const float position = std::isnan(stop.position) ? 0.0f : std::min(1.0f, std::max(0.0f, stop.position));
        sorted.push_back({position, {stop.color.r, stop.color.g, stop.color.b, stop.color.a}});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const raster::Stop& a, const raster::Stop& b) { return a.position < b.position; });
    return sorted;
}

}  // namespace

SolidBrush::SolidBrush(const D2D1_COLOR_F& colour, float opacity) : colour_(colour), opacity_(opacity) {}

void SolidBrush::SetColor(const D2D1_COLOR_F* colour)
{
    if (colour) {
        colour_ = *colour;
    }
}

void SolidBrush::Describe(TraceLine& line) const
{
    line.Word("solid");
    line.Number(colour_.r);
    line.Number(colour_.g);
    line.Number(colour_.b);
    line.Number(colour_.a);
}

bool SolidBrush::UseAsSource(cairo_t* cr) const
{
    cairo_set_source_rgba(cr, colour_.r, colour_.g, colour_.b, static_cast<double>(colour_.a) * opacity_);
    return true;
}

bool SolidBrush::ToSource(const D2D1_MATRIX_3X2_F& /*userToCanvas*/, raster::Source* source) const
{
    *source = {};
    source->colour = {colour_.r, colour_.g, colour_.b, colour_.a * opacity_};
    return true;
}

StopCollection::StopCollection(const D2D1_GRADIENT_STOP* stops, UINT count, int index)
    : stops_(stops, stops + count), index_(index)
{
}

GradientBrush::GradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& ends,
                             const D2D1_BRUSH_PROPERTIES* properties, StopCollection* collection)
    : collection_(collection),
      pattern_(cairo_pattern_create_linear(0.0, 0.0, 1.0, 0.0)),
      brushToUser_(BrushToUser(properties)),
      opacity_(BrushOpacity(properties)),
      start_(ends.startPoint),
      end_(ends.endPoint)
{
    collection_->AddRef();
    const double opacity = opacity_;
    for (const D2D1_GRADIENT_STOP& stop : collection_->Stops()) {
        cairo_pattern_add_color_stop_rgba(pattern_, stop.position, stop.color.r, stop.color.g, stop.color.b,
                                          stop.color.a * opacity);
    }
    cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_PAD);
    const std::vector<raster::Stop> sorted = SortedStops(collection_->Stops());
    if (!sorted.empty()) {
        ramp_.resize(raster::kRampSize);
        raster::MakeRamp(sorted.data(), static_cast<int>(sorted.size()), opacity_, ramp_.data());
    }
}

GradientBrush::~GradientBrush()
{
    cairo_pattern_destroy(pattern_);
    collection_->Release();
}

void GradientBrush::Describe(TraceLine& line) const
{
    line.Word("gradient");
    line.Integer(collection_->Index());
    line.Number(start_.x);
    line.Number(start_.y);
    line.Number(end_.x);
    line.Number(end_.y);
}

// The pattern is made once along a unit axis; each use only moves the axis,
// so drawing with a gradient allocates nothing of ours.
bool GradientBrush::UseAsSource(cairo_t* cr) const
{
    cairo_matrix_t brushToAxis;
    if (!AxisMatrix(start_, end_, &brushToAxis)) {
        return false;
    }
    cairo_matrix_t userToBrush = brushToUser_;
    if (cairo_matrix_invert(&userToBrush) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    cairo_matrix_t userToAxis;
    cairo_matrix_multiply(&userToAxis, &userToBrush, &brushToAxis);
    // An axis matrix Cairo cannot invert would put the pattern into a
    // lasting error state.
    cairo_matrix_t check = userToAxis;
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    cairo_pattern_set_matrix(pattern_, &userToAxis);
    cairo_set_source(cr, pattern_);
    return true;
}

// The gradient's parameter at a canvas point p is
// (M^-1 p - start) . (end - start) / |end - start|^2, M taking brush space
// onto the canvas: a linear function of p, whose three terms are made here.
bool GradientBrush::ToSource(const D2D1_MATRIX_3X2_F& userToCanvas, raster::Source* source) const
{
    const double dx = static_cast<double>(end_.x) - start_.x;
    const double dy = static_cast<double>(end_.y) - start_.y;
    const double length2 = dx * dx + dy * dy;
    if (ramp_.empty() || !(length2 > 0.0)) {
        return false;
    }
    const cairo_matrix_t& b = brushToUser_;
    const D2D1_MATRIX_3X2_F brush = {static_cast<float>(b.xx), static_cast<float>(b.yx), static_cast<float>(b.xy),
                                     static_cast<float>(b.yy), static_cast<float>(b.x0), static_cast<float>(b.y0)};
    const D2D1_MATRIX_3X2_F m = Multiply(brush, userToCanvas);
    const double det = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) {
        return false;
    }
    // M^-1 in row-vector form: q = (x i11 + y i21 + i31, x i12 + y i22 + i32).
    const double i11 = m._22 / det, i12 = -m._12 / det, i21 = -m._21 / det, i22 = m._11 / det;
    const double i31 = -(m._31 * i11 + m._32 * i21), i32 = -(m._31 * i12 + m._32 * i22);
    *source = {};
    source->ramp = ramp_.data();
    source->gx = (i11 * dx + i12 * dy) / length2;
    source->gy = (i21 * dx + i22 * dy) / length2;
    source->g0 = ((i31 - start_.x) * dx + (i32 - start_.y) * dy) / length2;
    return std::isfinite(source->gx) && std::isfinite(source->gy) && std::isfinite(source->g0);
}

}  // namespace port::detail
