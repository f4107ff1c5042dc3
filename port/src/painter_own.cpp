// Our own painter: maps each shape onto the canvas and hands it to the
// rasteriser. Ellipses become polygons fine enough that no pixel can tell.
#include <cmath>
#include <vector>

#include "d2d_objects.h"
#include "painter.h"

namespace port::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Largest gap between an ellipse and its polygon, in pixels: a filled one
// strays to either side of the curve by half of it, a stroked one inward.
constexpr double kFillFlatness = 0.03;
constexpr double kStrokeFlatness = 0.02;
constexpr int kFewestSides = 8;
constexpr int kMostSides = 8192;
constexpr double kSmallRing = 24.0;  // outer radius in pixels up to which a ring is filled, not stroked

// Sides for an ellipse of radius `radius` pixels.
int SidesFor(double radius, double flatness)
{
    if (!(radius > flatness)) {
        return kFewestSides;
    }
    const double sides = std::ceil(kPi / std::acos(1.0 - flatness / radius));
    return static_cast<int>(std::min<double>(kMostSides, std::max<double>(kFewestSides, sides)));
}

class OwnPainter final : public Painter {
public:
    void Begin(const PaintArea& area) override
    {
        stack_.count = 0;
        figure_.held = false;
        origin_ = {area.originX, area.originY};
        raster::Begin(raster_, area.canvas);
        UpdateToCanvas();
    }

    // A pass that ends here (its target gone) leaves what it held unpainted.
    void End() override
    {
        stack_.count = 0;
        figure_.held = false;
        raster::End(raster_);
    }

    void SetTransform(const D2D1_MATRIX_3X2_F& transform) override
    {
        PaintHeld();
        transform_ = transform;
        UpdateToCanvas();
    }

    void SetAntialias(bool on) override
    {
        PaintHeld();
        raster_.antialias = on;
    }

    void Clear(const D2D1_COLOR_F& c, const raster::Box& area) override
    {
        PaintHeld();
        raster::Clear(raster_, area, {c.r, c.g, c.b, c.a});
    }

    // A glow or a cloud is drawn as discs about one centre, largest first:
    // they are held back until a call that is not the next of them, then
    // painted together in one pass.
    void FillEllipse(const D2D1_ELLIPSE& ellipse, const Paint& paint) override
    {
        PaintFigure();
        raster::Source source;
        if (!paint.ToSource(toCanvas_, &source)) {
            return;
        }
        raster::Point centre;
        float radius = 0.0f, aspect = 0.0f;
        if (!AsDisc(ellipse, source, &centre, &radius, &aspect)) {
            PaintStack();
            FillPolygon(ellipse, source);
            return;
        }
        if (!Stacks(centre, radius, aspect, source.colour)) {
            PaintStack();
            stack_.centre = centre;
            stack_.aspect = aspect;
            stack_.colour = source.colour;
        }
        stack_.discs[stack_.count] = {radius, source.colour.a};
        stack_.ellipses[stack_.count] = ellipse;
        ++stack_.count;
    }

    // A small circle's outline is the band about it (StrokeCircle). Another
    // ring small enough that its sides come within a pixel or two of each
    // other is filled as the area between its two offset curves, exactly; a
    // larger one is stroked as a closed polyline, its corners round as a
    // smooth curve has none.
    void DrawEllipse(const D2D1_ELLIPSE& ellipse, float width, const StrokeStyle* style, const Paint& paint) override
    {
        PaintHeld();
        raster::Source source;
        if (!paint.ToSource(toCanvas_, &source)) {
            return;
        }
        if (StrokeCircle(ellipse, width, source) || FillRing(ellipse, width, source)) {
            return;
        }
        const int sides = Flatten(ellipse, false);
        raster::Pen pen = StrokeStyle::PenFor(style, width * scale_);
        pen.join = raster::Join::Round;
        raster::StrokePolyline(raster_, points_.data(), sides, true, pen, source);
    }

    // A figure of several segments in one colour is held back: when the
    // next call strokes the same points no wider over it, as a strand's line
    // goes over its glow, the two are painted together in one pass.
    void DrawFigure(const D2D1_POINT_2F* points, UINT count, float width, const StrokeStyle* style,
                    const Paint& paint) override
    {
        PaintStack();
        raster::Source source;
        if (!paint.ToSource(toCanvas_, &source)) {
            return;
        }
        points_.resize(count);
        for (UINT k = 0; k < count; ++k) {
            points_[k] = Map(points[k].x, points[k].y);
        }
        const raster::Pen pen = StrokeStyle::PenFor(style, width * scale_);
        if (OverHeld() && raster::StrokePair(raster_, figure_.points.data(), static_cast<int>(count), figure_.pen,
                                             figure_.colour, pen, source)) {
            figure_.held = false;
            return;
        }
        PaintFigure();
        if (source.ramp == nullptr && count > 2) {
            figure_.points.swap(points_);
            figure_.pen = pen;
            figure_.colour = source.colour;
            figure_.held = true;
            return;
        }
        raster::StrokePolyline(raster_, points_.data(), static_cast<int>(count), false, pen, source);
    }

