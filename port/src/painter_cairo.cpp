// The Cairo painter: Cairo draws straight into the DIB's memory. Its
// ARGB32 is premultiplied and native-endian, which on little-endian hosts
// is the BGRA byte order Direct2D writes.
#include <cairo.h>

#include "d2d_objects.h"
#include "painter.h"

namespace port::detail {
namespace {

// Distance of the control points of a quarter-ellipse Bézier, as a
// fraction of the radius.
constexpr double kKappa = 0.55228474983079339840;

// The ellipse as four Bézier quarters in user space, so the stroke is
// widened under the target's transform alone and stays uniform; a zero
// radius gives a flat figure instead of a singular matrix.
void EllipsePath(cairo_t* cr, const D2D1_ELLIPSE& ellipse)
{
    const double cx = ellipse.point.x;
    const double cy = ellipse.point.y;
    const double rx = ellipse.radiusX;
    const double ry = ellipse.radiusY;
    // For a circle of radius 10, kx and ky are about 5.52, so the first quarter runs from (10, 0)
    // to (0, 10) about the centre with control points (10, 5.52) and (5.52, 10).
    const double kx = kKappa * rx;
    const double ky = kKappa * ry;
    cairo_new_path(cr);
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    // Closing joins the last point to the first, so a stroked ellipse gets a join there instead of
    // two caps.
    cairo_close_path(cr);
}

// The context and its surface exist only between Begin and End; outside a pass both are null and
// drawing calls return at once. Transform and antialias mode live in members as well, so values
// set between passes reach the next context.
class CairoPainter final : public Painter {
public:
    ~CairoPainter() override { End(); }

    void Begin(const PaintArea& area) override
    {
        // Releases a pass still open, whose surface and context would otherwise leak when the
        // pointers are overwritten.
        End();
        canvas_ = area.canvas;
        // Cairo borrows these pixels without copying them, so they must outlive the surface. The
        // canvas stride counts pixels and Cairo wants bytes: 100 pixels become 400.
        surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(canvas_.pixels),
                                                       CAIRO_FORMAT_ARGB32, canvas_.width, canvas_.height,
                                                       canvas_.stride * 4);
        // The offset is added after the matrix, so matrix_ can hold the caller's transform alone.
        cairo_surface_set_device_offset(surface_, area.originX, area.originY);
        cairo_ = cairo_create(surface_);
        // cairo_create returns an object even on failure, so the status has to be asked for; a
        // failed surface shows up here too.
        if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) {
            End();
            return;
        }
        ApplyState();
    }

    void End() override
    {
        // The context goes before the surface it draws on, and takes any groups still pushed with
        // it.
        if (cairo_) {
            cairo_destroy(cairo_);
            cairo_ = nullptr;
        }
        if (surface_) {
            cairo_surface_flush(surface_);
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
        groups_ = 0;
    }

    void SetTransform(const D2D1_MATRIX_3X2_F& m) override
    {
        // Both libraries list the x and y parts of each axis in the same order, so the six values
        // pass straight across: x becomes x * _11 + y * _21 + _31.
        cairo_matrix_init(&matrix_, m._11, m._12, m._21, m._22, m._31, m._32);
        if (cairo_) {
            ApplyState();
        }
    }

    void SetAntialias(bool on) override
    {
        antialias_ = on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE;
        if (cairo_) {
            cairo_set_antialias(cairo_, antialias_);
        }
    }

    void Clear(const D2D1_COLOR_F& c, const raster::Box& area) override
    {
        if (!cairo_) {
            return;
        }
        cairo_save(cairo_);
        cairo_identity_matrix(cairo_);
        double x = area.left, y = area.top;
        cairo_device_to_user(cairo_, &x, &y);
        cairo_rectangle(cairo_, x, y, area.right - area.left, area.bottom - area.top);
        // SOURCE replaces colour and alpha alike, where the default operator would blend; clearing
        // to alpha 0 thus leaves transparent pixels. The restore below brings back the operator
        // and matrix.
        cairo_set_operator(cairo_, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cairo_, c.r, c.g, c.b, c.a);
        cairo_fill(cairo_);
        cairo_restore(cairo_);
    }

    void FillEllipse(const D2D1_ELLIPSE& ellipse, const Paint& paint) override
    {
        if (!cairo_) {
            return;
        }
        EllipsePath(cairo_, ellipse);
        if (paint.UseAsSource(cairo_)) {
            cairo_fill(cairo_);
        }
        // Filling already empties the path, so this matters when the paint gives no source: Clear
        // adds its rectangle to the current path and would fill the leftover ellipse too.
        cairo_new_path(cairo_);
    }

    void DrawEllipse(const D2D1_ELLIPSE& ellipse, float width, const StrokeStyle* style, const Paint& paint) override
    {
        if (!cairo_) {
            return;
        }
        EllipsePath(cairo_, ellipse);
        Stroke(width, style, paint);
    }

    void DrawFigure(const D2D1_POINT_2F* points, UINT count, float width, const StrokeStyle* style,
                    const Paint& paint) override
    {
        // The first point is read unconditionally, so an empty figure must stop here.
        if (!cairo_ || count == 0) {
            return;
        }
        cairo_new_path(cairo_);
        cairo_move_to(cairo_, points[0].x, points[0].y);
        for (UINT i = 1; i < count; ++i) {
            cairo_line_to(cairo_, points[i].x, points[i].y);
        }
        Stroke(width, style, paint);
    }

    void PushLayer() override
    {
        if (cairo_) {
            cairo_push_group(cairo_);
            ++groups_;
        }
    }

    // Popping restores Cairo's state from the push, so the current transform
    // and antialias mode are applied again.
    void PopLayer(float opacity) override
    {
        // An unmatched pop would put the context into an error state, after which Cairo ignores
        // further drawing.
        if (!cairo_ || groups_ == 0) {
            return;
        }
        --groups_;
        cairo_pop_group_to_source(cairo_);
        cairo_paint_with_alpha(cairo_, opacity);
        ApplyState();
    }

    void AddDrawn(raster::Tiles& tiles) override { raster::MarkAllTiles(tiles); }

private:
    void ApplyState()
    {
        cairo_set_matrix(cairo_, &matrix_);
        cairo_set_antialias(cairo_, antialias_);
    }

    void Stroke(float width, const StrokeStyle* style, const Paint& paint)
    {
        if (paint.UseAsSource(cairo_)) {
            StrokeStyle::Apply(cairo_, style, width);
            cairo_stroke(cairo_);
        }
        cairo_new_path(cairo_);
    }

    raster::Canvas canvas_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cairo_ = nullptr;
    // Starts as identity because Begin applies it even if SetTransform was never called.
    cairo_matrix_t matrix_ = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    cairo_antialias_t antialias_ = CAIRO_ANTIALIAS_DEFAULT;
    int groups_ = 0;  // pushed and not yet popped
};

}  // namespace

std::unique_ptr<Painter> MakeCairoPainter()
{
    return std::make_unique<CairoPainter>();
}

}  // namespace port::detail
