// The Direct2D factory, its entry point and the stroke styles it makes
// (its path geometries are in d2d_geometry.cpp).
#include <algorithm>
#include <cstring>

#include "d2d_objects.h"

namespace port {

// Ties the interface type to the id that D2D1CreateFactory compares with the caller's.
template <>
const IID& InterfaceId<ID2D1Factory>()
{
    // Static, because the function returns a reference that has to outlive the call.
    static const IID id = {0x06152247, 0x6f50, 0x465a, {0x92, 0x45, 0x11, 0x8b, 0xfd, 0x3b, 0x60, 0x07}};
    return id;
}

namespace detail {
namespace {

bool SameId(const IID& a, const IID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// A DC render target writes 32-bit BGRA; "unknown" stands for that format
// and for premultiplied alpha.
bool SupportedPixelFormat(const D2D1_PIXEL_FORMAT& format)
{
    // Format and alpha mode are judged separately, so BGRA with unknown alpha passes, while
    // straight alpha is refused whatever the format.
    const bool bgra = format.format == DXGI_FORMAT_B8G8R8A8_UNORM || format.format == DXGI_FORMAT_UNKNOWN;
    const bool alpha = format.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED ||
                       format.alphaMode == D2D1_ALPHA_MODE_IGNORE || format.alphaMode == D2D1_ALPHA_MODE_UNKNOWN;
    return bgra && alpha;
}

// The methods share one order: refuse a null output pointer, clear the output, call Enter, then
// check the arguments. So a call that fails after the first check leaves the caller a null
// pointer, and one Enter stops reports E_FAIL even if its arguments are also bad.
class Factory final : public ComObject<ID2D1Factory, &Counters::factories> {
public:
    HRESULT CreatePathGeometry(ID2D1PathGeometry** pathGeometry) override
    {
        if (!pathGeometry) {
            return kPointer;
        }
        *pathGeometry = nullptr;
        if (Enter("CreatePathGeometry")) {
            return E_FAIL;
        }
        *pathGeometry = new PathGeometry(this);
        return S_OK;
    }

    // The dash array and its count are ignored; the style is built from the properties alone.
    HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES* properties, const FLOAT* /*dashes*/,
                              UINT /*dashCount*/, ID2D1StrokeStyle** strokeStyle) override
    {
        if (!strokeStyle) {
            return kPointer;
        }
        *strokeStyle = nullptr;
        if (Enter("CreateStrokeStyle")) {
            return E_FAIL;
        }
        if (!properties) {
            return kInvalidArg;
        }
        *strokeStyle = new StrokeStyle(this, *properties);
        return S_OK;
    }

    // Only the pixel format is looked at; the other properties are neither checked nor handed to
    // the target.
    HRESULT CreateDCRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                 ID2D1DCRenderTarget** renderTarget) override
    {
        if (!renderTarget) {
            return kPointer;
        }
        *renderTarget = nullptr;
        if (Enter("CreateDCRenderTarget")) {
            return E_FAIL;
        }
        if (!properties) {
            return kInvalidArg;
        }
        if (!SupportedPixelFormat(properties->pixelFormat)) {
            return kUnsupportedPixelFormat;
        }
        *renderTarget = new DCRenderTarget(this);
        return S_OK;
    }
};

// Any cap other than round or square becomes a butt end.
cairo_line_cap_t CairoCap(D2D1_CAP_STYLE cap)
{
    switch (cap) {
    case D2D1_CAP_STYLE_ROUND:
        return CAIRO_LINE_CAP_ROUND;
    case D2D1_CAP_STYLE_SQUARE:
        return CAIRO_LINE_CAP_SQUARE;
    default:
        return CAIRO_LINE_CAP_BUTT;
    }
}

cairo_line_join_t CairoJoin(D2D1_LINE_JOIN join)
{
    switch (join) {
    case D2D1_LINE_JOIN_ROUND:
        return CAIRO_LINE_JOIN_ROUND;
    case D2D1_LINE_JOIN_BEVEL:
        return CAIRO_LINE_JOIN_BEVEL;
    default:
        return CAIRO_LINE_JOIN_MITER;
    }
}

// Direct2D limits the miter length relative to half the stroke width (and
// never below 1), Cairo relative to the whole width.
double CairoMiterLimit(float limit)
{
    // A limit of 10 becomes 5; 0.5 is first raised to 1 and becomes 0.5.
    return std::max(1.0, static_cast<double>(limit)) / 2.0;
}

}  // namespace

// Holds a reference until the destructor releases it, so the factory outlives its styles even if
// the caller lets go of it first.
StrokeStyle::StrokeStyle(ID2D1Factory* factory, const D2D1_STROKE_STYLE_PROPERTIES& properties)
    : factory_(factory), properties_(properties)
{
    factory_->AddRef();
}

StrokeStyle::~StrokeStyle()
{
    factory_->Release();
}

// Cairo has one cap for both ends; the start cap stands for both, as every
// style zuvo makes has equal caps.
void StrokeStyle::Apply(cairo_t* cr, const StrokeStyle* style, double width)
{
    // Width, cap, join and miter limit are set on both paths, because the Cairo context keeps its
    // state and would otherwise draw with the previous stroke's settings.
    cairo_set_line_width(cr, width);
    if (style) {
        cairo_set_line_cap(cr, CairoCap(style->properties_.startCap));
        cairo_set_line_join(cr, CairoJoin(style->properties_.lineJoin));
        cairo_set_miter_limit(cr, CairoMiterLimit(style->properties_.miterLimit));
    } else {
        // A null style means flat caps and mitered joins with a limit of 10, which Cairo receives
        // as 5.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, CairoMiterLimit(10.0f));
    }
}

namespace {

raster::Cap RasterCap(D2D1_CAP_STYLE cap)
{
    switch (cap) {
    case D2D1_CAP_STYLE_ROUND:
        return raster::Cap::Round;
    case D2D1_CAP_STYLE_SQUARE:
        return raster::Cap::Square;
    default:
        return raster::Cap::Flat;
    }
}

raster::Join RasterJoin(D2D1_LINE_JOIN join)
{
    switch (join) {
    case D2D1_LINE_JOIN_ROUND:
        return raster::Join::Round;
    case D2D1_LINE_JOIN_BEVEL:
        return raster::Join::Bevel;
    default:
        return raster::Join::Miter;
    }
}

}  // namespace

// The counterpart of Apply for the raster painter. It keeps the start and end caps apart, and a
// null style leaves everything but the width at the defaults of raster::Pen.
raster::Pen StrokeStyle::PenFor(const StrokeStyle* style, float width)
{
    raster::Pen pen;
    pen.width = width;
    if (style) {
        pen.startCap = RasterCap(style->properties_.startCap);
        pen.endCap = RasterCap(style->properties_.endCap);
        pen.join = RasterJoin(style->properties_.lineJoin);
        // Passed on unconverted: a limit of 10 stays 10 here, where Apply hands Cairo 5.
        pen.miterLimit = style->properties_.miterLimit;
    }
    return pen;
}

}  // namespace detail
}  // namespace port

// Follows the same order as the factory's own methods and ignores the factory type and options.
// The new object is converted to ID2D1Factory* before it becomes void*, because the caller will
// read that pointer as the interface.
HRESULT WINAPI D2D1CreateFactory(D2D1_FACTORY_TYPE /*factoryType*/, REFIID iid,
                                 const D2D1_FACTORY_OPTIONS* /*options*/, void** factory)
{
    using namespace port::detail;
    if (!factory) {
        return kPointer;
    }
    *factory = nullptr;
    if (Enter("D2D1CreateFactory")) {
        return E_FAIL;
    }
    // Only ID2D1Factory's own id is accepted; even a base interface's id gets kNoInterface, with
    // the output left null.
    if (!SameId(iid, port::InterfaceId<ID2D1Factory>())) {
        return kNoInterface;
    }
    *factory = static_cast<ID2D1Factory*>(new Factory());
    return S_OK;
}
