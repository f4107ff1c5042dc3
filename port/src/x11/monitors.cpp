// The display's layout and DPI as the program sees them: RandR's monitors,
// the primary first, and one DPI for all of them, the desktop's configured
// Xft.dpi as GTK reads it.

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include "session.h"
#include "x11/xft_dpi.h"

namespace port::x11 {

namespace {

std::vector<MonitorSpec> QueryMonitors(X11Session& session) {
    std::vector<MonitorSpec> monitors;
    const UINT dpi = static_cast<UINT>(session.dpi);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(session.display, &eventBase, &errorBase) &&
        XRRQueryVersion(session.display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* infos = XRRGetMonitors(session.display, session.root, True, &count);
        for (int i = 0; infos && i < count; ++i) {
            const XRRMonitorInfo& info = infos[i];
            const MonitorSpec monitor{RECT{info.x, info.y, info.x + info.width, info.y + info.height}, dpi};
            if (info.primary)
                monitors.insert(monitors.begin(), monitor);
            else
                monitors.push_back(monitor);
        }
        if (infos) XRRFreeMonitors(infos);
    }
    // Without RandR 1.5, or with no monitor active, the screen is one.
    if (monitors.empty()) {
        const int width = DisplayWidth(session.display, session.screen);
        const int height = DisplayHeight(session.display, session.screen);
        monitors.push_back(MonitorSpec{RECT{0, 0, width, height}, dpi});
    }
    return monitors;
}

bool SameLayout(const std::vector<MonitorSpec>& a, const std::vector<MonitorSpec>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const RECT &x = a[i].rect, &y = b[i].rect;
        if (x.left != y.left || x.top != y.top || x.right != y.right || x.bottom != y.bottom || a[i].dpi != b[i].dpi)
            return false;
    }
    return true;
}

}  // namespace

bool ReadMonitors(X11Session& session) {
    std::vector<MonitorSpec> monitors = QueryMonitors(session);
    detail::Desktop& desk = detail::Desk();
    if (SameLayout(monitors, desk.monitors) && !desk.monitorHandles.empty()) return false;
    detail::ReplaceMonitors(desk, monitors);
    return true;
}

// Read from the root's property each time: Xlib's copy is the one from when
// the display was opened.
int ReadDpi(X11Session& session) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(session.display, session.root, session.resourceManager, 0, 1 << 20, False,
                                          XA_STRING, &type, &format, &count, &remaining, &data);
    const bool found = status == Success && type == XA_STRING && format == 8 && data;
    const int dpi = DpiFromResources(found ? reinterpret_cast<const char*>(data) : nullptr);
    if (data) XFree(data);
    return dpi;
}

void UpdateDpi(X11Session& session) {
    const int dpi = ReadDpi(session);
    if (dpi == session.dpi) return;
    session.dpi = dpi;
    for (MonitorSpec& monitor : detail::Desk().monitors) monitor.dpi = static_cast<UINT>(dpi);
}

}  // namespace port::x11
