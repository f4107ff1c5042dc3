#include "png_writer.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "options.h"

namespace preview {
namespace {

// A colour above its alpha is not a premultiplied pixel; clamping keeps the
// writer's division from running past 255.
uint32_t ValidPremultiplied(uint32_t pixel)
{
    const uint32_t alpha = pixel >> 24;
    uint32_t result = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        result |= std::min((pixel >> shift) & 0xFFu, alpha) << shift;
    }
    return result;
}

struct ImageSurface {
    cairo_surface_t* surface;
    ~ImageSurface() { cairo_surface_destroy(surface); }
};

}  // namespace

void WritePng(const std::string& path, int width, int height, const uint32_t* pixels)
{
    // Cairo's ARGB32 is the same premultiplied 0xAARRGGBB word; its PNG
    // writer un-premultiplies as it writes.
    ImageSurface image{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)};
    if (cairo_surface_status(image.surface) != CAIRO_STATUS_SUCCESS) {
        throw RunError("cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " image for " +
                       Shown(path));
    }
    cairo_surface_flush(image.surface);
    unsigned char* data = cairo_image_surface_get_data(image.surface);
    const int stride = cairo_image_surface_get_stride(image.surface);
    for (int row = 0; row < height; ++row) {
        uint32_t* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
        const uint32_t* in = pixels + static_cast<size_t>(row) * width;
        std::transform(in, in + width, out, ValidPremultiplied);
    }
    cairo_surface_mark_dirty(image.surface);
    const cairo_status_t status = cairo_surface_write_to_png(image.surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        throw RunError("cannot write " + Shown(path) + ": " + cairo_status_to_string(status));
    }
}

}  // namespace preview
