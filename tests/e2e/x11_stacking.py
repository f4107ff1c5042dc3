#!/usr/bin/env python3
"""Stacking on $DISPLAY for the end-to-end checks of the native zuvo: a
window of the test's own that stands where menus, tooltips and lockers
stand, and a count of who raises whom.

    x11_stacking.py cover R,G,B
        maps an override-redirect window over the whole screen, filled with
        that colour and titled "zuvo-test-cover" (as a menu or a screen
        locker is), with no pointer shape of its own showing, prints
        ready=0xID once the server has mapped it, and keeps it until
        terminated.
    x11_stacking.py restacks SECONDS TITLE...
        watches the root's children for SECONDS and prints TITLE=N for each
        title: how many times a window of that title was restacked (a
        ConfigureNotify that leaves its geometry as it was).

Exit status: 0 done, 1 no display, 2 bad usage.
"""
import ctypes
import signal
import sys
import time

EXIT_DONE, EXIT_NO_DISPLAY, EXIT_USAGE = 0, 1, 2
COVER_TITLE = b"zuvo-test-cover"

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
CONFIGURE_NOTIFY = 22
CW_BACK_PIXEL = 1 << 1
CW_OVERRIDE_REDIRECT = 1 << 9
CW_CURSOR = 1 << 14
COPY_FROM_PARENT = 0
INPUT_OUTPUT = 1


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


class XColor(ctypes.Structure):
    _fields_ = [("pixel", ctypes.c_ulong), ("red", ctypes.c_ushort), ("green", ctypes.c_ushort),
                ("blue", ctypes.c_ushort), ("flags", ctypes.c_char), ("pad", ctypes.c_char)]


class XConfigureEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("above", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xconfigure", XConfigureEvent), ("pad", ctypes.c_long * 24)]


def open_xlib():
    x = ctypes.CDLL("libX11.so.6")
    p, ulong, c_int, c_uint = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
    for name, result, arguments in [
        ("XOpenDisplay", p, [ctypes.c_char_p]),
        ("XDefaultRootWindow", ulong, [p]),
        ("XDefaultScreen", c_int, [p]),
        ("XDisplayWidth", c_int, [p, c_int]),
        ("XDisplayHeight", c_int, [p, c_int]),
        ("XCreateWindow", ulong, [p, ulong, c_int, c_int, c_uint, c_uint, c_uint, c_int, c_uint, p, ulong,
                                  ctypes.POINTER(XSetWindowAttributes)]),
        ("XStoreName", c_int, [p, ulong, ctypes.c_char_p]),
        ("XMapRaised", c_int, [p, ulong]),
        ("XSync", c_int, [p, c_int]),
        ("XSelectInput", c_int, [p, ulong, ctypes.c_long]),
        ("XPending", c_int, [p]),
        ("XNextEvent", c_int, [p, ctypes.POINTER(XEvent)]),
        ("XQueryTree", c_int, [p, ulong, ctypes.POINTER(ulong), ctypes.POINTER(ulong),
                               ctypes.POINTER(ctypes.POINTER(ulong)), ctypes.POINTER(c_uint)]),
        ("XFetchName", c_int, [p, ulong, ctypes.POINTER(ctypes.c_char_p)]),
        ("XGetGeometry", c_int, [p, ulong, ctypes.POINTER(ulong)] + [ctypes.POINTER(c_int)] * 2 +
         [ctypes.POINTER(c_uint)] * 4),
        ("XFree", c_int, [p]),
        ("XCreateBitmapFromData", ulong, [p, ulong, ctypes.c_char_p, c_uint, c_uint]),
        ("XCreatePixmapCursor", ulong, [p, ulong, ulong, ctypes.POINTER(XColor), ctypes.POINTER(XColor), c_uint,
                                        c_uint]),
    ]:
        function = getattr(x, name)
        function.restype = result
        function.argtypes = arguments
    return x


def blank_cursor(x, dpy):
    """A pointer shape of one clear pixel: Xvfb draws the pointer into the
    framebuffer, and the cover must show nothing but its colour."""
    empty = x.XCreateBitmapFromData(dpy, x.XDefaultRootWindow(dpy), b"\0", 1, 1)
    black = XColor()
    return x.XCreatePixmapCursor(dpy, empty, empty, ctypes.byref(black), ctypes.byref(black), 0, 0)


def cover(x, dpy, colour):
    screen = x.XDefaultScreen(dpy)
    attributes = XSetWindowAttributes()
    attributes.override_redirect = 1
    attributes.background_pixel = (colour[0] << 16) | (colour[1] << 8) | colour[2]
    attributes.cursor = blank_cursor(x, dpy)
    window = x.XCreateWindow(dpy, x.XDefaultRootWindow(dpy), 0, 0, x.XDisplayWidth(dpy, screen),
                             x.XDisplayHeight(dpy, screen), 0, COPY_FROM_PARENT, INPUT_OUTPUT, None,
                             CW_BACK_PIXEL | CW_OVERRIDE_REDIRECT | CW_CURSOR, ctypes.byref(attributes))
    x.XStoreName(dpy, window, COVER_TITLE)
    x.XMapRaised(dpy, window)
    x.XSync(dpy, 0)
    print("ready=%#x" % window, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(EXIT_DONE))
    while True:
        signal.pause()


def children_by_title(x, dpy, titles):
    """{window: title} of the root's children with one of these titles."""
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    found = {}
    if not x.XQueryTree(dpy, x.XDefaultRootWindow(dpy), ctypes.byref(root), ctypes.byref(parent),
                        ctypes.byref(children), ctypes.byref(count)):
        return found
    for i in range(count.value):
        name = ctypes.c_char_p()
        if x.XFetchName(dpy, children[i], ctypes.byref(name)) and name.value:
            if name.value.decode(errors="replace") in titles:
                found[children[i]] = name.value.decode()
            x.XFree(name)
    if children:
        x.XFree(children)
    return found


def geometry(x, dpy, window):
    root = ctypes.c_ulong()
    gx, gy = ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = (ctypes.c_uint() for _ in range(4))
    if not x.XGetGeometry(dpy, window, ctypes.byref(root), ctypes.byref(gx), ctypes.byref(gy), ctypes.byref(width),
                          ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
        return None
    return gx.value, gy.value, width.value, height.value


def restacks(x, dpy, seconds, titles):
    x.XSelectInput(dpy, x.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
    x.XSync(dpy, 0)
    windows = children_by_title(x, dpy, titles)
    places = {window: geometry(x, dpy, window) for window in windows}
    counts = dict.fromkeys(titles, 0)
    event = XEvent()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not x.XPending(dpy):
            time.sleep(0.01)
            continue
        x.XNextEvent(dpy, ctypes.byref(event))
        if event.type != CONFIGURE_NOTIFY or event.xconfigure.window not in windows:
            continue
        c = event.xconfigure
        place = (c.x, c.y, c.width, c.height)
        if place == places[c.window]:
            counts[windows[c.window]] += 1
        places[c.window] = place
    print(" ".join("%s=%d" % (title, counts[title]) for title in titles))


def usage(problem):
    print("x11_stacking.py: %s" % problem, file=sys.stderr)
    return EXIT_USAGE


def main(args):
    if args[:1] == ["cover"] and len(args) == 2:
        try:
            colour = [int(part) for part in args[1].split(",")]
        except ValueError:
            colour = []
        if len(colour) != 3 or not all(0 <= c <= 255 for c in colour):
            return usage("cover takes a colour R,G,B of bytes")
    elif args[:1] == ["restacks"] and len(args) >= 3:
        try:
            seconds = float(args[1])
        except ValueError:
            return usage("restacks takes a number of seconds")
    else:
        return usage("usage: x11_stacking.py cover R,G,B | restacks SECONDS TITLE...")
    x = open_xlib()
    dpy = x.XOpenDisplay(None)
    if not dpy:
        print("x11_stacking.py: cannot open the X display", file=sys.stderr)
        return EXIT_NO_DISPLAY
    if args[0] == "cover":
        cover(x, dpy, colour)
    else:
        restacks(x, dpy, seconds, args[2:])
    return EXIT_DONE


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
