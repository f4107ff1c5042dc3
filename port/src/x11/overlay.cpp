// Our layered windows on the X server: override-redirect windows on the
// 32-bit ARGB visual, given the presented pixels through shared memory, an
// input shape that lets the mouse through where Windows would, and a
// bounding shape from the pixels where no compositing manager blends them.

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "backend.h"
#include "session.h"
#include "x11/alpha_shape.h"

namespace port::x11 {

namespace {

Overlay* FindOverlay(X11Session& session, HWND hwnd) {
    auto found = session.overlays.find(hwnd);
    return found == session.overlays.end() ? nullptr : &found->second;
}

Overlay* OverlayOfWindow(X11Session& session, Window xid) {
    for (auto& [hwnd, overlay] : session.overlays)
        if (overlay.xid == xid) return &overlay;
    return nullptr;
}

void SetAtomProperty(X11Session& session, Window xid, Atom property, const Atom* values, int count) {
    XChangeProperty(session.display, xid, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

// Name and class for tools that look for it; no focus, no taskbar or pager
// entry, above others; a surface outside window management.
void SetHints(X11Session& session, Window xid) {
    static const char kName[] = "zuvo";
    XStoreName(session.display, xid, kName);
    XChangeProperty(session.display, xid, session.netWmName, session.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kName), sizeof(kName) - 1);
    XClassHint classHint{const_cast<char*>(kName), const_cast<char*>(kName)};
    XSetClassHint(session.display, xid, &classHint);
    XWMHints wmHints{};
    wmHints.flags = InputHint;
    wmHints.input = False;
    XSetWMHints(session.display, xid, &wmHints);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(session.display, xid, session.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom states[] = {session.netWmStateAbove, session.netWmStateSkipTaskbar, session.netWmStateSkipPager};
    SetAtomProperty(session, xid, session.netWmState, states, 3);
    SetAtomProperty(session, xid, session.netWmWindowType, &session.netWmWindowTypeDnd, 1);
}

void CombineShape(X11Session& session, const Overlay& overlay, int kind, const std::vector<ShapeRect>& rects,
                  int operation) {
    std::vector<XRectangle> xrects;
    xrects.reserve(rects.size());
    for (const ShapeRect& rect : rects)
        xrects.push_back(XRectangle{static_cast<short>(rect.x), static_cast<short>(rect.y),
                                    static_cast<unsigned short>(rect.width), static_cast<unsigned short>(rect.height)});
    XShapeCombineRectangles(session.display, overlay.xid, kind, 0, 0, xrects.data(), static_cast<int>(xrects.size()),
                            operation, YXBanded);
}

void SetShape(X11Session& session, const Overlay& overlay, int kind, const std::vector<ShapeRect>& rects) {
    CombineShape(session, overlay, kind, rects, ShapeSet);
}

// The whole window's pixels.
ShapeRect Whole(const WindowState& state) { return ShapeRect{0, 0, state.width, state.height}; }

bool IsWhole(const ShapeRect& area, const WindowState& state) {
    return area.x <= 0 && area.y <= 0 && area.x + area.width >= state.width && area.y + area.height >= state.height;
}

// The parts of the window the last present changed, within the window.
std::vector<ShapeRect> Damaged(const WindowState& state) {
    std::vector<ShapeRect> parts;
    for (const RECT& part : state.damageParts) {
        const int left = std::max<int>(part.left, 0), top = std::max<int>(part.top, 0);
        const int right = std::min<int>(part.right, state.width);
        const int bottom = std::min<int>(part.bottom, state.height);
        if (right > left && bottom > top) parts.push_back(ShapeRect{left, top, right - left, bottom - top});
    }
    return parts;
}

bool HoldsPixels(const WindowState& state) {
    return !state.pixels.empty() && state.pixels.size() == static_cast<size_t>(state.width) * state.height;
}

// Sends what a shape change holds so far: the shown part first, then the
// rest taken out.
void SendChange(X11Session& session, const Overlay& overlay, int kind, ShapeChange& change) {
    if (!change.shown.empty()) CombineShape(session, overlay, kind, change.shown, ShapeUnion);
    if (!change.clear.empty()) CombineShape(session, overlay, kind, change.clear, ShapeSubtract);
    change.shown.clear();
    change.clear.clear();
}

// A shape of the window's pixels, from scratch for the whole window, else
// brought up to date within the changed parts alone. Parts come in bands of
// rows, left to right; bands going down share one pair of requests.
void ReshapeFor(X11Session& session, const Overlay& overlay, int kind, const WindowState& state,
                const std::vector<ShapeRect>& changed, uint8_t minAlpha) {
    if (std::any_of(changed.begin(), changed.end(), [&](const ShapeRect& part) { return IsWhole(part, state); })) {
        SetShape(session, overlay, kind, AlphaShape(state.pixels.data(), state.width, state.height, minAlpha));
        return;
    }
    ShapeChange change;
    int reached = std::numeric_limits<int>::min();  // the rows the lists hold end here
    for (size_t first = 0; first < changed.size();) {
        const ShapeRect& band = changed[first];
        size_t end = first + 1;
        while (end < changed.size() && changed[end].y == band.y && changed[end].height == band.height &&
               changed[end].x >= changed[end - 1].x + changed[end - 1].width)
            ++end;
        // A band above rows already listed would break the lists' order.
        if (band.y < reached) SendChange(session, overlay, kind, change);
        AddAlphaShapeChange(change, state.pixels.data(), state.width, state.height, &band,
                            static_cast<int>(end - first), minAlpha);
        reached = band.y + band.height;
        first = end;
    }
    SendChange(session, overlay, kind, change);
}

void CreateOverlay(X11Session& session, Overlay& overlay, const WindowState& state) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = session.colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;  // transparent: nothing flashes when it maps
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask;
    overlay.width = std::max(state.width, 1);
    overlay.height = std::max(state.height, 1);
    overlay.x = state.x;
    overlay.y = state.y;
    overlay.xid = XCreateWindow(session.display, session.root, overlay.x, overlay.y, overlay.width, overlay.height, 0,
                                32, InputOutput, session.visual,
                                CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask,
                                &attributes);
    overlay.gc = XCreateGC(session.display, overlay.xid, 0, nullptr);
    overlay.shm.shmid = -1;
    SetHints(session, overlay.xid);
    if (session.hasShape) {
        // Nothing shows and nothing is taken until the first present.
        SetShape(session, overlay, ShapeInput, {});
        overlay.inputEmpty = true;
        if (!session.composited) {
            SetShape(session, overlay, ShapeBounding, {});
            overlay.bounded = true;
        }
    }
}

void ReleaseImage(X11Session& session, Overlay& overlay) {
    if (overlay.shmAttached) {
        XShmDetach(session.display, &overlay.shm);
        XSync(session.display, False);
        overlay.shmAttached = false;
    }
    if (overlay.image) {
        if (overlay.shm.shmaddr) {
            shmdt(overlay.shm.shmaddr);
            overlay.shm.shmaddr = nullptr;
        } else {
            std::free(overlay.image->data);
        }
        overlay.image->data = nullptr;
        XDestroyImage(overlay.image);
        overlay.image = nullptr;
    }
    overlay.shm.shmid = -1;
}

bool MakeShmImage(X11Session& session, Overlay& overlay, int width, int height) {
    overlay.image = XShmCreateImage(session.display, session.visual, 32, ZPixmap, nullptr, &overlay.shm, width, height);
    if (!overlay.image) return false;
    overlay.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(overlay.image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (overlay.shm.shmid < 0) return false;
    overlay.shm.shmaddr = overlay.image->data = static_cast<char*>(shmat(overlay.shm.shmid, nullptr, 0));
    // Marked for removal at once: it goes when both sides detach, however we end.
    shmctl(overlay.shm.shmid, IPC_RMID, nullptr);
    if (overlay.shm.shmaddr == reinterpret_cast<char*>(-1)) {
        overlay.shm.shmaddr = nullptr;
        overlay.image->data = nullptr;
        return false;
    }
    overlay.shm.readOnly = True;
    // A server that offers shared memory may still not reach ours (a remote
    // display, another IPC namespace): it refuses the attach, and then every
    // frame goes out the plain way.
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XShmAttach(session.display, &overlay.shm);
    overlay.shmAttached = gdk_x11_display_error_trap_pop(display) == 0;
    if (!overlay.shmAttached) session.hasShm = false;
    return overlay.shmAttached;
}

bool MakePlainImage(X11Session& session, Overlay& overlay, int width, int height) {
    char* data = static_cast<char*>(std::calloc(static_cast<size_t>(width) * height, 4));
    if (!data) return false;
    overlay.image = XCreateImage(session.display, session.visual, 32, ZPixmap, 0, data, width, height, 32, width * 4);
    if (!overlay.image) std::free(data);
    return overlay.image != nullptr;
}

// An image of the window's size; shared memory where the server offers it.
bool EnsureImage(X11Session& session, Overlay& overlay, int width, int height) {
    if (overlay.image && overlay.image->width == width && overlay.image->height == height) return true;
    ReleaseImage(session, overlay);
    if (session.hasShm && MakeShmImage(session, overlay, width, height)) return true;
    ReleaseImage(session, overlay);
    return MakePlainImage(session, overlay, width, height);
}

// Without a compositor the server shows the bytes as colours: each kept
// pixel goes out at its own colour, not darkened by its alpha.
uint32_t Unpremultiplied(uint32_t pixel) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == 0 || alpha == 255) return pixel;
    auto channel = [&](int shift) { return std::min<uint32_t>(255, (((pixel >> shift) & 0xff) * 255 + alpha / 2) / alpha); };
    return (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

void FillImage(const X11Session& session, Overlay& overlay, const WindowState& state, const ShapeRect& area) {
    auto* out = reinterpret_cast<uint32_t*>(overlay.image->data);
    const int stride = overlay.image->bytes_per_line / 4;
    for (int row = area.y; row < area.y + area.height; ++row) {
        const uint32_t* from = state.pixels.data() + static_cast<size_t>(row) * state.width + area.x;
        uint32_t* to = out + static_cast<size_t>(row) * stride + area.x;
        if (session.composited) {
            std::memcpy(to, from, static_cast<size_t>(area.width) * 4);
        } else {
            for (int column = 0; column < area.width; ++column) to[column] = Unpremultiplied(from[column]);
        }
    }
}

// The image's pixels in area go to the same place in the window.
void PutImage(X11Session& session, Overlay& overlay, const ShapeRect& area) {
    const unsigned width = area.width, height = area.height;
    if (overlay.shmAttached)
        XShmPutImage(session.display, overlay.xid, overlay.gc, overlay.image, area.x, area.y, area.x, area.y, width,
                     height, False);
    else
        XPutImage(session.display, overlay.xid, overlay.gc, overlay.image, area.x, area.y, area.x, area.y, width,
                  height);
}

void Place(X11Session& session, Overlay& overlay, const WindowState& state) {
    const int width = std::max(state.width, 1), height = std::max(state.height, 1);
    if (state.x == overlay.x && state.y == overlay.y && width == overlay.width && height == overlay.height) return;
    XMoveResizeWindow(session.display, overlay.xid, state.x, state.y, width, height);
    overlay.x = state.x;
    overlay.y = state.y;
    overlay.width = width;
    overlay.height = height;
}

// The bounding shape: none while a compositor blends the window, else its
// solid pixels. A bounding shape set from earlier pixels needs only the
// changed area redone.
void ShapeBoundingFor(X11Session& session, Overlay& overlay, const WindowState& state,
                      const std::vector<ShapeRect>& changed) {
    if (!session.hasShape) return;
    if (session.composited) {
        if (overlay.bounded) XShapeCombineMask(session.display, overlay.xid, ShapeBounding, 0, 0, None, ShapeSet);
        overlay.bounded = false;
        return;
    }
    ReshapeFor(session, overlay, ShapeBounding, state, overlay.bounded ? changed : std::vector{Whole(state)},
               kOpaqueAlpha);
    overlay.bounded = true;
}

// The input shape: nothing while the window is mouse-transparent, else the
// pixels that show. Set from earlier pixels, it needs only the changed area
// redone. A window resized ahead of its next present keeps its shape until
// pixels of the new size come.
void ShapeInputFor(X11Session& session, Overlay& overlay, const WindowState& state,
                   const std::vector<ShapeRect>& changed) {
    if (!session.hasShape) return;
    const bool transparent = (state.exStyle & WS_EX_TRANSPARENT) != 0 || state.pixels.empty();
    if (transparent) {
        if (!overlay.inputEmpty) SetShape(session, overlay, ShapeInput, {});
        overlay.inputEmpty = true;
        return;
    }
    if (!HoldsPixels(state) || (!overlay.inputEmpty && changed.empty())) return;
    ReshapeFor(session, overlay, ShapeInput, state, overlay.inputEmpty ? std::vector{Whole(state)} : changed,
               kInputAlpha);
    overlay.inputEmpty = false;
}

// The server reads the image for a shared-memory put while it handles the
// request. Any reply or event since the last put (the pointer query each
// tick makes, for one) says it has; else one round trip makes sure.
void AwaitLastPut(X11Session& session, const Overlay& overlay) {
    const auto ahead = static_cast<long>(overlay.lastPut - LastKnownRequestProcessed(session.display));
    if (ahead > 0) XSync(session.display, False);
}

// The image and the bounding shape brought up to the window's pixels: the
// damaged parts alone while the image holds the last frame the way this
// desktop takes it, else all of it.
void ShowPixels(X11Session& session, Overlay& overlay, const WindowState& state,
                const std::vector<ShapeRect>& damaged) {
    const bool holdsLast = overlay.presented && overlay.image && overlay.image->width == state.width &&
                           overlay.image->height == state.height && overlay.filledComposited == session.composited;
    if (!EnsureImage(session, overlay, state.width, state.height)) return;
    const std::vector<ShapeRect> parts = holdsLast ? damaged : std::vector{Whole(state)};
    if (parts.empty()) return;
    if (overlay.shmAttached && overlay.presented) AwaitLastPut(session, overlay);
    for (const ShapeRect& part : parts) FillImage(session, overlay, state, part);
    ShapeBoundingFor(session, overlay, state, parts);
    for (const ShapeRect& part : parts) PutImage(session, overlay, part);
    overlay.lastPut = NextRequest(session.display) - 1;
    overlay.presented = true;
    overlay.filledComposited = session.composited;
}

// A mapped window that is not override-redirect: one a window manager
// manages, or would.
bool IsShownManaged(X11Session& session, Window xid) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(session.display, xid, &attributes) && attributes.map_state == IsViewable &&
           !attributes.override_redirect;
}

// Topmost means above every managed window, not above override-redirect
// ones: a screen locker, a menu, a tooltip or a notification belongs on top
// of us. So the overlay goes right above the highest shown managed window,
// under whatever stands above that (or to the bottom when there is none),
// and stays put when it is there already.
void StackAboveManaged(X11Session& session, Overlay& overlay) {
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(session.display, session.root, &rootReturn, &parent, &children, &count)) {
        // Bottom to top; the windows above the overlay are looked at first.
        std::optional<unsigned> ours, managed;
        for (unsigned i = count; i-- > 0 && !(ours && managed);) {
            if (children[i] == overlay.xid)
                ours = i;
            else if (!managed && !OverlayOfWindow(session, children[i]) && IsShownManaged(session, children[i]))
                managed = i;
        }
        if (managed && ours != *managed + 1) {
            XWindowChanges changes{};
            changes.sibling = children[*managed];
            changes.stack_mode = Above;
            XConfigureWindow(session.display, overlay.xid, CWSibling | CWStackMode, &changes);
        } else if (!managed && ours != 0u) {
            XLowerWindow(session.display, overlay.xid);
        }
        if (children) XFree(children);
    }
    // A window that went meanwhile is no fault of ours.
    gdk_x11_display_error_trap_pop_ignored(display);
    overlay.restacked = false;
}

void ShowOrHide(X11Session& session, Overlay& overlay, const WindowState& state) {
    if (state.visible && !overlay.mapped) {
        StackAboveManaged(session, overlay);
        XMapWindow(session.display, overlay.xid);
    } else if (!state.visible && overlay.mapped) {
        XUnmapWindow(session.display, overlay.xid);
    }
    overlay.mapped = state.visible;
}

void QueuePointer(const XEvent& event) {
    switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
            if (event.xbutton.button != Button1) return;
            detail::QueueInput(event.type == ButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                               POINT{event.xbutton.x_root, event.xbutton.y_root}, event.type == ButtonPress);
            return;
        case MotionNotify: {
            const POINT at{event.xmotion.x_root, event.xmotion.y_root};
            // A move not yet retrieved is replaced by the next, as in
            // Windows' queue, so a fast mouse does not flood the loop.
            auto& queue = detail::Desk().queue;
            if (!queue.empty() && queue.back().pointerInput && queue.back().message == WM_MOUSEMOVE) {
                queue.back().pt = at;
                detail::Desk().pointer = at;
                return;
            }
            detail::QueueInput(WM_MOUSEMOVE, at, (event.xmotion.state & Button1Mask) != 0);
            return;
        }
        default:
            return;
    }
}

}  // namespace

