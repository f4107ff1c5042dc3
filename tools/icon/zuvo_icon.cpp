// zuvo-icon: draws zuvo's application icon (a glowing cyan spider on a
// dark-blue rounded square) at seven sizes and writes them as one .ico file,
// each image a 32-bit PNG. The result is committed as res/zuvo.ico, so a
// Windows build needs nothing but its compiler.
//
// Usage: zuvo-icon OUT.ico
#include <cairo.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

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

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Renders one size and returns it as PNG bytes (empty on failure).
std::vector<unsigned char> RenderPng(int size)
{
    std::vector<unsigned char> png;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    DrawIcon(cr, size);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (!drawn || cairo_surface_write_to_png_stream(surface, AppendBytes, &png) != CAIRO_STATUS_SUCCESS)
        png.clear();
    cairo_surface_destroy(surface);
    return png;
}

void PutU8(std::vector<unsigned char>& out, unsigned value) { out.push_back(value & 0xFF); }

void PutU16(std::vector<unsigned char>& out, unsigned value)
{
    PutU8(out, value);
    PutU8(out, value >> 8);
}

void PutU32(std::vector<unsigned char>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// ICONDIR, then one 16-byte ICONDIRENTRY per image, then the PNG payloads.
std::vector<unsigned char> BuildIco(const std::vector<std::vector<unsigned char>>& pngs)
{
    constexpr uint32_t kHeaderSize = 6;
    constexpr uint32_t kEntrySize = 16;
    std::vector<unsigned char> ico;
    PutU16(ico, 0);  // reserved
    PutU16(ico, 1);  // type: icon
    PutU16(ico, static_cast<unsigned>(pngs.size()));
    uint32_t offset = kHeaderSize + kEntrySize * static_cast<uint32_t>(pngs.size());
    for (size_t i = 0; i < pngs.size(); ++i) {
        const int size = kSizes[i];
        PutU8(ico, size >= 256 ? 0 : size);  // width; 0 means 256
        PutU8(ico, size >= 256 ? 0 : size);  // height
        PutU8(ico, 0);                        // no palette
        PutU8(ico, 0);                        // reserved
        PutU16(ico, 1);                       // colour planes
        PutU16(ico, 32);                      // bits per pixel
        PutU32(ico, static_cast<uint32_t>(pngs[i].size()));
        PutU32(ico, offset);
        offset += static_cast<uint32_t>(pngs[i].size());
    }
    for (const auto& png : pngs) ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

// Writes to a temporary file beside `path` and renames it into place, so a
// failure never leaves a half-written icon behind. Returns an error message,
// empty on success.
std::string WriteAtomically(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return "cannot create a file beside " + path + ": " + std::strerror(errno);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        return "cannot write " + temp + ": " + std::strerror(err);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        unlink(temp.c_str());
        return "cannot write " + path;
    }
    // mkstemp creates the file for its owner only; give it the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return "cannot rename " + temp + " to " + path + ": " + std::strerror(err);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: zuvo-icon OUT.ico\n");
        return 2;
    }
    std::vector<std::vector<unsigned char>> pngs;
    for (int size : kSizes) {
        pngs.push_back(RenderPng(size));
        if (pngs.back().empty()) {
            std::fprintf(stderr, "zuvo-icon: cannot render the %d px image\n", size);
            return 1;
        }
    }
    const std::string error = WriteAtomically(argv[1], BuildIco(pngs));
    if (!error.empty()) {
        std::fprintf(stderr, "zuvo-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
