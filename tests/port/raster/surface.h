// A DC render target bound to a rectangle of a DIB with a band of guard
// pixels around it, for the rasteriser's tests and its fuzzer: whatever is
// drawn, the band must come out as it went in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "port/d2d1.h"
#include "port/desktop.h"

namespace rastertest {

constexpr D2D1_COLOR_F kOpaqueWhite = {1.0f, 1.0f, 1.0f, 1.0f};

struct Surface {
    int width = 0;   // the bound rectangle, in pixels
    int height = 0;
    int guard = 0;   // guard pixels on every side of it
    int dibWidth = 0;
    int dibHeight = 0;
    ID2D1Factory* factory = nullptr;
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    uint32_t* bits = nullptr;
    ID2D1DCRenderTarget* target = nullptr;
    ID2D1SolidColorBrush* brush = nullptr;  // opaque white until recoloured
    ID2D1StrokeStyle* round = nullptr;      // round caps and joins
};

// A value no drawing is likely to leave, different for every pixel, so a
// pixel copied or shifted into the band shows too.
inline uint32_t GuardPixel(size_t index)
{
    return 0x9E3779B9u * static_cast<uint32_t>(index + 1) | 1u;
}

inline bool InBound(const Surface& s, int dibX, int dibY)
{
    return dibX >= s.guard && dibX < s.guard + s.width && dibY >= s.guard && dibY < s.guard + s.height;
}

// The band gets its guard values and the bound rectangle turns transparent.
inline void ResetPixels(Surface& s)
{
    for (int y = 0; y < s.dibHeight; ++y) {
        for (int x = 0; x < s.dibWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * s.dibWidth + x;
            s.bits[i] = InBound(s, x, y) ? 0u : GuardPixel(i);
        }
    }
}

// The bound rectangle turns transparent; the band is left as it is.
inline void ClearBound(Surface& s)
{
    for (int y = s.guard; y < s.guard + s.height; ++y) {
        uint32_t* row = s.bits + static_cast<size_t>(y) * s.dibWidth;
        std::fill(row + s.guard, row + s.guard + s.width, 0u);
    }
}

// Index of the first pixel of row y, columns x0..x1-1, that lost its guard
// value, or -1.
inline long ChangedInRow(const Surface& s, int y, int x0, int x1)
{
    for (int x = x0; x < x1; ++x) {
        const size_t i = static_cast<size_t>(y) * s.dibWidth + x;
        if (s.bits[i] != GuardPixel(i)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// Index of the first guard pixel that changed, or -1.
inline long ChangedGuardPixel(const Surface& s)
{
    for (int y = 0; y < s.dibHeight; ++y) {
        const bool bandRow = y < s.guard || y >= s.guard + s.height;
        const long left = ChangedInRow(s, y, 0, bandRow ? s.dibWidth : s.guard);
        const long right = bandRow ? -1 : ChangedInRow(s, y, s.guard + s.width, s.dibWidth);
        if (left != -1 || right != -1) {
            return left != -1 ? left : right;
        }
    }
    return -1;
}

// A pixel of the bound rectangle.
inline uint32_t PixelAt(const Surface& s, int x, int y)
{
    return s.bits[static_cast<size_t>(y + s.guard) * s.dibWidth + x + s.guard];
}

inline int AlphaAt(const Surface& s, int x, int y)
{
    return static_cast<int>(PixelAt(s, x, y) >> 24);
}

inline bool BindTo(Surface& s, RECT rect)
{
    return s.target->BindDC(s.dc, &rect) == S_OK;
}

// Binds the rectangle inside the guard band.
inline bool BindInside(Surface& s)
{
    return BindTo(s, {s.guard, s.guard, s.guard + s.width, s.guard + s.height});
}

// A layer over the whole target at `opacity`.
inline D2D1_LAYER_PARAMETERS WholeLayer(float opacity)
{
    D2D1_LAYER_PARAMETERS parameters = {};
    parameters.contentBounds = {-1e9f, -1e9f, 1e9f, 1e9f};
    parameters.maskTransform = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    parameters.opacity = opacity;
    return parameters;
}

inline D2D1_STROKE_STYLE_PROPERTIES RoundStyle()
{
    D2D1_STROKE_STYLE_PROPERTIES properties = {};
    properties.startCap = D2D1_CAP_STYLE_ROUND;
    properties.endCap = D2D1_CAP_STYLE_ROUND;
    properties.dashCap = D2D1_CAP_STYLE_ROUND;
    properties.lineJoin = D2D1_LINE_JOIN_ROUND;
    properties.miterLimit = 10.0f;
    return properties;
}

inline bool MakeDib(Surface& s)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = s.dibWidth;
    info.bmiHeader.biHeight = -s.dibHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    s.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    s.bits = static_cast<uint32_t*>(bits);
    s.dc = CreateCompatibleDC(nullptr);
    return s.bitmap && s.bits && s.dc && SelectObject(s.dc, s.bitmap);
}

inline bool MakeTarget(Surface& s)
{
    void* factory = nullptr;
    D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory);
    s.factory = static_cast<ID2D1Factory*>(factory);
    if (!s.factory) {
        return false;
    }
    D2D1_RENDER_TARGET_PROPERTIES properties = {};
    properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    properties.dpiX = 96.0f;
    properties.dpiY = 96.0f;
    const D2D1_STROKE_STYLE_PROPERTIES round = RoundStyle();
    return s.factory->CreateDCRenderTarget(&properties, &s.target) == S_OK &&
           s.target->CreateSolidColorBrush(&kOpaqueWhite, nullptr, &s.brush) == S_OK &&
           s.factory->CreateStrokeStyle(&round, nullptr, 0, &s.round) == S_OK;
}

template <typename T>
void ReleaseOf(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

inline void CloseSurface(Surface& s)
{
    ReleaseOf(s.round);
    ReleaseOf(s.brush);
    ReleaseOf(s.target);
    ReleaseOf(s.factory);
    if (s.dc) {
        DeleteDC(s.dc);
    }
    if (s.bitmap) {
        DeleteObject(s.bitmap);
    }
    s = Surface{};
}

// A width x height rectangle bound inside a band of `guard` pixels, all
// transparent inside and guard values outside, antialiased.
inline bool OpenSurface(Surface& s, int width, int height, int guard)
{
    s.width = width;
    s.height = height;
    s.guard = guard;
    s.dibWidth = width + 2 * guard;
    s.dibHeight = height + 2 * guard;
    if (!MakeDib(s) || !MakeTarget(s) || !BindInside(s)) {
        CloseSurface(s);
        return false;
    }
    s.target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    ResetPixels(s);
    return true;
}

// A path geometry of one open figure through the points.
inline ID2D1PathGeometry* OpenFigure(ID2D1Factory* factory, const D2D1_POINT_2F* points, size_t count)
{
    ID2D1PathGeometry* geometry = nullptr;
    ID2D1GeometrySink* sink = nullptr;
    if (count == 0 || factory->CreatePathGeometry(&geometry) != S_OK) {
        return nullptr;
    }
    if (geometry->Open(&sink) != S_OK) {
        geometry->Release();
        return nullptr;
    }
    sink->BeginFigure(points[0], D2D1_FIGURE_BEGIN_HOLLOW);
    for (size_t k = 1; k < count; ++k) {
        sink->AddLine(points[k]);
    }
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    sink->Close();
    sink->Release();
    return geometry;
}

inline void DrawFigure(Surface& s, const std::vector<D2D1_POINT_2F>& points, float width, ID2D1Brush* brush,
                       ID2D1StrokeStyle* style)
{
    ID2D1PathGeometry* geometry = OpenFigure(s.factory, points.data(), points.size());
    s.target->DrawGeometry(geometry, brush, width, style);
    ReleaseOf(geometry);
}

// A two-stop linear gradient brush, or null.
inline ID2D1LinearGradientBrush* MakeGradient(Surface& s, D2D1_COLOR_F first, D2D1_COLOR_F last,
                                              D2D1_POINT_2F start, D2D1_POINT_2F end)
{
    const D2D1_GRADIENT_STOP stops[2] = {{0.0f, first}, {1.0f, last}};
    ID2D1GradientStopCollection* collection = nullptr;
    if (s.target->CreateGradientStopCollection(stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &collection) !=
        S_OK) {
        return nullptr;
    }
    const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES ends = {start, end};
    ID2D1LinearGradientBrush* gradient = nullptr;
    s.target->CreateLinearGradientBrush(&ends, nullptr, collection, &gradient);
    collection->Release();
    return gradient;
}

}  // namespace rastertest
