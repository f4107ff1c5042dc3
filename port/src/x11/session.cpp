// Opening and closing the X11 desktop: GTK on an X display, the 32-bit ARGB
// visual the overlay needs, the extensions it uses, and the loop's sources.

#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

#include "backend.h"
#include "session.h"

namespace port::x11 {

namespace {

bool FindArgbVisual(X11Session& session) {
    XVisualInfo info{};
    if (!XMatchVisualInfo(session.display, session.screen, 32, TrueColor, &info)) return false;
    // The DIB's bytes are premultiplied BGRA: with these masks they are the
    // window's pixels as they stand.
    if (info.red_mask != 0xff0000 || info.green_mask != 0xff00 || info.blue_mask != 0xff) return false;
    session.visual = info.visual;
    session.colormap = XCreateColormap(session.display, session.root, info.visual, AllocNone);
    return true;
}

void InternAtoms(X11Session& session) {
    Display* display = session.display;
    session.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    session.utf8String = XInternAtom(display, "UTF8_STRING", False);
    session.netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    session.netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    session.netWmStateAbove = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    session.netWmStateSkipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    session.netWmStateSkipPager = XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
    session.netWmWindowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    session.netWmWindowTypeDnd = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DND", False);
    session.resourceManager = XInternAtom(display, "RESOURCE_MANAGER", False);
}

bool ProbeShape(Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XShapeQueryExtension(display, &eventBase, &errorBase)) return false;
    // Input shapes came with version 1.1.
    return XShapeQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 1));
}

void OnCompositedChanged(GdkScreen* screen, gpointer) {
    X11Session& session = Session();
    session.composited = gdk_screen_is_composited(screen);
    // The last frame goes out again the way the new state needs, blended or
    // cut to its solid pixels: a window showing an empty frame presents
    // nothing more, and would otherwise stand as a black rectangle.
    for (const auto& entry : session.overlays)
        if (const detail::Window* window = detail::LiveWindow(entry.first)) backend::Present(window->state);
}

void OnMonitorsChanged(GdkScreen*, gpointer) {
    X11Session& session = Session();
    if (!ReadMonitors(session)) return;
    // Each top-level window hears of it once, as Windows broadcasts it: the
    // colour depth and the screen's new size.
    const LPARAM size = MAKELPARAM(DisplayWidth(session.display, session.screen),
                                   DisplayHeight(session.display, session.screen));
    for (const auto& window : detail::Desk().windows)
        if (!window->destroying) detail::Queue(window->state.hwnd, WM_DISPLAYCHANGE, 32, size);
}

GdkFilterReturn FilterEvent(GdkXEvent* xevent, GdkEvent*, gpointer) {
    return HandleEvent(Session(), *static_cast<XEvent*>(xevent)) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// The root's events we need go alongside GDK's on the same connection: ORed
// into what is already selected, never replacing it.
void WatchRoot(X11Session& session) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(session.display, session.root, &attributes);
    XSelectInput(session.display, session.root,
                 attributes.your_event_mask | SubstructureNotifyMask | PropertyChangeMask);
}

}  // namespace

X11Session& Session() {
    static X11Session session;
    return session;
}

bool OpenSession() {
    X11Session& session = Session();
    // Under Wayland only XWayland will do: the overlay is an X window.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        session.failure = "needs an X11 display (DISPLAY is unset or cannot be opened; on Wayland, XWayland)";
        return false;
    }
    session.open = true;
    session.display = gdk_x11_get_default_xdisplay();
    session.screen = DefaultScreen(session.display);
    session.root = RootWindow(session.display, session.screen);
    if (!FindArgbVisual(session)) {
        session.failure = "the X display has no 32-bit ARGB visual";
        return false;
    }
    InternAtoms(session);
    session.hasShm = XShmQueryExtension(session.display);
    session.hasShape = ProbeShape(session.display);
    session.arrowCursor = XCreateFontCursor(session.display, XC_left_ptr);
    session.handCursor = XCreateFontCursor(session.display, XC_hand2);
    GdkScreen* screen = gdk_screen_get_default();
    session.composited = gdk_screen_is_composited(screen);
    g_signal_connect(screen, "composited-changed", G_CALLBACK(OnCompositedChanged), nullptr);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(OnMonitorsChanged), nullptr);
    g_signal_connect(screen, "size-changed", G_CALLBACK(OnMonitorsChanged), nullptr);
    WatchRoot(session);
    gdk_window_add_filter(nullptr, FilterEvent, nullptr);
    session.dpi = ReadDpi(session);
    ReadMonitors(session);
    StartLoop(session);
    return true;
}

void CloseSession() {
    X11Session& session = Session();
    if (!session.open) return;
    ReleaseMenu(session);
    ReleaseTray(session);
    for (auto& [hwnd, overlay] : session.overlays) ReleaseOverlay(session, overlay);
    session.overlays.clear();
    ReleaseLocks(session);
    StopLoop(session);
    gdk_window_remove_filter(nullptr, FilterEvent, nullptr);
    GdkScreen* screen = gdk_screen_get_default();
    g_signal_handlers_disconnect_by_func(screen, reinterpret_cast<gpointer>(OnCompositedChanged), nullptr);
    g_signal_handlers_disconnect_by_func(screen, reinterpret_cast<gpointer>(OnMonitorsChanged), nullptr);
    if (session.arrowCursor) XFreeCursor(session.display, session.arrowCursor);
    if (session.handCursor) XFreeCursor(session.display, session.handCursor);
    if (session.colormap) XFreeColormap(session.display, session.colormap);
    XSync(session.display, False);
    session = X11Session{};
}

}  // namespace port::x11
