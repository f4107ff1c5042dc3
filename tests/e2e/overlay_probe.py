#!/usr/bin/env python3
"""Reads the pixels of zuvo's overlay window on the X display for the
end-to-end tests, and presses on it through the X test extension.

    overlay_probe.py look [--save FILE.png]
        key=value fields: the window (left,top,width,height), the hub's
        screen point (the centre of the bright green core, or "none") and
        pixel counts: visible (alpha > 0); away from the hub, green strand
        pixels, and red ones at least 60 px off; within 7 px of the hub, core
        and cyan halo pixels.
    overlay_probe.py press strand|clear MIN_DISTANCE [--input-shape]
        clicks the left button on a screen point at least MIN_DISTANCE px
        from the hub whose pixel and its neighbours are visible (strand) or
        fully transparent (clear), once the pixel under the resting pointer
        is still of that kind; prints x=.. y=.. before=ALPHA after=ALPHA.
        With --input-shape it first waits (up to 10 s) until the overlay's
        X input shape no longer holds the point: the native zuvo empties it
        on the tick after the pointer leaves the hub. (Wine leaves the input
        shape alone and passes such presses on itself.)
    overlay_probe.py alpha X Y
        alpha=N of the overlay's pixel at screen point (X, Y), or alpha=outside.
    overlay_probe.py press-hub SECONDS [REACH] [--anywhere] [--input-shape]
        keeps the pointer on the moving hub for SECONDS (so that the
        overlay's 50 ms tick sees it there), on a visible pixel REACH px (at
        most 22, default 0) from its centre, then presses the left button
        and prints pointer=X,Y hub=X,Y (the hub in the last capture before)
        alpha=A (the overlay's pixel under the pointer). With --anywhere the
        pixel may be of any kind, a fully transparent one where there is
        one: the grab radius reaches past what is drawn. With --input-shape
        it presses only once the overlay's X input shape holds the pointer's
        point, as the native zuvo's does from the tick that sees the pointer
        on the hub.
    overlay_probe.py around X Y RADIUS [--save FILE.png]
        what a cursor effect draws around the screen point (X, Y): near=N
        visible pixels within RADIUS px of it and beyond=N further off,
        colour=R,G,B the mean colour of the near ones (alpha-weighted, as
        drawn before premultiplying) and centre=DX,DY their mean position
        relative to the point.
    overlay_probe.py fade X Y SECONDS
        sweeps the pointer fast to and fro through (X, Y) until a capture
        shows the overlay empty (a faded-out effect takes the marker with
        it), then leaves the pointer at (X, Y) and prints seconds=S
        captures=N; not found when SECONDS pass first.

The window's X title is "zuvo". Each capture grabs the X server while it
reads the window's position and pixels, so both belong to the same frame.
Exit status: 0 done, 1 not found (no overlay, no hub, no spot), 2 bad usage.
"""

import ctypes
import itertools
import math
import struct
import sys
import time
import zlib

from xlib_types import ERROR_HANDLER, XWindowAttributes, declare

OVERLAY_TITLE = b"zuvo"
IS_VIEWABLE = 2
SHAPE_INPUT = 2      # the Shape extension's input region
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
LEFT_BUTTON = 1

# Wine's own tray window sits in the top-left corner above everything mapped
# before it; pixels there are not the overlay's.
TRAY_CORNER = (180, 60)

# The hub marker's core: green (96, 255, 160) at 0.85 over the cyan halo, an
# ellipse of at most 2.4 x 3.6 px.
CORE_REACH = 4       # px: core pixels this close to the centre belong to it
NEAR_HUB = 7         # px: the halo's radius 5 (6.2 while dragged) and its edge
FAR_FROM_HUB = 60
TRACK_REACH = 60     # px around the last hub that a tracking capture reads
ON_HUB = 18          # px from the hub: inside the 26 px grab radius by a frame's step
MAX_GRIP = 22        # px from the hub's centre at most where press-hub presses
GRIP_SLACK = 2       # px either way of the distance asked for
MAX_FRAME_GAP = 1.5  # s: older positions say nothing of the hub's motion
MAX_FRAME_STEP = 40  # px: a wandering hub moves less between two frames
CLEAR_REACH = 4      # px: a clear spot is clear this far around
CLEAR_GRID = 6       # px: clear spots are looked for on this grid
SPOT_EDGE = 30       # px: spots keep this far from the window's edges
SPOT_ATTEMPTS = 20
INPUT_WAIT = 10.0    # s for the overlay's input shape to let a point through

