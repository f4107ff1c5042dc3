/*
 * Builds, tears down and presents the bitmap that frames are drawn into. CreateSurface makes the
 * DIB and its memory DC first, binds a Direct2D target to them and then creates the drawing
 * resources; ReleaseSurface drops the Direct2D objects before the DC and bitmap beneath them.
 * RenderFrame sets surfaceDrawn once a frame is complete, and PresentDrawn passes the pixels to
 * the layered window only then. CreateSurface does nothing while a target exists, so a new size
 * takes effect only after ReleaseSurface.
 */
#include "render/surface.h"

#include "render/frame.h"

namespace {

constexpr D2D1_COLOR_F kClear = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr D2D1_COLOR_F kCoreGreen = {96.0f / 255.0f, 1.0f, 160.0f / 255.0f, 0.85f};
constexpr D2D1_COLOR_F kHaloCyan = {70.0f / 255.0f, 230.0f / 255.0f, 1.0f, 0.3f};
constexpr float kStrandRed = 78.0f / 255.0f;

// Nulling the pointer makes a repeated release harmless and keeps the null checks on the record
// meaningful.
template <typename T>
void SafeRelease(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

bool CreateDib(SpiderApp& app)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = app.surfaceWidth;
    info.bmiHeader.biHeight = -app.surfaceHeight;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    app.dibSection = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!app.dibSection) {
        return false;
    }
    // The pixels belong to the bitmap and go with it, so DeleteDib only clears this pointer.
    app.dibBits = bits;
    app.memoryDC = CreateCompatibleDC(nullptr);
    // SelectObject returns the previously selected bitmap, or null on failure, so the result tells
    // whether the DC now draws into the DIB.
    return app.memoryDC && SelectObject(app.memoryDC, app.dibSection);
}

void DeleteDib(SpiderApp& app)
{
    // The DC goes first, because GDI does not delete a bitmap that is still selected into one.
    if (app.memoryDC) {
        DeleteDC(app.memoryDC);
        app.memoryDC = nullptr;
    }
    if (app.dibSection) {
        DeleteObject(app.dibSection);
        app.dibSection = nullptr;
    }
    app.dibBits = nullptr;
}

bool CreateRenderTarget(SpiderApp& app)
{
    D2D1_RENDER_TARGET_PROPERTIES properties = {};
    properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    properties.pixelFormat.format = DXGI_FORMAT_B8G8R8A8_UNORM;
    // Premultiplied alpha is what UpdateLayeredWindow expects with AC_SRC_ALPHA, so Present can
    // hand over the pixels unconverted.
    properties.pixelFormat.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
    // At 96 DPI one Direct2D unit is one pixel, which leaves app.scale in the frame's transform as
    // the only scaling.
    properties.dpiX = 96.0f;
    properties.dpiY = 96.0f;
    properties.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    if (FAILED(app.factory->CreateDCRenderTarget(&properties, &app.renderTarget))) {
        app.renderTarget = nullptr;
        return false;
    }
    const RECT whole = {0, 0, app.surfaceWidth, app.surfaceHeight};
    // A DC render target must be bound before BeginDraw; the rectangle covers the whole bitmap.
    app.renderTarget->BindDC(app.memoryDC, &whole);
    app.renderTarget->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    return true;
}

void CreateBrushes(SpiderApp& app)
{
    ID2D1DCRenderTarget* target = app.renderTarget;
    // The clear colour is only a placeholder in these two brushes, whose users set a colour before
    // drawing. The core and halo brushes keep the colours given here.
    target->CreateSolidColorBrush(&kClear, nullptr, &app.brush);
    target->CreateSolidColorBrush(&kClear, nullptr, &app.strandBrush);
    target->CreateSolidColorBrush(&kCoreGreen, nullptr, &app.coreBrush);
    target->CreateSolidColorBrush(&kHaloCyan, nullptr, &app.haloBrush);
}

void CreateRoundStroke(SpiderApp& app)
{
    D2D1_STROKE_STYLE_PROPERTIES properties = {};
    properties.startCap = D2D1_CAP_STYLE_ROUND;
    properties.endCap = D2D1_CAP_STYLE_ROUND;
    properties.dashCap = D2D1_CAP_STYLE_ROUND;
    properties.lineJoin = D2D1_LINE_JOIN_ROUND;
    properties.miterLimit = 10.0f;
    properties.dashStyle = D2D1_DASH_STYLE_SOLID;
    properties.dashOffset = 0.0f;
    app.factory->CreateStrokeStyle(&properties, nullptr, 0, &app.roundStroke);
}

