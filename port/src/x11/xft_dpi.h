// The screen DPI the desktop announces through the Xft.dpi resource.
#pragma once

namespace port::x11 {

constexpr int kDefaultDpi = 96;

// Xft.dpi from the RESOURCE_MANAGER string, found with Xlib's own resource
// matching so that "Xft*dpi" and "*dpi" count as GTK's fallback reads them.
// The value is read as a decimal number (leading digits only, whatever the
// locale) and rounded; a missing string or resource, a value that does not
// start with a number, or one outside 24..960 gives kDefaultDpi.
int DpiFromResources(const char* resourceManagerString);

}  // namespace port::x11