EXIT_DONE, EXIT_NOT_FOUND, EXIT_USAGE = 0, 1, 2

SEEN_ALPHA = 40      # a pixel this opaque is plainly visible

SWEEP_REACH = 150    # px either side of the point the fade sweep goes
SWEEP_STEP = 30      # px per move: well above the 24 px/s of a resting pointer
SWEEP_PAUSE = 0.01   # s between moves

# Alpha to 0/1 tables for bytes.translate.
OPAQUE = bytes(1 if a >= 230 else 0 for a in range(256))
SEEN = bytes(1 if a >= SEEN_ALPHA else 0 for a in range(256))
ANY = bytes(1 if a > 0 else 0 for a in range(256))


class NotFound(Exception):
    pass


# --- Xlib and the X test extension through ctypes ------------------------------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class Display:
    """One connection to $DISPLAY. X errors (a window that went away or
    moved partly off the screen mid-capture) are counted, not fatal."""

    def __init__(self):
        x = self.x = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.xext = ctypes.CDLL("libXext.so.6")
        p, ulong, c_int, c_uint = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        declare(x.XOpenDisplay, p, ctypes.c_char_p)
        declare(x.XDefaultRootWindow, ulong, p)
        declare(x.XQueryTree, c_int, p, ulong, ctypes.POINTER(ulong), ctypes.POINTER(ulong),
                ctypes.POINTER(ctypes.POINTER(ulong)), ctypes.POINTER(c_uint))
        declare(x.XFetchName, c_int, p, ulong, ctypes.POINTER(ctypes.c_char_p))
        declare(x.XFree, c_int, p)
        declare(x.XGetWindowAttributes, c_int, p, ulong, ctypes.POINTER(XWindowAttributes))
        declare(x.XGetImage, ctypes.POINTER(XImage), p, ulong, c_int, c_int, c_uint, c_uint, ulong, c_int)
        declare(x.XDestroyImage, c_int, ctypes.POINTER(XImage))
        declare(x.XGrabServer, c_int, p)
        declare(x.XUngrabServer, c_int, p)
        declare(x.XSync, c_int, p, c_int)
        declare(x.XQueryPointer, c_int, p, ulong, *([ctypes.POINTER(ulong)] * 2 + [ctypes.POINTER(c_int)] * 4 +
                                                   [ctypes.POINTER(c_uint)]))
        declare(self.xtest.XTestFakeMotionEvent, c_int, p, c_int, c_int, c_int, ulong)
        declare(self.xtest.XTestFakeButtonEvent, c_int, p, c_uint, c_int, ulong)
        declare(self.xext.XShapeGetRectangles, ctypes.POINTER(XRectangle), p, ulong, c_int,
                ctypes.POINTER(c_int), ctypes.POINTER(c_int))
        self.errors = 0
        self._handler = ERROR_HANDLER(self._on_error)  # kept alive with the display
        x.XSetErrorHandler(self._handler)
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            raise NotFound("cannot open the X display")
        self.root = x.XDefaultRootWindow(self.dpy)

    def _on_error(self, _dpy, _event):
        self.errors += 1
        return 0

    def top_level_windows(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return windows

    def title(self, window):
        name = ctypes.c_char_p()
        if not self.x.XFetchName(self.dpy, window, ctypes.byref(name)) or not name.value:
            return None
        value = name.value
        self.x.XFree(name)
        return value

    def attributes(self, window):
        attributes = XWindowAttributes()
        errors = self.errors
        ok = self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes))
        self.x.XSync(self.dpy, 0)
        return attributes if ok and self.errors == errors else None

    def overlay(self):
        """The viewable X window titled "zuvo" (Wine may replace it)."""
        for window in self.top_level_windows():
            if self.title(window) == OVERLAY_TITLE:
                attributes = self.attributes(window)
                if attributes and attributes.map_state == IS_VIEWABLE:
                    return window
        raise NotFound("no viewable X window titled 'zuvo'")

    def pointer(self):
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy = (ctypes.c_int() for _ in range(4))
        mask = ctypes.c_uint()
        self.x.XQueryPointer(self.dpy, self.root, ctypes.byref(root), ctypes.byref(child), ctypes.byref(rx),
                             ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        return rx.value, ry.value

    def move_pointer(self, x, y):
        self.xtest.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x.XSync(self.dpy, 0)

    def left_button(self, down):
        self.xtest.XTestFakeButtonEvent(self.dpy, LEFT_BUTTON, 1 if down else 0, 0)
        self.x.XSync(self.dpy, 0)

    def input_holds(self, sx, sy):
        """Whether the overlay's X input shape holds screen point (sx, sy):
        a press there goes to the overlay. The window's position and its
        shape are read under one server grab."""
        window = self.overlay()
        errors = self.errors
        attributes = XWindowAttributes()
        count, ordering = ctypes.c_int(), ctypes.c_int()
        self.x.XGrabServer(self.dpy)
        try:
            self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes))
            rects = self.xext.XShapeGetRectangles(self.dpy, window, SHAPE_INPUT, ctypes.byref(count),
                                                  ctypes.byref(ordering))
        finally:
            self.x.XUngrabServer(self.dpy)
            self.x.XSync(self.dpy, 0)
        x, y = sx - attributes.x, sy - attributes.y
        holds = any(rects[i].x <= x < rects[i].x + rects[i].width and rects[i].y <= y < rects[i].y + rects[i].height
                    for i in range(count.value))
        if rects:
            self.x.XFree(rects)
        if self.errors != errors:
            raise NotFound("the overlay's input shape could not be read")
        return holds and 0 <= x < attributes.width and 0 <= y < attributes.height

    def wait_input_passes(self, sx, sy, limit):
        """Waits up to `limit` s until the overlay's input shape lets a press
        at screen point (sx, sy) through; whether it came to."""
        deadline = time.monotonic() + limit
        while self.input_holds(sx, sy):
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def capture(self, around=None):
        """The overlay's position and BGRA pixels, read under one server
        grab: the whole window, or the square of half-side TRACK_REACH
        around the screen point `around`."""
        for _ in range(20):
            window = self.overlay()
            errors = self.errors
            image = None
            self.x.XGrabServer(self.dpy)
            try:
                attributes = XWindowAttributes()
                self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes))
                x0, y0, x1, y1 = part_to_read(attributes, around)
                image = self.x.XGetImage(self.dpy, window, x0, y0, x1 - x0, y1 - y0, ALL_PLANES, Z_PIXMAP)
            finally:
                self.x.XUngrabServer(self.dpy)
                self.x.XSync(self.dpy, 0)
            if image and self.errors == errors:
                shot = Capture.from_image(attributes, x0, y0, image.contents)
                self.x.XDestroyImage(image)
                return shot
            if image:
                self.x.XDestroyImage(image)
            time.sleep(0.1)
        raise NotFound("the overlay window could not be read")


