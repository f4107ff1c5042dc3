// Our own painter: maps each shape onto the canvas and hands it to the
// rasteriser. Ellipses become polygons fine enough that no pixel can tell.
#include <cmath>
#include <vector>

#include "d2d_objects.h"
#include "painter.h"

namespace port::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlatness = 0.02;  // largest gap between an ellipse and its polygon, in pixels
constexpr int kFewestSides = 8;
constexpr int kMostSides = 8192;

// Sides for an ellipse of radius `radius` pixels.
int SidesFor(double radius)
{
    if (!(radius > kFlatness)) {
        return kFewestSides;
    }
    const double sides = std::ceil(kPi / std::acos(1.0 - kFlatness / radius));
    return static_cast<int>(std::min<double>(kMostSides, std::max<double>(kFewestSides, sides)));
}

class OwnPainter final : public Painter {
public:
    void Begin(const PaintArea& area) override
    {
        origin_ = {area.originX, area.originY};
        raster::Begin(raster_, area.canvas);
        UpdateToCanvas();
    }

    void End() override { raster::End(raster_); }

    void SetTransform(const D2D1_MATRIX_3X2_F& transform) override
    {
        transform_ = transform;
        UpdateToCanvas();
    }

    void SetAntialias(bool on) override { raster_.antialias = on; }

    void Clear(const D2D1_COLOR_F& c, const raster::Box& area) override
    {
        raster::Clear(raster_, area, {c.r, c.g, c.b, c.a});
    }

    void FillEllipse(const D2D1_ELLIPSE& ellipse, const Paint& paint) override
    {
        raster::Source source;
        if (!paint.ToSource(toCanvas_, &source)) {
            return;
        }
        const int sides = Flatten(ellipse, true);
        raster::FillPolygon(raster_, points_.data(), sides, source);
    }

    void DrawEllipse(const D2D1_ELLIPSE& ellipse, float width, const StrokeStyle* style, const Paint& paint) override
    {
        raster::Source source;
        if (!paint.ToSource(toCanvas_, &source)) {
            return;
        }
        const int sides = Flatten(ellipse, false);
        raster::StrokePolyline(raster_, points_.data(), sides, true, StrokeStyle::PenFor(style, width * scale_),
                               source);
    }

    void DrawFigure(const D2D1_POINT_2F* points, UINT count, float width, const StrokeStyle* style,
                    const Paint& paint) override
    {
        raster::Source source;
        if (!paint.ToSource(toCanvas_, &source)) {
            return;
        }
        points_.resize(count);
        for (UINT k = 0; k < count; ++k) {
            points_[k] = Map(points[k].x, points[k].y);
        }
        raster::StrokePolyline(raster_, points_.data(), static_cast<int>(count), false,
                               StrokeStyle::PenFor(style, width * scale_), source);
    }

    void PushLayer() override { raster::PushLayer(raster_); }
    void PopLayer(float opacity) override { raster::PopLayer(raster_, opacity); }
    raster::Box Drawn() const override { return raster_.drawn; }

private:
    void UpdateToCanvas()
    {
        toCanvas_ = transform_;
        toCanvas_._31 += origin_.x;
        toCanvas_._32 += origin_.y;
        const double det = static_cast<double>(transform_._11) * transform_._22 -
                           static_cast<double>(transform_._12) * transform_._21;
        scale_ = static_cast<float>(std::sqrt(std::fabs(det)));
    }

    raster::Point Map(double x, double y) const
    {
        const D2D1_MATRIX_3X2_F& m = toCanvas_;
        return {static_cast<float>(x * m._11 + y * m._21 + m._31), static_cast<float>(x * m._12 + y * m._22 + m._32)};
    }

    // The ellipse as a polygon on the canvas in points_; a filled one has its
    // corners pushed out so that its area is the ellipse's.
    int Flatten(const D2D1_ELLIPSE& e, bool keepArea)
    {
        const double rx = std::fabs(static_cast<double>(e.radiusX));
        const double ry = std::fabs(static_cast<double>(e.radiusY));
        const D2D1_MATRIX_3X2_F& m = toCanvas_;
        const double stretch = std::max(std::hypot(m._11, m._12), std::hypot(m._21, m._22));
        const int sides = SidesFor(std::max(rx, ry) * stretch);
        const double step = 2.0 * kPi / sides;
        const double grow = keepArea ? std::sqrt(step / std::sin(step)) : 1.0;
        const double turnCos = std::cos(step), turnSin = std::sin(step);
        double c = 1.0, s = 0.0;
        points_.resize(static_cast<size_t>(sides));
        for (int k = 0; k < sides; ++k) {
            points_[static_cast<size_t>(k)] = Map(e.point.x + grow * rx * c, e.point.y + grow * ry * s);
            const double turned = c * turnCos - s * turnSin;
            s = s * turnCos + c * turnSin;
            c = turned;
        }
        return sides;
    }

    raster::Raster raster_;
    raster::Point origin_ = {0.0f, 0.0f};
    D2D1_MATRIX_3X2_F transform_ = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    D2D1_MATRIX_3X2_F toCanvas_ = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};  // user space onto canvas pixels
    float scale_ = 1.0f;                                               // how much the transform widens a stroke
    std::vector<raster::Point> points_;                                // scratch, reused shape to shape
};

}  // namespace

std::unique_ptr<Painter> MakeOwnPainter()
{
    return std::make_unique<OwnPainter>();
}

}  // namespace port::detail
