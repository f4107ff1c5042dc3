#include "icon_art.h"

#include <algorithm>
#include <cmath>

namespace zuvo_icon {

namespace {

struct Rgb {
    double r, g, b;
};

constexpr Rgb kBackgroundTop{0.06, 0.11, 0.27};
constexpr Rgb kBackgroundBottom{0.02, 0.04, 0.13};
constexpr Rgb kCyan{0.27, 0.9, 1.0};
constexpr Rgb kPaleCyan{0.82, 1.0, 1.0};
constexpr Rgb kBodyBlue{0.16, 0.42, 1.0};
constexpr Rgb kBodyDeep{0.05, 0.16, 0.62};

struct Point {
    double x, y;
};

// One right-hand leg as hip, knee and foot, in units of the icon's size with
// the spider's centre at the origin (y grows downward). The left legs mirror
// these.
struct Leg {
    Point hip, knee, foot;
};

constexpr Leg kRightLegs[] = {
    {{0.04, -0.07}, {0.17, -0.24}, {0.33, -0.36}},
    {{0.05, -0.03}, {0.23, -0.13}, {0.41, -0.08}},
    {{0.05, 0.01}, {0.23, 0.05}, {0.39, 0.20}},
    {{0.04, 0.05}, {0.17, 0.16}, {0.29, 0.37}},
};

// How much detail a size can carry. Small icons get fewer glow layers, bolder
// legs and a larger body so the spider still reads as one at 16 px.
struct Style {
    double spiderScale;  // spider extent relative to the icon
    double legWidth;     // core stroke width in pixels
    int glowLayers;      // wider, fainter strokes under the core
    double glowAlpha;    // opacity of each glow stroke
    double haloAlpha;    // opacity at the centre of the halo behind the spider
    double bodyScale;    // body size relative to the large drawing
    double margin;       // gap between icon edge and background square, px
    bool silkThread;     // a strand from the top edge to the spider
};

Style StyleFor(int size)
{
    if (size <= 16) return {1.1, 1.2, 1, 0.12, 0.0, 1.45, 0.0, false};
    if (size <= 24) return {1.06, 1.5, 1, 0.14, 0.12, 1.3, 0.0, false};
    if (size <= 32) return {1.04, 1.8, 2, 0.12, 0.2, 1.2, 1.0, false};
    if (size <= 48) return {1.0, 2.3, 3, 0.1, 0.25, 1.1, 1.5, true};
    return {1.0, size * 0.036, 7, 0.07, 0.3, 1.0, size * 0.03, true};
}

void SetColour(cairo_t* cr, Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void RoundedSquare(cairo_t* cr, double x, double y, double side, double radius)
{
    const double pi = M_PI;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + side - radius, y + radius, radius, -pi / 2, 0);
    cairo_arc(cr, x + side - radius, y + side - radius, radius, 0, pi / 2);
    cairo_arc(cr, x + radius, y + side - radius, radius, pi / 2, pi);
    cairo_arc(cr, x + radius, y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void DrawBackground(cairo_t* cr, int size, const Style& style)
{
    const double side = size - 2 * style.margin;
    RoundedSquare(cr, style.margin, style.margin, side, side * 0.2);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, size);
    cairo_pattern_add_color_stop_rgb(fill, 0, kBackgroundTop.r, kBackgroundTop.g, kBackgroundTop.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, kBackgroundBottom.r, kBackgroundBottom.g,
                                     kBackgroundBottom.b);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);

    // A faint cyan rim keeps the square visible on dark taskbars.
    SetColour(cr, kCyan, 0.35);
    cairo_set_line_width(cr, std::max(1.0, size / 64.0));
    cairo_stroke(cr);
}

// A soft cyan halo behind the spider.
void DrawHalo(cairo_t* cr, double cx, double cy, double radius, double alpha)
{
    if (alpha <= 0) return;
    cairo_pattern_t* halo = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(halo, 0, kCyan.r, kCyan.g, kCyan.b, alpha);
    cairo_pattern_add_color_stop_rgba(halo, 1, kCyan.r, kCyan.g, kCyan.b, 0.0);
    cairo_set_source(cr, halo);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(halo);
}

// Adds all eight legs to the current path; `unit` converts leg units to px.
void LegPaths(cairo_t* cr, double cx, double cy, double unit)
{
    for (const Leg& leg : kRightLegs) {
        for (double side : {1.0, -1.0}) {
            cairo_move_to(cr, cx + side * leg.hip.x * unit, cy + leg.hip.y * unit);
            cairo_line_to(cr, cx + side * leg.knee.x * unit, cy + leg.knee.y * unit);
            cairo_line_to(cr, cx + side * leg.foot.x * unit, cy + leg.foot.y * unit);
        }
    }
}

void DrawLegs(cairo_t* cr, double cx, double cy, double unit, const Style& style)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Glow: from the widest, faintest stroke inward.
    for (int layer = style.glowLayers; layer >= 1; --layer) {
        LegPaths(cr, cx, cy, unit);
        SetColour(cr, kCyan, style.glowAlpha);
        cairo_set_line_width(cr, style.legWidth * (1.0 + 4.0 * layer / style.glowLayers));
        cairo_stroke(cr);
    }
    LegPaths(cr, cx, cy, unit);
    SetColour(cr, kCyan, 1.0);
    cairo_set_line_width(cr, style.legWidth);
    cairo_stroke(cr);
    if (style.legWidth >= 2.0) {
        LegPaths(cr, cx, cy, unit);
        SetColour(cr, kPaleCyan, 0.9);
        cairo_set_line_width(cr, style.legWidth * 0.4);
        cairo_stroke(cr);
    }
}

// Fills an ellipse with a radial gradient lit from the upper left and leaves
// its outline as the current path.
void FillEllipse(cairo_t* cr, double cx, double cy, double rx, double ry, Rgb inner, Rgb outer)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* fill = cairo_pattern_create_radial(-0.3, -0.35, 0.05, 0, 0, 1);
    cairo_pattern_add_color_stop_rgb(fill, 0, inner.r, inner.g, inner.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, outer.r, outer.g, outer.b);
    cairo_set_source(cr, fill);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_restore(cr);
}