def part_to_read(attributes, around):
    """Window-relative x0, y0, x1, y1 of the square around a screen point,
    clipped to the window; the whole window when there is none or they do
    not meet."""
    whole = (0, 0, attributes.width, attributes.height)
    if not around:
        return whole
    cx, cy = int(around[0]) - attributes.x, int(around[1]) - attributes.y
    x0, y0 = max(0, cx - TRACK_REACH), max(0, cy - TRACK_REACH)
    x1, y1 = min(attributes.width, cx + TRACK_REACH), min(attributes.height, cy + TRACK_REACH)
    return (x0, y0, x1, y1) if x0 < x1 and y0 < y1 else whole


# --- one captured frame ----------------------------------------------------------

class Capture:
    """Pixels of the part of the window that was read; coordinates are
    window-relative (the window's top-left is 0, 0)."""

    def __init__(self, left, top, x0, y0, width, height, stride, pixels):
        self.left, self.top = left, top          # the window on the screen
        self.x0, self.y0 = x0, y0                # the part read, in the window
        self.width, self.height = width, height  # of the part read
        self.stride, self.pixels = stride, pixels
        self.time = time.monotonic()

    @classmethod
    def from_image(cls, attributes, x0, y0, image):
        if image.bits_per_pixel != 32 or image.byte_order != 0:
            raise NotFound("unexpected pixel format: %d bpp, byte order %d"
                           % (image.bits_per_pixel, image.byte_order))
        pixels = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        return cls(attributes.x, attributes.y, x0, y0, image.width, image.height, image.bytes_per_line, pixels)

    def offset(self, x, y):
        return (y - self.y0) * self.stride + 4 * (x - self.x0)

    def rgba(self, x, y):
        b, g, r, a = self.pixels[self.offset(x, y):self.offset(x, y) + 4]
        return r, g, b, a

    def alpha(self, x, y):
        return self.pixels[self.offset(x, y) + 3]

    def inside(self, x, y):
        return self.x0 <= x < self.x0 + self.width and self.y0 <= y < self.y0 + self.height

    def rows(self):
        return range(self.y0, self.y0 + self.height)

    def alpha_row(self, y):
        """Alphas of row y from x0 on, as bytes."""
        start = self.offset(self.x0, y) + 3
        return self.pixels[start:start + 4 * self.width:4]

    def covered_by_tray(self, x, y):
        return self.left + x < TRAY_CORNER[0] and self.top + y < TRAY_CORNER[1]

    def screen(self, x, y):
        return self.left + x, self.top + y

    def window(self, sx, sy):
        return sx - self.left, sy - self.top

    def core_pixels(self):
        cores = []
        for y in self.rows():
            opaque = self.alpha_row(y).translate(OPAQUE)
            i = opaque.find(1)
            while i >= 0:
                if is_core(self.rgba(self.x0 + i, y)):
                    cores.append((self.x0 + i, y))
                i = opaque.find(1, i + 1)
        return cores

    def hub(self):
        """Window-relative centre of the hub's core: the densest cluster of
        core-coloured pixels, then the mean of those within CORE_REACH of
        its middle, a few times over, so that the green ends of strands
        next to it do not pull it aside."""
        cores = self.core_pixels()
        best = []
        for p in cores:
            cluster = [q for q in cores if abs(q[0] - p[0]) <= 4 and abs(q[1] - p[1]) <= 4]
            if len(cluster) > len(best):
                best = cluster
        if len(best) < 3:
            return None
        centre = mean(best)
        for _ in range(3):
            centre = mean([q for q in cores if distance(q, centre) <= CORE_REACH] or [centre])
        return centre

    def box_counter(self, table):
        """count(x, y, r): pixels within the square of half-side r around
        (x, y) whose alpha the 0/1 table maps to 1."""
        summed = [[0] * (self.width + 1)]
        for y in self.rows():
            above = summed[-1]
            line = [0] + list(itertools.accumulate(self.alpha_row(y).translate(table)))
            summed.append([a + b for a, b in zip(above, line)])

        def count(x, y, r):
            x, y = x - self.x0, y - self.y0
            return (summed[y + r + 1][x + r + 1] - summed[y - r][x + r + 1] - summed[y + r + 1][x - r]
                    + summed[y - r][x - r])
        return count

    def save_png(self, path):
        """The pixels as the screen shows them with nothing underneath: the
        premultiplied colours over black."""
        rows = []
        for y in self.rows():
            start = self.offset(self.x0, y)
            bgra = self.pixels[start:start + 4 * self.width]
            rgb = bytearray(3 * self.width)
            rgb[0::3], rgb[1::3], rgb[2::3] = bgra[2::4], bgra[1::4], bgra[0::4]
            rows.append(b"\0" + bytes(rgb))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as png:
            png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def is_core(rgba):
    r, g, b, a = rgba
    return a >= 230 and g >= 230 and 70 <= r <= 140 and 130 <= b <= 200


