// The application icon's drawing as the tray uses it: onto a surface of the
// size the tray asks for, and as PNG bytes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "icon_art.h"

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Cairo hands back a non-null surface even when creation fails, one that carries an error status,
// so the deleter has something to release in that case too. The test of refused surfaces gets its
// failed surface this way.
Surface ImageSurface(cairo_format_t format, int width, int height)
{
    return {cairo_image_surface_create(format, width, height), cairo_surface_destroy};
}

// Every byte of the surface's pixel rows, without the stride's padding.
std::vector<unsigned char> Bytes(cairo_surface_t* surface)
{
    // Cairo requires a flush before the pixel memory is read directly, because drawing may still
    // be pending.
    cairo_surface_flush(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // This is the smallest stride Cairo accepts for the width, so a 22 pixel ARGB32 row counts 88
    // bytes whatever the surface's own stride is. A surface of no height skips the loop and gives
    // an empty vector.
    const int rowBytes = cairo_format_stride_for_width(cairo_image_surface_get_format(surface),
                                                       cairo_image_surface_get_width(surface));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> bytes;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + y * stride;
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return bytes;
}

int AlphaAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // ARGB32 is a 32-bit word in the machine's byte order with alpha in the top eight bits, so
    // copying the whole word and shifting works on either order. 0xFF000000 gives 255. The offset
    // of four bytes per pixel suits 32-bit formats only.
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, sizeof pixel);
    return static_cast<int>(pixel >> 24);
}

// Opaque red over the whole surface, so a drawing that skips the clear or
// writes where it should not shows.
void PaintRed(cairo_surface_t* surface)
{
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

struct RefusedSurface {
    const char* name;
    cairo_format_t format;
    int width, height;
};

TEST(IconArt, DrawIconOnSurface_SurfaceItCannotFill_RefusedAndUntouched)
{
    const RefusedSurface cases[] = {
        {"wider than high", CAIRO_FORMAT_ARGB32, 24, 22},
        {"no alpha", CAIRO_FORMAT_RGB24, 22, 22},
        {"alpha only", CAIRO_FORMAT_A8, 22, 22},
        {"empty", CAIRO_FORMAT_ARGB32, 0, 0},
    };
    for (const RefusedSurface& c : cases) {
        SCOPED_TRACE(c.name);
        const Surface surface = ImageSurface(c.format, c.width, c.height);
        PaintRed(surface.get());
        const std::vector<unsigned char> before = Bytes(surface.get());
        EXPECT_FALSE(zuvo_icon::DrawIconOnSurface(surface.get()));
        EXPECT_EQ(Bytes(surface.get()), before);
    }
    // A negative size makes Cairo return an error surface, which has no pixels to compare, so just
    // the refusal is checked.
    const Surface failed = ImageSurface(CAIRO_FORMAT_ARGB32, -1, -1);
    EXPECT_FALSE(zuvo_icon::DrawIconOnSurface(failed.get()));
    // A recording surface is valid and has alpha but keeps drawing commands instead of pixel rows,
    // so it must be refused for its type rather than its status.
    const Surface recording{cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr),
                            cairo_surface_destroy};
    EXPECT_FALSE(zuvo_icon::DrawIconOnSurface(recording.get()));
    EXPECT_FALSE(zuvo_icon::DrawIconOnSurface(nullptr));
}

// A tray keeps one surface and redraws it when its size stays the same.
TEST(IconArt, DrawIconOnSurface_ReusedSurface_SameAsFreshOne)
{
    const Surface fresh = ImageSurface(CAIRO_FORMAT_ARGB32, 22, 22);
    ASSERT_TRUE(zuvo_icon::DrawIconOnSurface(fresh.get()));
    const Surface reused = ImageSurface(CAIRO_FORMAT_ARGB32, 22, 22);
    // A new image surface starts out transparent. If the second drawing blended over old content,
    // red would stay in the rounded corners and the bytes would differ from the fresh surface.
    PaintRed(reused.get());
    ASSERT_TRUE(zuvo_icon::DrawIconOnSurface(reused.get()));
    EXPECT_EQ(Bytes(reused.get()), Bytes(fresh.get()));
}

// Trays ask for sizes zuvo-icon never writes. At each the icon fills the
// surface: its middle is covered, its rounded corner is not.
TEST(IconArt, DrawIconOnSurface_TraySizes_FillsTheSurface)
{
    // At size 16 the opaque samples are pixels 4, 8 and 12 on the diagonal and the corner samples
    // are 0 and 15. The corner limit of 64 leaves room for an antialiased edge covering up to a
    // quarter of the pixel.
    for (int size : {16, 20, 22, 30, 40, 96}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Surface surface = ImageSurface(CAIRO_FORMAT_ARGB32, size, size);
        ASSERT_TRUE(zuvo_icon::DrawIconOnSurface(surface.get()));
        EXPECT_EQ(AlphaAt(surface.get(), size / 2, size / 2), 255);
        EXPECT_EQ(AlphaAt(surface.get(), size / 4, size / 4), 255);
        EXPECT_EQ(AlphaAt(surface.get(), 3 * size / 4, 3 * size / 4), 255);
        EXPECT_LT(AlphaAt(surface.get(), 0, 0), 64);
        EXPECT_LT(AlphaAt(surface.get(), size - 1, size - 1), 64);
    }
}

// The read position over bytes owned elsewhere. The vector is held by reference, so it must
// outlive the reader.
struct PngReader {
    const std::vector<unsigned char>& bytes;
    size_t at = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    // The subtraction cannot wrap, because `at` grows only by lengths that passed this check. With
    // 100 bytes and `at` at 96, a request for 8 finds 4 left and fails without moving the
    // position.
    if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

TEST(IconArt, RenderPng_TraySize_DecodesAtThatSize)
{
    const std::vector<unsigned char> png = zuvo_icon::RenderPng(22);
    PngReader reader{png};
    const Surface decoded{cairo_image_surface_create_from_png_stream(ReadBytes, &reader),
                          cairo_surface_destroy};
    ASSERT_EQ(cairo_surface_status(decoded.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(decoded.get()), 22);
    EXPECT_EQ(cairo_image_surface_get_height(decoded.get()), 22);
    // Cairo decodes a PNG without an alpha channel as RGB24, so this format also shows that the
    // transparency was stored.
    EXPECT_EQ(cairo_image_surface_get_format(decoded.get()), CAIRO_FORMAT_ARGB32);
}

TEST(IconArt, RenderPng_SizeBelowOnePixel_Empty)
{
    EXPECT_TRUE(zuvo_icon::RenderPng(0).empty());
    EXPECT_TRUE(zuvo_icon::RenderPng(-16).empty());
}

}  // namespace
