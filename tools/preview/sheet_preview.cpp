/*
 * Draws every effect as a still frame with a label under it, onto one Cairo canvas that is saved
 * as a PNG. SheetPreview lays the effects out in a grid with the chosen painter, while
 * ComparePreview gives each effect a row with one tile per painter. Both go through
 * DrawBandedTile, which sets up a fresh application record, draws its frame, composites it and
 * adds the label. The simulated desktop is shared global state that is reset for each tile, so
 * tiles must be drawn one at a time. The output is reserved before drawing and committed only
 * after the PNG is written.
 */
#include "sheet_preview.h"

#include <cairo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame_preview.h"
#include "geometry/layout.h"
#include "interrupt.h"
#include "outputs.h"
#include "png_writer.h"
#include "scene/anchor_field.h"

namespace preview {
namespace {

static_assert(kSheetColumns * kSheetRows == kEffectCount, "one tile per effect");

// With the present sizes a banded tile is 427 + 48 = 475 pixels high, so the sheet measures
// 2800x950 and the comparison 1120x4750.
constexpr int kBandedTileHeight = kTileHeight + kLabelHeight;
constexpr int kSheetWidth = kSheetColumns * kTileWidth;
constexpr int kSheetHeight = kSheetRows * kBandedTileHeight;
constexpr int kCompareWidth = kCompareColumns * kTileWidth;
constexpr int kCompareHeight = kCompareRows * kBandedTileHeight;

// A moment at which every effect shows its parts well apart.
constexpr float kSheetTime = 2.4f;
// The anchor field the silk hangs from.
constexpr unsigned kSheetSeed = 7;
constexpr LONG kScreenWidth = 1920;
constexpr LONG kScreenHeight = 1080;
constexpr UINT kScreenDpi = 96;

constexpr const char* kLabelFont = "WenQuanYi Micro Hei";
constexpr double kLabelSize = 26.0;
constexpr double kNameSize = 18.0;
constexpr double kLabelGap = 12.0;  // between the parts of a label
constexpr uint32_t kLabelColour = 0xFFE6F4FFu;
constexpr uint32_t kNameColour = 0xFF7F93B0u;
constexpr uint32_t kCairoColour = 0xFFFFC26Eu;  // warm against the strands' cyan, so the sides never mix up
constexpr uint32_t kOwnColour = 0xFF46E6FFu;

void SetSourceColour(cairo_t* cr, uint32_t argb)
{
    // Cairo takes straight, not premultiplied, components from 0 to 1 and does the premultiplying
    // itself.
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0);
}

// A picture's canvas, filled with the background, released in one place.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          cr_(cairo_create(surface_))
    {
        // A failed surface makes cairo_create return a context in an error state, so this one
        // check covers both objects. The destructor does not run when a constructor throws, hence
        // the explicit Release.
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
            Release();
            throw RunError("cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " canvas");
        }
        SetSourceColour(cr_, kSheetBackground);
        cairo_paint(cr_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() { Release(); }

    cairo_t* Context() const { return cr_; }

    void WritePngTo(const std::string& path) const
    {
        const std::vector<uint32_t> pixels = Pixels();
        WritePng(path, width_, height_, pixels.data());
    }

private:
    void Release()
    {
        // The context goes first, since it draws on the surface. Clearing the pointers makes a
        // second call harmless.
        if (cr_) {
            cairo_destroy(cr_);
            cr_ = nullptr;
        }
        if (surface_) {
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
    }

    // The premultiplied pixels, rows top-down without padding.
    std::vector<uint32_t> Pixels() const
    {
        // Cairo may still hold pending drawing, so it must be flushed before the pixel memory is
        // read directly.
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        std::vector<uint32_t> pixels;
        pixels.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        for (int row = 0; row < height_; ++row) {
            // The stride is in bytes and may exceed width_ * 4, so each row is located by it and
            // only width_ pixels are copied.
            const auto* line = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
            pixels.insert(pixels.end(), line, line + width_);
        }
        return pixels;
    }

    int width_;
    int height_;
    // Must stay declared before cr_: members are initialised in declaration order, and the context
    // is created from this surface.
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// wchar_t holds whole code points on the hosts this tool builds for.
std::string Utf8(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text) {
        const auto c = static_cast<uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+83DC becomes E8 8F 9C.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A record as `frame` sets one up, around the centre of one 1920x1080
// desktop: the silk's hub is there with its anchors and neighbours, a cursor
// effect's pointer rests there with the lock-on closed.
void SetUpTile(SpiderApp& app, Effect effect, port::PainterKind painter)
{
    // The desktop is cleared first so that nothing carries over from the previous tile; painter,
    // monitor and pointer are then set before the layout is built.
    port::Reset();
    port::SetPainter(painter);
    port::SetMonitors({{{0, 0, kScreenWidth, kScreenHeight}, kScreenDpi}});
    port::SetPointer(kScreenWidth / 2, kScreenHeight / 2);
    // Reseeding for each tile restarts rand() at the same point, so both painters' tiles of an
    // effect begin from the same sequence.
    std::srand(kSheetSeed);
    app.effect = effect;
    RebuildLayout(app);
    // The focus is taken from the hub after the layout is rebuilt and before the neighbours are
    // updated, so they are worked out with the focus already in place.
    app.focusX = app.hubX;
    app.focusY = app.hubY;
    UpdateNeighbours(app);
    app.animTime = kSheetTime;
    app.effectFade = 1.0f;
    app.lockProgress = 1.0f;
    app.dragTension = 0.0f;
    app.cursorSeen = true;
}

// The frame, composited over the background as a desktop shows the overlay.
void DrawTile(cairo_t* cr, Effect effect, port::PainterKind painter, double x, double y)
{
    SpiderApp app;
    SetUpTile(app, effect, painter);
    std::vector<uint32_t> pixels = DrawFrame(app, nullptr);
    // The surface below is described with the tile's constants, so a smaller frame would make
    // Cairo read beyond the vector and a different width would skew the rows.
    if (app.surfaceWidth != kTileWidth || app.surfaceHeight != kTileHeight) {
        throw RunError("the frame of " + std::string(EffectName(effect)) + " is " + std::to_string(app.surfaceWidth) +
                       "x" + std::to_string(app.surfaceHeight) + ", not the tile's size");
    }
    // Cairo uses the vector's memory without copying it, so pixels must stay alive and unresized
    // until the paint is done.
    cairo_surface_t* frame = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, kTileWidth, kTileHeight,
                                                                 kTileWidth * static_cast<int>(sizeof(uint32_t)));
    cairo_set_source_surface(cr, frame, x, y);
    cairo_paint(cr);
    // This drops only our own reference. The context keeps the frame as its source until DrawLabel
    // sets a colour, so nothing may be painted with that source after this function returns.
    cairo_surface_destroy(frame);
}

double TextWidth(cairo_t* cr, const std::string& text, double size)
{
    // The result depends on the font face already selected on the context, and the new size stays
    // set. The advance is used rather than the ink width because that is how far the pen moves.
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

struct LabelPart {
    std::string text;
    double size;
    uint32_t colour;
};

// The parts one after another, centred in the band under a tile at (x, y).
void DrawLabel(cairo_t* cr, const std::vector<LabelPart>& parts, double x, double y)
{
    cairo_select_font_face(cr, kLabelFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    std::vector<double> widths;
    // Needs at least one part, as the size is unsigned. Two parts have one gap of 12, three have
    // two, 24 in all.
    double total = kLabelGap * static_cast<double>(parts.size() - 1);
    for (const LabelPart& part : parts) {
        widths.push_back(TextWidth(cr, part.text, part.size));
        total += widths.back();
    }
    // Parts and gaps totalling 300 in a 560 wide tile start 130 from its left edge.
    double left = x + (kTileWidth - total) / 2.0;
    // All parts share one baseline whatever their size. It lies 427 + 24 + 9.1 = 460.1 below the
    // tile's top; the 0.35 shifts it below the band's middle so that the letters look centred.
    const double baseline = y + kTileHeight + kLabelHeight / 2.0 + kLabelSize * 0.35;
    for (size_t i = 0; i < parts.size(); ++i) {
        cairo_set_font_size(cr, parts[i].size);
        SetSourceColour(cr, parts[i].colour);
        cairo_move_to(cr, left, baseline);
        cairo_show_text(cr, parts[i].text.c_str());
        left += widths[i] + kLabelGap;
    }
}

// The menu label and, dimmer, the effect's name.
std::vector<LabelPart> EffectLabel(Effect effect)
{
    return {{Utf8(kEffectLabels[effect]), kLabelSize, kLabelColour}, {EffectName(effect), kNameSize, kNameColour}};
}

// The frame and its label band, the tile's top-left corner at (x, y).
void DrawBandedTile(cairo_t* cr, Effect effect, port::PainterKind painter, const std::vector<LabelPart>& label,
                    double x, double y)
{
    // Checked before each tile, so a stop request waits for one frame at most and leaves by
    // exception, before the PNG is written.
    StopIfInterrupted();
    DrawTile(cr, effect, painter, x, y);
    DrawLabel(cr, label, x, y);
}

}  // namespace

void SheetPreview(const SheetOptions& options)
{
    Outputs outputs;
    const std::string path = outputs.Reserve(options.out);

    const Canvas canvas(kSheetWidth, kSheetHeight);
    for (int e = 0; e < kEffectCount; ++e) {
        const auto effect = static_cast<Effect>(e);
        // Effect 7 lands in column 2, row 1, with its corner at (1120, 475).
        DrawBandedTile(canvas.Context(), effect, options.painter, EffectLabel(effect), (e % kSheetColumns) * kTileWidth,
                       (e / kSheetColumns) * kBandedTileHeight);
    }
    canvas.WritePngTo(path);
    outputs.Commit();
}

void ComparePreview(const CompareOptions& options)
{
    Outputs outputs;
    const std::string path = outputs.Reserve(options.out);

    const Canvas canvas(kCompareWidth, kCompareHeight);
    for (int e = 0; e < kEffectCount; ++e) {
        const auto effect = static_cast<Effect>(e);
        std::vector<LabelPart> cairo = EffectLabel(effect);
        // Copied before either painter's name is inserted, so each label leads with its own name
        // only.
        std::vector<LabelPart> own = cairo;
        cairo.insert(cairo.begin(), {"Cairo", kLabelSize, kCairoColour});
        own.insert(own.begin(), {"ours", kLabelSize, kOwnColour});
        const double y = e * kBandedTileHeight;
        DrawBandedTile(canvas.Context(), effect, port::PainterKind::Cairo, cairo, kCairoColumn * kTileWidth, y);
        DrawBandedTile(canvas.Context(), effect, port::PainterKind::Own, own, kOwnColumn * kTileWidth, y);
    }
    canvas.WritePngTo(path);
    outputs.Commit();
}

}  // namespace preview
