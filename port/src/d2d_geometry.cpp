// Path geometries and the sink that fills one. The geometry keeps the points
// of its one open figure; DrawGeometry reads them through OpenFigure.
#include <utility>

#include "d2d_objects.h"

namespace port::detail {
namespace {

constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);

// Collects one figure for its geometry. The first misuse is kept and
// reported by Close, as a real sink reports its error state there. Counted
// among the geometries, so a sink never released shows as a leak.
class GeometrySink final : public ComObject<ID2D1GeometrySink, &Counters::geometries> {
public:
    explicit GeometrySink(PathGeometry* geometry) : geometry_(geometry)
    {
        geometry_->AddRef();
    }

    ~GeometrySink() override
    {
        geometry_->Release();
    }

    void BeginFigure(D2D1_POINT_2F startPoint, D2D1_FIGURE_BEGIN /*figureBegin*/) override
    {
        if (closed_) {
            return;
        }
        if (inFigure_) {
            Fail(D2DERR_WRONG_STATE);
        } else if (figures_ > 0) {
            Fail(kNotImplemented);  // only one figure is drawn
        }
        inFigure_ = true;
        ++figures_;
        points_.push_back(startPoint);
    }

    void AddLine(D2D1_POINT_2F point) override
    {
        if (closed_) {
            return;
        }
        if (!inFigure_) {
            Fail(D2DERR_WRONG_STATE);
            return;
        }
        points_.push_back(point);
    }

    void EndFigure(D2D1_FIGURE_END figureEnd) override
    {
        if (closed_) {
            return;
        }
        if (!inFigure_) {
            Fail(D2DERR_WRONG_STATE);
        } else if (figureEnd != D2D1_FIGURE_END_OPEN) {
            Fail(kNotImplemented);  // the trace describes open figures only
        }
        inFigure_ = false;
    }

    HRESULT Close() override
    {
        if (closed_) {
            return D2DERR_WRONG_STATE;
        }
        closed_ = true;
        if (inFigure_) {
            Fail(D2DERR_WRONG_STATE);
        }
        geometry_->Seal(std::move(points_), SUCCEEDED(error_));
        return error_;
    }

private:
    void Fail(HRESULT error)
    {
        if (SUCCEEDED(error_)) {
            error_ = error;
        }
    }

    PathGeometry* geometry_;  // one reference, held for the sink's life
    std::vector<D2D1_POINT_2F> points_;
    int figures_ = 0;
    bool inFigure_ = false;
    bool closed_ = false;
    HRESULT error_ = S_OK;
};

}  // namespace

PathGeometry::PathGeometry(ID2D1Factory* factory) : factory_(factory)
{
    factory_->AddRef();
}

PathGeometry::~PathGeometry()
{
    factory_->Release();
}

// A geometry is filled once: opening it again, closed or not, is refused.
HRESULT PathGeometry::Open(ID2D1GeometrySink** sink)
{
    if (!sink) {
        return kPointer;
    }
    *sink = nullptr;
    if (Enter("Open")) {
        return E_FAIL;
    }
    if (state_ != State::Empty) {
        return D2DERR_WRONG_STATE;
    }
    state_ = State::Open;
    *sink = new GeometrySink(this);
    return S_OK;
}

const D2D1_POINT_2F* PathGeometry::FigurePoints(UINT* count) const
{
    const bool drawable = state_ == State::Closed && hasFigure_;
    if (count) {
        *count = drawable ? static_cast<UINT>(points_.size()) : 0;
    }
    return drawable ? points_.data() : nullptr;
}

void PathGeometry::Seal(std::vector<D2D1_POINT_2F> points, bool built)
{
    state_ = State::Closed;
    hasFigure_ = built && !points.empty();
    points_ = built ? std::move(points) : std::vector<D2D1_POINT_2F>();
}

}  // namespace port::detail
