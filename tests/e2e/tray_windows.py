#!/usr/bin/env python3
"""Finds the native zuvo's GTK windows on $DISPLAY for the end-to-end
scripts: its icon docked in a tray and its popup menu. Both are of class
"Zuvo", as are GTK's tooltip over the icon and an unmapped leader window, so
each is told by what it is rather than by its name: the icon is embedded in
the tray (its parent is not the root), the menu is a top-level window of
type _NET_WM_WINDOW_TYPE_POPUP_MENU.

    tray_windows.py icon    the docked icon
    tray_windows.py menu    the menu (the topmost, when a submenu is open)

Prints x=.. y=.. width=.. height=.. (the window on the screen). Exit status:
0 shown, 1 not shown, 2 bad usage or no display.
"""
import ctypes
import sys

from xlib_types import ERROR_HANDLER, XWindowAttributes, declare

CLASS = b"Zuvo"
IS_VIEWABLE = 2
XA_ATOM = 4


class XClassHint(ctypes.Structure):
    # Pointers, not c_char_p: Xlib allocates the strings and they are freed.
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


class Display:
    """One connection to $DISPLAY. A window that goes away while it is read
    raises an X error; it is counted and the window passed over."""

    def __init__(self):
        x = self.x = ctypes.CDLL("libX11.so.6")
        p, ulong, c_int, c_uint = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        declare(x.XOpenDisplay, p, ctypes.c_char_p)
        declare(x.XDefaultRootWindow, ulong, p)
        declare(x.XQueryTree, c_int, p, ulong, ctypes.POINTER(ulong), ctypes.POINTER(ulong),
                ctypes.POINTER(ctypes.POINTER(ulong)), ctypes.POINTER(c_uint))
        declare(x.XGetClassHint, c_int, p, ulong, ctypes.POINTER(XClassHint))
        declare(x.XGetWindowAttributes, c_int, p, ulong, ctypes.POINTER(XWindowAttributes))
        declare(x.XTranslateCoordinates, c_int, p, ulong, ulong, c_int, c_int, ctypes.POINTER(c_int),
                ctypes.POINTER(c_int), ctypes.POINTER(ulong))
        declare(x.XInternAtom, ulong, p, ctypes.c_char_p, c_int)
        declare(x.XGetWindowProperty, c_int, p, ulong, ulong, ctypes.c_long, ctypes.c_long, c_int, ulong,
                ctypes.POINTER(ulong), ctypes.POINTER(c_int), ctypes.POINTER(ulong), ctypes.POINTER(ulong),
                ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte)))
        declare(x.XFree, c_int, p)
        declare(x.XSync, c_int, p, c_int)
        self.errors = 0
        self._handler = ERROR_HANDLER(self._on_error)  # kept alive with the display
        x.XSetErrorHandler(self._handler)
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.root = x.XDefaultRootWindow(self.dpy)

    def _on_error(self, _dpy, _event):
        self.errors += 1
        return 0

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return found

    def windows(self):
        """(window, parent) for every window below the root, each parent's
        children bottom to top."""
        pending = [self.root]
        while pending:
            parent = pending.pop(0)
            for child in self.children(parent):
                yield child, parent
                pending.append(child)

    def of_class(self, window):
        hint = XClassHint()
        if not self.x.XGetClassHint(self.dpy, window, ctypes.byref(hint)):
            return False
        matches = bool(hint.res_class) and ctypes.string_at(hint.res_class) == CLASS
        for name in (hint.res_name, hint.res_class):
            if name:
                self.x.XFree(name)
        return matches

    def placement(self, window):
        """(x, y, width, height) of a viewable window on the screen, or None."""
        attributes = XWindowAttributes()
        errors = self.errors
        if not self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                     ctypes.byref(child))
        self.x.XSync(self.dpy, 0)
        if self.errors != errors or attributes.map_state != IS_VIEWABLE:
            return None
        return x.value, y.value, attributes.width, attributes.height

    def window_types(self, window):
        """The atoms of the window's _NET_WM_WINDOW_TYPE."""
        kind, format_, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        prop = self.x.XInternAtom(self.dpy, b"_NET_WM_WINDOW_TYPE", 0)
        if self.x.XGetWindowProperty(self.dpy, window, prop, 0, 16, 0, XA_ATOM, ctypes.byref(kind),
                                     ctypes.byref(format_), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data:
            return []
        atoms = []
        if kind.value == XA_ATOM and format_.value == 32:
            atoms = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
        self.x.XFree(data)
        return atoms


def find(display, what):
    """The placement of the icon or the topmost menu, or None."""
    popup_menu = display.x.XInternAtom(display.dpy, b"_NET_WM_WINDOW_TYPE_POPUP_MENU", 0)
    found = None
    for window, parent in display.windows():
        if not display.of_class(window):
            continue
        if what == "icon":
            wanted = parent != display.root
        else:
            wanted = parent == display.root and popup_menu in display.window_types(window)
        if wanted:
            found = display.placement(window) or found
    return found


def main(args):
    if len(args) != 1 or args[0] not in ("icon", "menu"):
        print("usage: tray_windows.py icon|menu", file=sys.stderr)
        return 2
    try:
        display = Display()
    except RuntimeError as problem:
        print("tray_windows.py: %s" % problem, file=sys.stderr)
        return 2
    placement = find(display, args[0])
    if not placement:
        return 1
    print("x=%d y=%d width=%d height=%d" % placement)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