def is_halo_cyan(rgba):
    r, g, b, a = rgba
    return a > 0 and b >= g and g >= 2 * r and b >= 8


def is_strand_red(rgba):
    r, g, b, a = rgba
    return a > 0 and r >= g + 40 and r >= b + 40


def is_strand_green(rgba):
    r, g, b, a = rgba
    return a > 0 and g >= r + 60 and g >= b + 30


def distance(p, q):
    return math.hypot(p[0] - q[0], p[1] - q[1])


def mean(points):
    return sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points)


# --- look and alpha ---------------------------------------------------------------

def look(display, args):
    save = None
    if args[:1] == ["--save"] and len(args) == 2:
        save = args[1]
    elif args:
        return usage("look takes only --save FILE.png")
    shot = display.capture()
    if save:
        shot.save_png(save)
    hub = shot.hub()
    counts = dict(visible=0, red=0, green=0, core=0, halo=0)
    for y in shot.rows():
        seen = shot.alpha_row(y).translate(ANY)
        x = seen.find(1)
        while x >= 0:
            if not shot.covered_by_tray(x, y):
                p = shot.rgba(x, y)
                counts["visible"] += 1
                d = distance((x, y), hub) if hub else float("inf")
                if d <= NEAR_HUB:
                    counts["core"] += is_core(p)
                    counts["halo"] += is_halo_cyan(p)
                else:
                    counts["green"] += is_strand_green(p)
                    counts["red"] += d >= FAR_FROM_HUB and is_strand_red(p)
            x = seen.find(1, x + 1)
    hub_text = "%.1f,%.1f" % shot.screen(*hub) if hub else "none"
    print("window=%d,%d,%d,%d hub=%s %s" % (shot.left, shot.top, shot.width, shot.height, hub_text,
                                           " ".join("%s=%d" % item for item in counts.items())))
    return EXIT_DONE


