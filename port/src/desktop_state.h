// The portable layer's records of the desktop, shared by the files that
// implement the platform calls (state.cpp owns them; the simulated desktop's
// Reset() replaces them as a whole). Not visible to the program or to tests.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal.h"

namespace port::detail {

// A fresh opaque handle value. Values are never reused in the process, not
// even across Reset(), so a handle kept from an earlier scene never names a
// new object.
void* NewHandle();

// Fixed handles: the same in every scene.
HINSTANCE User32Module();
HINSTANCE ShcoreModule();
HICON AppIcon();
HCURSOR ArrowCursor();
HCURSOR HandCursor();
HBITMAP StockBitmap();  // what a fresh memory DC has selected
HWND DesktopWindow();   // the wallpaper behind every window; it can be in front but takes no input here

struct WindowClass {
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
};

struct Window {
    WindowState state;
    WNDPROC proc = nullptr;
    HCURSOR classCursor = nullptr;  // what DefWindowProcW shows in the client area
    bool destroying = false;
    // Where UpdateLayeredWindow last took the pixels from: only while the
    // same DIB is presented from the same point are its changes enough.
    HBITMAP sourceBitmap = nullptr;
    POINT source{};
};

// An entry of the thread's queue. Pointer input waits unrouted (no window
// yet, the screen point in pt) until it is retrieved.
struct QueuedMessage : MSG {
    QueuedMessage(const MSG& msg, bool input) : MSG(msg), pointerInput(input) {}
    bool pointerInput;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT period;
    ULONGLONG due;
    TIMERPROC proc;
};

struct MenuEntry {
    UINT flags;
    UINT_PTR id;
    std::wstring label;
    HMENU submenu;
};

struct Bitmap {
    std::vector<uint32_t> pixels;
    Dib dib;
    HDC selectedInto = nullptr;
    RECT changed{};      // reported since UpdateLayeredWindow last took it (MarkDibChanged)
    std::vector<RECT> changedParts;  // the rectangles reported, each within changed
    bool known = false;  // something reported since creation, so changed can be trusted
};

struct DeviceContext {
    bool memory = false;  // CreateCompatibleDC; otherwise a screen DC from GetDC
    HWND window = nullptr;
    HBITMAP selected = nullptr;
};

struct Fault {
    int after;      // calls still to succeed first
    int remaining;  // failures still to come, -1 for good
};

struct Desktop {
    // The desktop as the backend last reported it.
    std::vector<MonitorSpec> monitors{{{0, 0, 1920, 1080}, 96}};
    std::vector<HMONITOR> monitorHandles;  // parallel to monitors
    std::optional<RECT> virtualScreen;     // left, top, width, height when overridden
    POINT pointer{960, 540};               // stamps queued messages
    ULONGLONG now = 0;                     // stamps queued messages and schedules timers

    // Faults and observation.
    std::map<std::string, Fault> faults;
    bool recording = false;
    std::vector<std::string> calls;
    Counters counters;

    // Windowing and messages.
    std::map<std::wstring, WindowClass> classes;
    ATOM nextAtom = 0xC000;
    std::vector<std::unique_ptr<Window>> windows;  // creation order
    std::deque<QueuedMessage> queue;
    std::vector<Timer> timers;
    HWND foreground = nullptr;
    HWND capture = nullptr;
    HCURSOR cursor = ArrowCursor();

    // Menus and the modal loops the default window procedure would run.
    std::map<HMENU, std::vector<MenuEntry>> menus;
    int modalLoops = 0;

    // Registered window messages by lower-case name; they share the atom range.
    std::map<std::wstring, UINT> registeredMessages;

    // Kernel, COM and DPI services.
    std::map<HANDLE, std::wstring> mutexes;  // open handles and their names
    DWORD lastError = 0;
    bool shcoreLoaded = false;
    bool comInitialised = false;
    std::string dpiAwareness;

    // Shell.
    std::vector<NotifyIcon> notifyIcons;
    std::map<HICON, int> iconSizes;  // the program icon's images by handle, in pixels

    // GDI.
    std::map<HDC, DeviceContext> dcs;
    std::map<HBITMAP, Bitmap> bitmaps;

    // Rendering switches.
    bool drawPixels = true;
    PainterKind painter = PainterKind::Own;
    std::ostream* trace = nullptr;
    std::function<void()> beginDrawHook;
    std::function<void(const WindowState&)> presentHook;
    bool deviceLost = false;
};

Desktop& Desk();
// The records as a new desktop starts: one monitor, nothing else.
Desktop FreshDesktop();

// A new monitor layout gets new handles, as after a display change.
void ReplaceMonitors(Desktop& desk, const std::vector<MonitorSpec>& monitors);

// Live window for a handle, or null (also for a window being destroyed).
Window* LiveWindow(HWND hwnd);
// Calls the window's procedure; 0 when the window is gone.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// What DispatchMessageW does, without recording a call.
LRESULT Deliver(const MSG& msg);
// Delivers every message now queued, pointer input routed, as a message
// loop would; stops at WM_QUIT and leaves it queued, where a loop would end.
void DeliverQueued();
// Appends to the thread's queue, stamped with the current time and pointer.
void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a queued message matches GetMessageW's filter.
bool HasQueued(HWND hwnd, UINT filterMin, UINT filterMax);

// Pointer input (pointer.cpp): queues a mouse message at a screen point for
// routing, and routes one when it is retrieved. Routing may call window
// procedures; false when no window takes the input (it went to the desktop).
void QueueInput(UINT message, POINT point, bool buttonDown);
bool RouteInput(const MSG& input, MSG* routed);
// Forgets the capture of a window that is going away.
void DropCapture(HWND hwnd);
// Records the cursor and shows it.
void ApplyCursor(HCURSOR cursor);

// Timer bookkeeping against the current time (user32.cpp).
void FireDueTimers();
void KeepTimersWithinPeriod();

// Index of a monitor handle in the current list, or -1.
int MonitorIndex(HMONITOR monitor);

// The size in pixels of the program icon's image behind a handle, 0 for
// any other handle.
int ProgramIconSize(HICON icon);

// The message id RegisterWindowMessageW gives for a name (user32.cpp).
UINT RegisteredMessage(const std::wstring& name);

}  // namespace port::detail