// Ten red-to-green gradients of rising strength for the strands; a gradient
// whose stops cannot be made is left out and skipped when drawing.
void CreateStrandGradients(SpiderApp& app)
{
    for (int i = 0; i < kStrandGradientCount; ++i) {
        // The middle of the intensity band that StrokeStrand maps to this level: 0.05 for i = 0,
        // 0.95 for i = 9. The last stop of the strongest gradient thus has alpha 0.95 * 0.95,
        // about 0.9.
        const float x = (static_cast<float>(i) + 0.5f) / 10.0f;
        const D2D1_GRADIENT_STOP stops[3] = {
            {0.0f, {1.0f, kStrandRed, kStrandRed, 0.30f * x}},
            {0.55f, {1.0f, kStrandRed, kStrandRed, 0.62f * x}},
            {1.0f, {kCoreGreen.r, kCoreGreen.g, kCoreGreen.b, 0.95f * x}},
        };
        ID2D1GradientStopCollection* collection = nullptr;
        if (FAILED(app.renderTarget->CreateGradientStopCollection(stops, 3, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP,
                                                                  &collection))) {
            continue;
        }
        // Placeholder ends; StrokeStrand sets the real ones for each strand.
        const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES ends = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        app.renderTarget->CreateLinearGradientBrush(&ends, nullptr, collection, &app.strandGradients[i]);
        // The brush holds its own reference to the stops, so the local one can go.
        collection->Release();
    }
}

}  // namespace

void CreateSurface(SpiderApp& app)
{
    if (app.renderTarget || !app.factory) {
        return;
    }
    // The new bitmap is blank and the window has not received it, so neither flag may carry over
    // from an earlier surface.
    app.surfaceDrawn = false;
    app.windowShowsEmpty = false;
    if (!CreateDib(app)) {
        DeleteDib(app);
        return;
    }
    if (!CreateRenderTarget(app)) {
        DeleteDib(app);
        return;
    }
    CreateBrushes(app);
    CreateRoundStroke(app);
    // Every drawing call relies on these; a target without them is no surface.
    if (!app.brush || !app.strandBrush || !app.coreBrush || !app.haloBrush || !app.roundStroke) {
        ReleaseSurface(app);
        return;
    }
    // The layer is optional: without it PushFadeLayer returns false and a fading effect is drawn
    // at full strength.
    if (!app.fadeLayer) {
        app.renderTarget->CreateLayer(nullptr, &app.fadeLayer);
    }
    CreateStrandGradients(app);
}

void ReleaseSurface(SpiderApp& app)
{
    // Iterating by reference lets SafeRelease null the array slots themselves rather than copies.
    for (ID2D1LinearGradientBrush*& gradient : app.strandGradients) {
        SafeRelease(gradient);
    }
    SafeRelease(app.brush);
    SafeRelease(app.strandBrush);
    SafeRelease(app.coreBrush);
    SafeRelease(app.haloBrush);
    SafeRelease(app.fadeLayer);
    SafeRelease(app.roundStroke);
    SafeRelease(app.renderTarget);
    DeleteDib(app);
    app.surfaceDrawn = false;
    app.windowShowsEmpty = false;
}

bool Present(SpiderApp& app)
{
    HDC screen = GetDC(nullptr);
    // The casts drop the fraction toward zero, so 10.7 becomes 10 and -10.7 becomes -10.
    POINT destination = {static_cast<LONG>(app.windowLeft), static_cast<LONG>(app.windowTop)};
    SIZE size = {app.surfaceWidth, app.surfaceHeight};
    POINT source = {0, 0};
    // A constant alpha of 255 leaves the transparency entirely to the pixels' own alpha.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const BOOL shown =
        UpdateLayeredWindow(app.hwnd, screen, &destination, &size, app.memoryDC, &source, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return shown != FALSE;
}

// A present that failed leaves the window as it was, which is then unknown.
void PresentDrawn(SpiderApp& app)
{
    if (app.memoryDC && app.dibBits && app.surfaceDrawn) {
        // FrameIsEmpty judges the current effect and fade, not the pixels, so call this before
        // either changes after the frame was drawn.
        app.windowShowsEmpty = Present(app) && FrameIsEmpty(app);
    }
}
