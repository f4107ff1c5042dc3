// zuvo's application icon, drawn with Cairo at any size: a glowing cyan
// spider on a dark-blue rounded square. zuvo-icon writes it to files; the
// X11 tray draws it at the size the tray asks for.
#pragma once

#include <cairo.h>

#include <vector>

namespace zuvo_icon {

// Draws the icon into the square (0, 0)-(size, size) of `cr`'s user space,
// over whatever is there. Sizes up to 48 px get a simplified drawing.
void DrawIcon(cairo_t* cr, int size);

// Clears `surface` and draws the icon filling it. The surface must be a
// square ARGB32 image surface of at least 1 px: any other is left untouched
// and gives false, as does a failure inside Cairo.
bool DrawIconOnSurface(cairo_surface_t* surface);

// The icon at `size` px as a 32-bit RGBA PNG file's bytes; empty on failure.
std::vector<unsigned char> RenderPng(int size);

}  // namespace zuvo_icon