// Head-and-thorax above, abdomen below, both blue with a cyan rim.
void DrawBody(cairo_t* cr, double cx, double cy, double unit, const Style& style)
{
    const double b = unit * style.bodyScale;
    const double rim = std::max(0.8, style.legWidth * 0.45);
    const Rgb light{0.4, 0.66, 1.0};

    FillEllipse(cr, cx, cy + 0.115 * b, 0.095 * b, 0.125 * b, light, kBodyBlue);
    SetColour(cr, kCyan, 0.9);
    cairo_set_line_width(cr, rim);
    cairo_stroke(cr);

    FillEllipse(cr, cx, cy - 0.03 * b, 0.07 * b, 0.072 * b, light, kBodyDeep);
    SetColour(cr, kCyan, 0.9);
    cairo_set_line_width(cr, rim);
    cairo_stroke(cr);
}

void DrawSilkThread(cairo_t* cr, double cx, double topY, double bodyTopY, double width)
{
    cairo_move_to(cr, cx, topY);
    cairo_line_to(cr, cx, bodyTopY);
    SetColour(cr, kPaleCyan, 0.55);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void DrawIcon(cairo_t* cr, int size)
{
    const Style style = StyleFor(size);
    const double unit = size * style.spiderScale;
    const double cx = size * 0.5;
    const double cy = size * 0.5;

    DrawBackground(cr, size, style);
    if (style.silkThread)
        DrawSilkThread(cr, cx, style.margin + size * 0.04, cy - 0.09 * unit, style.legWidth * 0.35);
    DrawHalo(cr, cx, cy, size * 0.42, style.haloAlpha);
    DrawLegs(cr, cx, cy, unit, style);
    DrawBody(cr, cx, cy, unit, style);
}

bool DrawIconOnSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return false;
    const int size = cairo_image_surface_get_width(surface);
    if (size < 1 || cairo_image_surface_get_height(surface) != size) return false;

    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    DrawIcon(cr, size);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return drawn;
}

std::vector<unsigned char> RenderPng(int size)
{
    std::vector<unsigned char> png;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (!DrawIconOnSurface(surface) ||
        cairo_surface_write_to_png_stream(surface, AppendBytes, &png) != CAIRO_STATUS_SUCCESS)
        png.clear();
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace zuvo_icon
