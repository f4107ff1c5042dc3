// Solid and linear-gradient brushes and gradient stop collections. Colours
// are straight; Cairo premultiplies them when it paints.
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

StopCollection::StopCollection(const D2D1_GRADIENT_STOP* stops, UINT count, int index)
    : stops_(stops, stops + count), index_(index)
{
}

GradientBrush::GradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& ends,
                             const D2D1_BRUSH_PROPERTIES* properties, StopCollection* collection)
    : collection_(collection),
      pattern_(cairo_pattern_create_linear(0.0, 0.0, 1.0, 0.0)),
      brushToUser_(BrushToUser(properties)),
      start_(ends.startPoint),
      end_(ends.endPoint)
{
    collection_->AddRef();
    const double opacity = BrushOpacity(properties);
    for (const D2D1_GRADIENT_STOP& stop : collection_->Stops()) {
        cairo_pattern_add_color_stop_rgba(pattern_, stop.position, stop.color.r, stop.color.g, stop.color.b,
                                          stop.color.a * opacity);
    }
    cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_PAD);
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

}  // namespace port::detail
