// zuvo-x11-target: a plain X window that the native end-to-end tests put
// under the overlay, to see which presses pass through it and whether the
// overlay ever takes the input focus away. It keeps zuvo-target's arguments
// and log, so the tests read both the same way.
//
//   zuvo-x11-target X Y W H LOGFILE
//
// Maps a window titled "zuvo-target" at root rectangle (X, Y, W, H), gives
// it the input focus each time it is mapped, and appends to LOGFILE, flushed
// line by line:
//   down X Y     a left-button press, in root coordinates
//   up X Y       a left-button release
//   active 1|0   the window got / lost the input focus
// Keyboard grabs (a menu's, say) leave the focus where it is and are not
// logged. Ends when the window is closed or destroyed. Exit status: 0
// done, 1 the display, the window or the log cannot be had, 2 bad usage.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kTitle[] = "zuvo-target";
constexpr char kClassName[] = "ZuvoTarget";
constexpr unsigned short kFillRed = 48, kFillGreen = 56, kFillBlue = 72;

enum ExitCode { kDone = 0, kFailed = 1, kBadUsage = 2 };

struct Rect {
    long x, y, width, height;
};

// Everything the program holds: opened in OpenTarget, released in
// CloseTarget.
struct Target {
    std::FILE* log = nullptr;
    Display* display = nullptr;
    Window window = None;
    Atom delete_window = None;
    bool focused = false;
};

bool ParseNumber(const char* text, long low, long high, long* value)
{
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// X keeps window positions and sizes in 16 bits.
bool ParseRect(char** args, Rect* rect)
{
    constexpr long kLow = -32768, kHigh = 32767;
    return ParseNumber(args[0], kLow, kHigh, &rect->x) && ParseNumber(args[1], kLow, kHigh, &rect->y) &&
           ParseNumber(args[2], 1, kHigh, &rect->width) && ParseNumber(args[3], 1, kHigh, &rect->height);
}

// Each line is flushed at once: the test reads the log while we run.
void RecordButton(Target& target, const char* change, int x, int y)
{
    std::fprintf(target.log, "%s %d %d\n", change, x, y);
    std::fflush(target.log);
}

// Only changes are logged, as a window is activated once however many ways
// X tells of it.
void RecordFocus(Target& target, bool focused)
{
    if (focused == target.focused) return;
    target.focused = focused;
    std::fprintf(target.log, "active %d\n", focused ? 1 : 0);
    std::fflush(target.log);
}

unsigned long FillPixel(Display* display)
{
    const int screen = DefaultScreen(display);
    XColor colour = {};
    colour.red = kFillRed * 257;
    colour.green = kFillGreen * 257;
    colour.blue = kFillBlue * 257;
    if (!XAllocColor(display, DefaultColormap(display, screen), &colour)) return BlackPixel(display, screen);
    return colour.pixel;
}

// The title and class the tests find it by, the place it asks for (honoured
// by a window manager too) and the input focus it accepts.
void SetWindowHints(Display* display, Window window, const Rect& rect)
{
    XSizeHints size = {};
    size.flags = USPosition | USSize;
    size.x = static_cast<int>(rect.x);
    size.y = static_cast<int>(rect.y);
    size.width = static_cast<int>(rect.width);
    size.height = static_cast<int>(rect.height);
    XWMHints wm = {};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    // Xlib takes the hint's strings as char* but only reads them.
    XClassHint class_hint = {const_cast<char*>(kTitle), const_cast<char*>(kClassName)};
    Xutf8SetWMProperties(display, window, kTitle, kTitle, nullptr, 0, &size, &wm, &class_hint);
}

// A managed window, not override-redirect: a window manager may frame it.
Window CreateTargetWindow(Display* display, const Rect& rect)
{
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = FillPixel(display);
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | FocusChangeMask | StructureNotifyMask;
    const Window window = XCreateWindow(
        display, DefaultRootWindow(display), static_cast<int>(rect.x), static_cast<int>(rect.y),
        static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    SetWindowHints(display, window, rect);
    return window;
}

bool OpenTarget(Target& target, const Rect& rect, const char* log_path)
{
    // The display first: without one, no log file is left behind.
    target.display = XOpenDisplay(nullptr);
    if (!target.display) {
        std::fprintf(stderr, "zuvo-x11-target: cannot open the X display (is DISPLAY set?)\n");
        return false;
    }
    target.log = std::fopen(log_path, "a");
    if (!target.log) {
        std::fprintf(stderr, "zuvo-x11-target: cannot open the log file %s for appending\n", log_path);
        return false;
    }
    target.window = CreateTargetWindow(target.display, rect);
    target.delete_window = XInternAtom(target.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(target.display, target.window, &target.delete_window, 1);
    XMapWindow(target.display, target.window);
    return true;
}

// Safe to repeat.
void CloseTarget(Target& target)
{
    if (target.display) {
        if (target.window != None) XDestroyWindow(target.display, target.window);
        XCloseDisplay(target.display);
    }
    target.window = None;
    target.display = nullptr;
    if (target.log) std::fclose(target.log);
    target.log = nullptr;
}

// A focus event that is about this window itself: not one of the pointer's
// (PointerRoot focus) and not a grab's.
bool OwnFocusChange(const XFocusChangeEvent& event)
{
    return (event.mode == NotifyNormal || event.mode == NotifyWhileGrabbed) && event.detail != NotifyPointer &&
           event.detail != NotifyInferior;
}

// Handles one event; false once the window is to close.
bool HandleEvent(Target& target, const XEvent& event)
{
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
        if (event.xbutton.button == Button1) {
            RecordButton(target, event.type == ButtonPress ? "down" : "up", event.xbutton.x_root,
                         event.xbutton.y_root);
        }
        return true;
    case FocusIn:
    case FocusOut:
        if (OwnFocusChange(event.xfocus)) RecordFocus(target, event.type == FocusIn);
        return true;
    case MapNotify:
        XSetInputFocus(target.display, target.window, RevertToParent, CurrentTime);
        return true;
    case DestroyNotify:
        target.window = None;  // destroyed by another client
        return false;
    case ClientMessage:
        return !(event.xclient.format == 32 &&
                 static_cast<Atom>(event.xclient.data.l[0]) == target.delete_window);
    default:
        return true;
    }
}

int RunEventLoop(Target& target)
{
    XEvent event;
    do {
        XNextEvent(target.display, &event);
    } while (HandleEvent(target, event));
    return kDone;
}

int Run(int argc, char** argv, Target& target)
{
    Rect rect = {};
    if (argc != 6 || !ParseRect(argv + 1, &rect)) {
        std::fprintf(stderr, "zuvo-x11-target: expected X Y W H LOGFILE (W and H positive, all within 16 bits)\n");
        return kBadUsage;
    }
    if (!OpenTarget(target, rect, argv[5])) return kFailed;
    return RunEventLoop(target);
}

}  // namespace

int main(int argc, char** argv)
{
    Target target;
    const int status = Run(argc, argv, target);
    CloseTarget(target);
    return status;
}