def pixel_alpha(shot, sx, sy):
    """Alpha at a screen point, None outside the part read."""
    x, y = shot.window(sx, sy)
    return shot.alpha(x, y) if shot.inside(x, y) else None


def alpha(display, args):
    if len(args) != 2 or not all(a.lstrip("-").isdigit() for a in args):
        return usage("alpha takes a screen point X Y")
    value = pixel_alpha(display.capture(), int(args[0]), int(args[1]))
    print("alpha=%s" % ("outside" if value is None else value))
    return EXIT_DONE


# --- presses beside the hub -------------------------------------------------------

def spot_candidates(shot, kind, min_distance):
    """Screen points of one capture that suit a press of this kind: a strand
    pixel amid visible ones, or a clear pixel amid a clear square."""
    hub = shot.hub()
    if not hub:
        return set()
    visible = shot.box_counter(ANY)

    def suits(x, y):
        return (SPOT_EDGE <= x < shot.width - SPOT_EDGE and SPOT_EDGE <= y < shot.height - SPOT_EDGE and
                not shot.covered_by_tray(x, y) and distance((x, y), hub) >= min_distance)

    wanted = set()
    if kind == "strand":
        for y in shot.rows():
            seen = shot.alpha_row(y).translate(SEEN)
            x = seen.find(1)
            while x >= 0:
                if suits(x, y) and visible(x, y, 1) == 9:
                    wanted.add(shot.screen(x, y))
                x = seen.find(1, x + 1)
    else:
        for y in range(SPOT_EDGE, shot.height - SPOT_EDGE, CLEAR_GRID):
            for x in range(SPOT_EDGE, shot.width - SPOT_EDGE, CLEAR_GRID):
                if suits(x, y) and visible(x, y, CLEAR_REACH) == 0:
                    wanted.add(shot.screen(x, y))
    return wanted


def centre_most(points):
    middle = mean(points)
    return min(points, key=lambda p: distance(p, middle))


