#!/usr/bin/env python3
"""Prints the window that owns an X selection on $DISPLAY, for the
end-to-end scripts to see when a compositing manager (_NET_WM_CM_S0) or a
tray host (_NET_SYSTEM_TRAY_S0) has taken over. No X tool prints selection
owners, so this asks Xlib through ctypes.

    selection_owner.py SELECTION

Prints owner=0xID. Exit status: 0 owned, 1 no owner, 2 bad usage or no
display.
"""
import ctypes
import sys


def selection_owner(name):
    """The owner's window id (0 for none), or None when no display opens."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        return None
    try:
        return x.XGetSelectionOwner(display, x.XInternAtom(display, name.encode(), 0))
    finally:
        x.XCloseDisplay(display)


def main(args):
    if len(args) != 1 or not args[0]:
        print("usage: selection_owner.py SELECTION", file=sys.stderr)
        return 2
    owner = selection_owner(args[0])
    if owner is None:
        print("selection_owner.py: cannot open the X display", file=sys.stderr)
        return 2
    if owner == 0:
        return 1
    print(f"owner={owner:#x}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