    void PushLayer() override
    {
        PaintHeld();
        raster::PushLayer(raster_);
    }

    void PopLayer(float opacity) override
    {
        PaintHeld();
        raster::PopLayer(raster_, opacity);
    }

    void AddDrawn(raster::Tiles& tiles) override
    {
        PaintHeld();
        raster::AddTiles(tiles, raster_.drawn);
    }

private:
    // A figure held back (DrawFigure), its points on the canvas.
    struct Figure {
        bool held = false;
        std::vector<raster::Point> points;
        raster::Pen pen;
        raster::Colour colour;
    };

    // Discs held back (FillEllipse), in the order they were asked for.
    struct Stack {
        int count = 0;
        raster::Point centre;                          // on the canvas
        float aspect;                                  // up and down over across, of the first
        raster::Colour colour;                         // of the first; each disc has its own alpha
        raster::Disc discs[raster::kMostDiscs];        // on the canvas
        D2D1_ELLIPSE ellipses[raster::kMostDiscs];     // as asked, should the stack not paint as one
    };

    // Whether the ellipse is a disc on the canvas that can join a stack:
    // upright under a transform that keeps it so, antialiased, in one
    // colour, large enough that its tangent stands for its edge.
    bool AsDisc(const D2D1_ELLIPSE& e, const raster::Source& source, raster::Point* centre, float* radius,
                float* aspect) const
    {
        const D2D1_MATRIX_3X2_F& m = toCanvas_;
        if (!raster_.antialias || source.ramp != nullptr || m._12 != 0.0f || m._21 != 0.0f || m._11 != m._22 ||
            !(m._11 > 0.0f)) {
            return false;
        }
        *centre = Map(e.point.x, e.point.y);
        *radius = std::fabs(e.radiusX) * m._11;
        *aspect = std::fabs(e.radiusY) / std::fabs(e.radiusX);
        return *radius >= raster::kLeastDisc && *radius * *aspect >= raster::kLeastDisc;
    }

    // Whether a disc goes on the stack held: the same centre, shape (to
    // within what rounding its radii leaves) and colour, no larger than
    // the last, and room for it.
    bool Stacks(raster::Point centre, float radius, float aspect, const raster::Colour& colour) const
    {
        constexpr float kSameShape = 1e-5f;
        const raster::Colour& c = stack_.colour;
        return stack_.count > 0 && stack_.count < raster::kMostDiscs && centre.x == stack_.centre.x &&
               centre.y == stack_.centre.y && std::fabs(aspect - stack_.aspect) <= kSameShape * stack_.aspect &&
               colour.r == c.r && colour.g == c.g && colour.b == c.b &&
               radius <= stack_.discs[stack_.count - 1].radius;
    }

    // The outline of a small circle, as the band of half its width about
    // the circle, where its inner edge is not so tight that its tangents
    // stray from it. A larger ring keeps the stroked polygon, much as
    // Cairo, the yardstick, strokes it: a band this exact would set the
    // two pictures of a large ring further apart than zuvo keeps them.
    bool StrokeCircle(const D2D1_ELLIPSE& e, float width, const raster::Source& source)
    {
        constexpr float kLeastHole = 5.0f;  // the smallest radius inside the band, in pixels
        raster::Point centre;
        float radius = 0.0f, aspect = 0.0f;
        const float w = width * scale_;
        return AsDisc(e, source, &centre, &radius, &aspect) && aspect == 1.0f && radius - 0.5f * w >= kLeastHole &&
               radius + 0.5f * w <= kSmallRing && raster::StrokeRing(raster_, centre, radius, w, source.colour);
    }

    // Whether the figure in points_ is the one held, point for point.
    bool OverHeld() const
    {
        if (!figure_.held || figure_.points.size() != points_.size()) {
            return false;
        }
        for (size_t k = 0; k < points_.size(); ++k) {
            if (points_[k].x != figure_.points[k].x || points_[k].y != figure_.points[k].y) {
                return false;
            }
        }
        return true;
    }

    void PaintFigure()
    {
        if (!figure_.held) {
            return;
        }
        figure_.held = false;
        raster::Source source;
        source.colour = figure_.colour;
        raster::StrokePolyline(raster_, figure_.points.data(), static_cast<int>(figure_.points.size()), false,
                               figure_.pen, source);
    }

    // Paints whatever is held back; at most one of the two is.
    void PaintHeld()
    {
        PaintFigure();
        PaintStack();
    }