def press_spot(display, args):
    input_shape = args[2:] == ["--input-shape"]
    if input_shape:
        args = args[:2]
    if len(args) != 2 or args[0] not in ("strand", "clear") or not args[1].isdigit():
        return usage("press takes strand|clear, a distance in px and optionally --input-shape")
    kind, min_distance = args[0], int(args[1])
    for _ in range(SPOT_ATTEMPTS):
        candidates = spot_candidates(display.capture(), kind, min_distance)
        if not candidates:
            time.sleep(0.25)
            continue
        # The candidates ring the hub; the one nearest their middle is the
        # one nearest the hub, which stays on the window wherever it is
        # re-centred.
        x, y = centre_most(candidates)
        display.move_pointer(x, y)
        # The overlay takes presses on its pixels until its next tick sees
        # that the pointer is not on the hub.
        if input_shape and not display.wait_input_passes(x, y, INPUT_WAIT):
            raise NotFound("the overlay's input shape still held %d,%d %.0f s after the pointer came there"
                           % (x, y, INPUT_WAIT))
        before = pixel_alpha(display.capture(), x, y)
        # Strands sway and follow the hub: press only on a pixel that is
        # still of its kind with the pointer on it.
        if before is None or (before > 0) != (kind == "strand"):
            continue
        display.left_button(True)
        display.left_button(False)
        after = pixel_alpha(display.capture(), x, y)
        print("x=%d y=%d before=%d after=%s" % (x, y, before, "outside" if after is None else after))
        return EXIT_DONE
    raise NotFound("no %s pixel %d px from the hub stayed one long enough to press it" % (kind, min_distance))


# --- the press on the hub ---------------------------------------------------------

class HubTracker:
    """The hub's screen position from successive captures. The overlay
    draws a few frames a second under Wine and handles a press after the
    frame it is drawing, so where the hub will be is the last position plus
    the last step between two frames."""

    def __init__(self, display):
        self.display = display
        self.steps = []  # (time, x, y) of the last two distinct positions

    def fix(self):
        """The capture, the hub's screen point in it (None when not found)
        and whether the hub moved since the last fix."""
        around = self.steps[-1][1:] if self.steps else None
        shot = self.display.capture(around)
        hub = shot.hub()
        if not hub and around:
            shot = self.display.capture()
            hub = shot.hub()
        if not hub:
            return shot, None, False
        x, y = shot.screen(*hub)
        moved = not self.steps or (x, y) != self.steps[-1][1:]
        if moved:
            self.steps = self.steps[-1:] + [(shot.time, x, y)]
        return shot, (x, y), moved

    def last_step(self):
        """The last step between two frames, (0, 0) when it tells nothing."""
        if len(self.steps) < 2 or self.steps[1][0] - self.steps[0][0] > MAX_FRAME_GAP:
            return 0.0, 0.0
        (_, x0, y0), (_, x1, y1) = self.steps
        # A longer step is no wander (the marker left the pointer for the
        # hub when the effect changed, say).
        if distance((x0, y0), (x1, y1)) > MAX_FRAME_STEP:
            return 0.0, 0.0
        return x1 - x0, y1 - y0


def landing(shot, sx, sy):
    """Whether a press at screen point (sx, sy) lands on the overlay: the
    pixel and its neighbours are visible. A layered window lets presses on
    fully transparent pixels through to the window below, grab radius or
    not."""
    x, y = shot.window(round(sx), round(sy))
    if not all(shot.inside(x + i, y + j) for i in (-1, 1) for j in (-1, 1)):
        return False
    around = (shot.alpha(x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1))
    return shot.alpha(x, y) >= SEEN_ALPHA and all(a > 0 for a in around)


def clear_at(shot, sx, sy):
    """Whether the pixel at screen point (sx, sy) and its neighbours are
    fully transparent."""
    x, y = shot.window(round(sx), round(sy))
    return all(shot.inside(x + i, y + j) and shot.alpha(x + i, y + j) == 0 for i in (-1, 0, 1) for j in (-1, 0, 1))


