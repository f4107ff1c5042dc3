// Xft.dpi through the Xrm database: no display needed, only libX11.

#include "x11/xft_dpi.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <charconv>
#include <cmath>
#include <string>

namespace port::x11 {

namespace {

constexpr double kMinDpi = 24.0;
constexpr double kMaxDpi = 960.0;

// The resource's text, or empty when the database lacks it.
std::string LookUpXftDpi(XrmDatabase database) {
    char* type = nullptr;
    XrmValue value = {};
    if (!XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) || !value.addr) return {};
    std::string text(value.addr, value.size);
    // The stored size counts the terminating NUL.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Leading decimal number, like the strtod Xft uses but without the locale's
// decimal comma; kDefaultDpi when there is none or it is out of range.
int ParseDpi(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return kDefaultDpi;
    double dpi = 0.0;
    auto parsed = std::from_chars(text.data() + start, text.data() + text.size(), dpi);
    if (parsed.ec != std::errc()) return kDefaultDpi;
    double rounded = std::round(dpi);
    // Written so that NaN fails too.
    if (!(rounded >= kMinDpi && rounded <= kMaxDpi)) return kDefaultDpi;
    return static_cast<int>(rounded);
}

}  // namespace

int DpiFromResources(const char* resourceManagerString) {
    if (!resourceManagerString) return kDefaultDpi;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resourceManagerString);
    if (!database) return kDefaultDpi;
    std::string text = LookUpXftDpi(database);
    XrmDestroyDatabase(database);
    return ParseDpi(text);
}

}  // namespace port::x11