    // Paints the discs held: two or more as one stack, a lone one (or a
    // stack beyond the rasteriser's limits) as polygons.
    void PaintStack()
    {
        const int count = stack_.count;
        stack_.count = 0;
        if (count > 1 &&
            raster::FillDiscs(raster_, stack_.centre, stack_.discs, count, stack_.aspect, stack_.colour)) {
            return;
        }
        for (int k = 0; k < count; ++k) {
            raster::Source source;
            source.colour = stack_.colour;
            source.colour.a = stack_.discs[k].alpha;
            FillPolygon(stack_.ellipses[k], source);
        }
    }

    void FillPolygon(const D2D1_ELLIPSE& ellipse, const raster::Source& source)
    {
        const int sides = Flatten(ellipse, true);
        raster::FillConvex(raster_, points_.data(), sides, source);
    }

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

    // The ellipse as a polygon on the canvas in points_.
    int Flatten(const D2D1_ELLIPSE& e, bool keepArea)
    {
        const double rx = std::fabs(static_cast<double>(e.radiusX));
        const double ry = std::fabs(static_cast<double>(e.radiusY));
        const int sides = SidesFor(std::max(rx, ry) * Stretch(), keepArea ? kFillFlatness : kStrokeFlatness);
        const double step = 2.0 * kPi / sides;
        // A filled one's corners pushed out so that its area is the ellipse's.
        const double grow = keepArea ? std::sqrt(step / std::sin(step)) : 1.0;
        points_.resize(static_cast<size_t>(sides));
        AddOffsetCurve(e, sides, 0.0, grow, 0);
        return sides;
    }

    // Points k0.. of points_: the curve at distance `offset` outside the
    // ellipse (inside when negative), radii scaled by `grow`, backwards when
    // the offset is negative so that it cuts a hole.
    void AddOffsetCurve(const D2D1_ELLIPSE& e, int sides, double offset, double grow, size_t k0)
    {
        const double rx = std::fabs(static_cast<double>(e.radiusX));
        const double ry = std::fabs(static_cast<double>(e.radiusY));
        const double step = 2.0 * kPi / sides * (offset < 0.0 ? -1.0 : 1.0);
        const double turnCos = std::cos(step), turnSin = std::sin(step);
        double c = 1.0, s = 0.0;
        for (int k = 0; k < sides; ++k) {
            double x = grow * rx * c, y = grow * ry * s;
            if (offset != 0.0) {
                // Along the outward normal, (ry cos, rx sin) made unit.
                const double nx = ry * c, ny = rx * s;
                const double length = std::sqrt(nx * nx + ny * ny);
                if (length > 0.0) {
                    x += offset * grow * nx / length;
                    y += offset * grow * ny / length;
                }
            }
            points_[k0 + static_cast<size_t>(k)] = Map(e.point.x + x, e.point.y + y);
            const double turned = c * turnCos - s * turnSin;
            s = s * turnCos + c * turnSin;
            c = turned;
        }
    }

    // The ring as the area between its offset curves, when it is small and
    // its inner curve has no loops; false otherwise.
    bool FillRing(const D2D1_ELLIPSE& e, float width, const raster::Source& source)
    {
        const double rx = std::fabs(static_cast<double>(e.radiusX));
        const double ry = std::fabs(static_cast<double>(e.radiusY));
        const double half = 0.5 * static_cast<double>(width);
        const double outer = (std::max(rx, ry) + half) * Stretch();
        const double least = std::min(rx, ry), most = std::max(rx, ry);
        const bool solid = half >= least;
        // The inner curve folds on itself where the ellipse bends tighter than the half width.
        const bool clean = most > 0.0 && half < least * least / most;
        if (!(outer <= kSmallRing) || !(solid || clean)) {
            return false;
        }
        const int sides = SidesFor(outer, kFillFlatness);
        const double step = 2.0 * kPi / sides;
        const double grow = std::sqrt(step / std::sin(step));
        int sizes[2] = {sides, sides};
        points_.resize(static_cast<size_t>(solid ? sides : 2 * sides));
        AddOffsetCurve(e, sides, half, grow, 0);
        if (!solid) {
            AddOffsetCurve(e, sides, -half, grow, static_cast<size_t>(sides));
        }
        raster::FillContours(raster_, points_.data(), sizes, solid ? 1 : 2, source);
        return true;
    }

    double Stretch() const
    {
        const D2D1_MATRIX_3X2_F& m = toCanvas_;
        return std::max(std::hypot(m._11, m._12), std::hypot(m._21, m._22));
    }

    raster::Raster raster_;
    raster::Point origin_ = {0.0f, 0.0f};
    D2D1_MATRIX_3X2_F transform_ = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    D2D1_MATRIX_3X2_F toCanvas_ = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};  // user space onto canvas pixels
    float scale_ = 1.0f;                                               // how much the transform widens a stroke
    std::vector<raster::Point> points_;                                // scratch, reused shape to shape
    Stack stack_;
    Figure figure_;
};

}  // namespace

std::unique_ptr<Painter> MakeOwnPainter()
{
    return std::make_unique<OwnPainter>();
}

}  // namespace port::detail