def suits_press(shot, sx, sy, kind):
    """Whether a press at screen point (sx, sy) is of this kind: "visible"
    (landing), "clear" (clear_at) or "any" pixel of the window."""
    if kind == "visible":
        return landing(shot, sx, sy)
    if kind == "clear":
        return clear_at(shot, sx, sy)
    x, y = shot.window(round(sx), round(sy))
    return shot.inside(x, y)


def ring(reach):
    """Offsets `reach` px (within GRIP_SLACK) from a point."""
    span = range(-reach - GRIP_SLACK, reach + GRIP_SLACK + 1)
    return [(dx, dy) for dy in span for dx in span if abs(math.hypot(dx, dy) - reach) <= GRIP_SLACK]


def grip_kind(shot, hub, reach, anywhere):
    """The kind of pixel to press on: with `anywhere` a transparent one if
    the ring around the hub has one, else any; otherwise a visible one."""
    if not anywhere:
        return "visible"
    if any(clear_at(shot, hub[0] + dx, hub[1] + dy) for dx, dy in ring(reach)):
        return "clear"
    return "any"


def grip(shot, hub, reach, step, kind):
    """Where to press relative to the hub: a pixel of that kind `reach` px
    from its centre, across its path where there is a choice, so that a
    late press still meets the hub at about that distance."""
    if reach == 0:
        return 0.0, 0.0
    length = math.hypot(*step)
    best, best_score = None, -1.0
    for dx, dy in ring(reach):
        if not suits_press(shot, hub[0] + dx, hub[1] + dy, kind):
            continue
        across = abs(dx * step[1] - dy * step[0]) / (length * math.hypot(dx, dy)) if length else 1.0
        if across > best_score:
            best, best_score = (dx, dy), across
    return best


def press_hub(display, args):
    flags = [a for a in args if a.startswith("--")]
    args = [a for a in args if not a.startswith("--")]
    anywhere, input_shape = "--anywhere" in flags, "--input-shape" in flags
    if any(f not in ("--anywhere", "--input-shape") for f in flags):
        args = []
    try:
        hold = float(args[0]) if len(args) in (1, 2) else -1.0
        reach = int(args[1]) if len(args) == 2 else 0
    except ValueError:
        hold = -1.0
    if not 0.0 <= hold <= 30.0 or not 0 <= reach <= MAX_GRIP:
        return usage("press-hub takes a time in seconds (0 to 30), a distance from the hub of at most %d px "
                     "and optionally --anywhere and --input-shape" % MAX_GRIP)
    # The pointer stays this close while it is held on the hub.
    near = max(ON_HUB, reach + GRIP_SLACK + 1)
    tracker = HubTracker(display)
    deadline = time.monotonic() + hold + 20.0
    close_since = None
    offset = None
    while time.monotonic() < deadline:
        shot, hub, moved = tracker.fix()
        if not hub or not moved:
            time.sleep(0.01)
            continue
        pointer = display.pointer()
        gap = distance(pointer, hub)
        # The tick must have seen the pointer well inside the grab radius for
        # a while before the press.
        if gap > near:
            close_since = None
        elif close_since is None:
            close_since = time.monotonic()
        kind = grip_kind(shot, hub, reach, anywhere)
        # A frame has just been drawn, so the hub's next step is as far off
        # as it gets: press now if the pointer is where it should be.
        if close_since is not None and time.monotonic() - close_since >= hold and \
                abs(gap - reach) <= GRIP_SLACK + 1 and suits_press(shot, *pointer, kind) and \
                (not input_shape or display.input_holds(*pointer)):
            display.left_button(True)
            print("pointer=%d,%d hub=%.1f,%.1f alpha=%d" % (pointer[0], pointer[1], hub[0], hub[1],
                                                          pixel_alpha(shot, *pointer)))
            return EXIT_DONE
        step = tracker.last_step()
        if offset is None or abs(gap - reach) > GRIP_SLACK + 1 or not suits_press(shot, *pointer, kind):
            offset = grip(shot, hub, reach, step, kind)
        if offset is not None:
            # Where that pixel will be after the hub's next step.
            aim = (round(hub[0] + step[0] + offset[0]), round(hub[1] + step[1] + offset[1]))
            if aim != pointer:
                display.move_pointer(*aim)
    raise NotFound("the pointer could not be kept on the hub for %.1f s" % hold)