void ReleaseOverlay(X11Session& session, Overlay& overlay) {
    ReleaseImage(session, overlay);
    if (overlay.gc) XFreeGC(session.display, overlay.gc);
    overlay.gc = nullptr;
    if (session.grabbedBy == overlay.xid && overlay.xid) {
        XUngrabPointer(session.display, CurrentTime);
        session.grabbedBy = 0;
    }
    if (overlay.xid) XDestroyWindow(session.display, overlay.xid);
    overlay.xid = 0;
}

bool HandleEvent(X11Session& session, const XEvent& event) {
    const Window root = session.root;
    switch (event.type) {
        case ConfigureNotify:
        case MapNotify:
            // A managed window of another program restacked or appeared: the
            // overlay is put back above the managed windows at the next
            // present. Override-redirect windows (our own menu too) are left
            // above it and never answered, so a locker that raises itself
            // meets no raise of ours.
            if (event.xany.window == root && !OverlayOfWindow(session, event.xconfigure.window) &&
                !(event.type == ConfigureNotify ? event.xconfigure.override_redirect : event.xmap.override_redirect))
                for (auto& [hwnd, overlay] : session.overlays) overlay.restacked = true;
            return false;
        case SelectionRequest:
            return RefuseSelectionRequest(session, event.xselectionrequest);
        case PropertyNotify:
            if (event.xproperty.window == root && event.xproperty.atom == session.resourceManager)
                UpdateDpi(session);
            return false;
        case Expose:
            if (Overlay* overlay = OverlayOfWindow(session, event.xexpose.window)) {
                if (event.xexpose.count == 0 && overlay->image && overlay->presented)
                    PutImage(session, *overlay, ShapeRect{0, 0, overlay->image->width, overlay->image->height});
                return true;
            }
            return false;
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
            if (!OverlayOfWindow(session, event.xany.window)) return false;
            QueuePointer(event);
            return true;
        default:
            return false;
    }
}

}  // namespace port::x11