# --- cursor effects ---------------------------------------------------------------

def visible_points(shot):
    """Screen points of the visible pixels, outside Wine's tray corner."""
    for y in shot.rows():
        seen = shot.alpha_row(y).translate(ANY)
        x = seen.find(1)
        while x >= 0:
            if not shot.covered_by_tray(x, y):
                yield x, y
            x = seen.find(1, x + 1)


def around(display, args):
    save = None
    if len(args) == 5 and args[3] == "--save":
        save = args[4]
        args = args[:3]
    if len(args) != 3 or not all(a.isdigit() for a in args):
        return usage("around takes a screen point X Y, a radius and optionally --save FILE.png")
    point, radius = (int(args[0]), int(args[1])), int(args[2])
    shot = display.capture()
    if save:
        shot.save_png(save)
    near = beyond = 0
    colour = [0, 0, 0, 0]  # premultiplied sums and the alpha sum
    offset = [0, 0]
    for x, y in visible_points(shot):
        sx, sy = shot.screen(x, y)
        if distance((sx, sy), point) > radius:
            beyond += 1
            continue
        near += 1
        for i, value in enumerate(shot.rgba(x, y)):
            colour[i] += value
        offset[0] += sx - point[0]
        offset[1] += sy - point[1]
    mean_colour = ",".join("%d" % round(255 * c / colour[3]) for c in colour[:3]) if near else "none"
    centre = "%.1f,%.1f" % (offset[0] / near, offset[1] / near) if near else "none"
    print("near=%d beyond=%d colour=%s centre=%s" % (near, beyond, mean_colour, centre))
    return EXIT_DONE


def fade(display, args):
    try:
        x, y, limit = int(args[0]), int(args[1]), float(args[2])
    except (ValueError, IndexError):
        limit = -1.0
    if len(args) != 3 or not 0.0 < limit <= 60.0:
        return usage("fade takes a screen point X Y and a time in seconds (at most 60)")
    sweep = [x + dx for dx in range(-SWEEP_REACH, SWEEP_REACH + 1, SWEEP_STEP)]
    sweep += sweep[-2:0:-1]
    started = time.monotonic()
    captures = 0
    try:
        for sx in itertools.cycle(sweep):
            if time.monotonic() - started > limit:
                break
            display.move_pointer(sx, y)
            time.sleep(SWEEP_PAUSE)
            captures += 1
            if next(visible_points(display.capture()), None) is None:
                print("seconds=%.2f captures=%d" % (time.monotonic() - started, captures))
                return EXIT_DONE
    finally:
        display.move_pointer(x, y)
    raise NotFound("after %.0f s of fast pointer moves (%d captures) the overlay was still drawn on"
                   % (limit, captures))


COMMANDS = {"look": look, "press": press_spot, "alpha": alpha, "press-hub": press_hub, "around": around,
            "fade": fade}


def usage(problem):
    print("overlay_probe: %s; usage: overlay_probe.py look [--save FILE.png] | press strand|clear DISTANCE [--input-shape] | "
          "alpha X Y | press-hub SECONDS [REACH] [--anywhere] [--input-shape] | around X Y RADIUS [--save FILE.png] | fade X Y SECONDS"
          % problem, file=sys.stderr)
    return EXIT_USAGE


def main(argv):
    if len(argv) < 2 or argv[1] not in COMMANDS:
        return usage("missing or unknown subcommand")
    try:
        return COMMANDS[argv[1]](Display(), argv[2:])
    except NotFound as problem:
        print("overlay_probe: %s" % problem, file=sys.stderr)
        return EXIT_NOT_FOUND


if __name__ == "__main__":
    sys.exit(main(sys.argv))