namespace port::backend {

using x11::Overlay;
using x11::Session;
using x11::X11Session;

void WindowChanged(const WindowState& state) {
    if (!(state.exStyle & WS_EX_LAYERED)) return;
    X11Session& session = Session();
    Overlay& overlay = session.overlays[state.hwnd];
    if (!overlay.xid) x11::CreateOverlay(session, overlay, state);
    x11::Place(session, overlay, state);
    x11::ShapeInputFor(session, overlay, state, {});
    x11::ShowOrHide(session, overlay, state);
}

void WindowGone(HWND hwnd) {
    X11Session& session = Session();
    Overlay* overlay = x11::FindOverlay(session, hwnd);
    if (!overlay) return;
    x11::ReleaseOverlay(session, *overlay);
    session.overlays.erase(hwnd);
}

void Present(const WindowState& state) {
    X11Session& session = Session();
    Overlay* overlay = x11::FindOverlay(session, state.hwnd);
    if (!overlay) return;
    x11::Place(session, *overlay, state);
    const bool hasPixels = x11::HoldsPixels(state);
    const std::vector<x11::ShapeRect> damaged = hasPixels ? x11::Damaged(state) : std::vector<x11::ShapeRect>{};
    if (hasPixels) x11::ShowPixels(session, *overlay, state, damaged);
    x11::ShapeInputFor(session, *overlay, state, damaged);
    if (overlay->mapped && overlay->restacked) x11::StackAboveManaged(session, *overlay);
}

bool ReadPointer(POINT* point) {
    X11Session& session = Session();
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(session.display, session.root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask))
        return false;
    *point = POINT{rootX, rootY};
    detail::Desk().pointer = *point;
    return true;
}

// What passed by us went to the window below through the input shape.
void InputToDesktop(const MSG&) {}

void Grab(HWND hwnd) {
    X11Session& session = Session();
    Overlay* overlay = x11::FindOverlay(session, hwnd);
    if (!overlay || !overlay->xid) return;
    const int result = XGrabPointer(session.display, overlay->xid, False,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess) session.grabbedBy = overlay->xid;
}

void Ungrab() {
    X11Session& session = Session();
    if (!session.grabbedBy) return;
    XUngrabPointer(session.display, CurrentTime);
    session.grabbedBy = 0;
}

void ShowCursor(HCURSOR cursor) {
    X11Session& session = Session();
    const Cursor shape = cursor == detail::HandCursor() ? session.handCursor : session.arrowCursor;
    for (auto& [hwnd, overlay] : session.overlays) {
        if (!overlay.xid || overlay.cursor == shape) continue;
        XDefineCursor(session.display, overlay.xid, shape);
        overlay.cursor = shape;
    }
}

}  // namespace port::backend
