// Control side of the simulated desktop: what tests, benchmarks and
// zuvo-preview use to set the scene up, drive virtual time, inject faults,
// and look at what the program did. The program itself never includes this.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "port/d2d1.h"
#include "port/win32.h"

namespace port {

struct MonitorSpec {
    RECT rect;  // whole monitor in virtual-screen pixels, right and bottom exclusive
    UINT dpi;   // effective DPI reported by GetDpiForMonitor (0 is passed through as 0)
};

// ---- desktop set-up -------------------------------------------------------

// A fresh desktop: one 1920x1080 monitor at 96 DPI, pointer at its centre,
// clock at 0, no windows, mutexes, icons, menus, timers, faults or hooks,
// every live-object counter at zero, pixels drawn by our own painter, no trace.
void Reset();

// Replaces the monitor list (first is primary). The virtual screen becomes
// their bounding box unless overridden. Sends nothing.
void SetMonitors(const std::vector<MonitorSpec>& monitors);
const std::vector<MonitorSpec>& Monitors();

// Forces the four SM_*VIRTUALSCREEN metrics (e.g. 0 to test the fallbacks);
// ClearVirtualScreenOverride goes back to the bounding box of the monitors.
void SetVirtualScreen(int x, int y, int cx, int cy);
void ClearVirtualScreenOverride();

// Places the pointer without any input message.
void SetPointer(int x, int y);
POINT Pointer();

// ---- pointer input --------------------------------------------------------

// Pointer input as the user makes it. Each call queues one input event;
// GetMessageW (the running loop) or PumpMessages routes it when it reaches
// the front, as the real queue does:
// - to the capture window if there is one, wherever the pointer is (client
//   coordinates may be negative), with no hit test and no WM_SETCURSOR;
// - otherwise to the topmost visible window under the pointer that takes it
//   (top-most windows above the others, later ones above earlier ones within
//   each band). A window is passed over when it is WS_EX_LAYERED with
//   WS_EX_TRANSPARENT, when it is layered and its last presented pixel there
//   has alpha 0 (or nothing was presented), or when it answers WM_NCHITTEST
//   with HTTRANSPARENT. HTTRANSPARENT passes input on only to windows of the
//   same thread (every simulated window is one): input passed on that way
//   that no window below takes is lost, not given to the desktop, as on the
//   real desktop, whose other programs are other threads. Any other answer takes the input as
//   HTCLIENT. The window that takes a press gets WM_MOUSEACTIVATE (and
//   becomes the foreground window unless it answers MA_NOACTIVATE or is
//   WS_EX_NOACTIVATE), then WM_SETCURSOR (wParam the window, lParam HTCLIENT
//   and the mouse message), then the message; a move gets WM_SETCURSOR,
//   then WM_MOUSEMOVE;
// - otherwise to the desktop below: presses and releases are recorded in
//   DesktopClicks(), and the pointer shows the arrow; the foreground window
//   stays as it was.
// The mouse messages carry client coordinates in lParam and MK_LBUTTON in
// wParam while the left button is down.
void MovePointer(int x, int y);  // sets the pointer, then queues WM_MOUSEMOVE
void PressButton();               // left button, at the pointer
void ReleaseButton();

struct DesktopClick {
    int x, y;   // screen point
    bool down;  // press; false for a release
};
const std::vector<DesktopClick>& DesktopClicks();

// The cursor SetCursor last set (the arrow at first), and which one it is:
// "arrow" or "hand" for the system cursors LoadCursorW(NULL, ...) gives,
// "none" for null, "other" for anything else.
HCURSOR CurrentCursor();
std::string CursorName(HCURSOR cursor);

// ---- virtual time ---------------------------------------------------------

ULONGLONG Now();
void SetClock(ULONGLONG ms);  // may go backwards; due timers are not fired
// Moves the clock forward by ms and queues one WM_TIMER for every timer that
// fell due in that span (at most one per timer, as the real queue does).
void Advance(ULONGLONG ms);

// Called by GetMessageW whenever the queue is empty. The hook drives the run:
// it applies events, calls Advance, posts messages. If the queue is still empty
// after the hook returns, GetMessageW returns -1 so a stuck run ends.
void SetIdleHook(std::function<void()> hook);

// Delivers every message now queued (as GetMessageW + DispatchMessageW
// would, pointer input routed) without entering a loop; for tests that
// drive the window directly.
void PumpMessages();

// ---- fault injection ------------------------------------------------------

// Makes the named platform call fail `times` times (-1: for good) after
// letting the next `after` calls succeed. Names are the platform's own: "CreateMutexW", "LoadLibraryExW",
// "D2D1CreateFactory", "RegisterClassExW", "CreateWindowExW",
// "Shell_NotifyIconW", "SetTimer", "GetCursorPos", "GetMonitorInfoW",
// "EnumDisplayMonitors" (enumerates nothing), "MonitorFromPoint" (null),
// "GetDpiForMonitor", "CreateDIBSection", "CreateDCRenderTarget",
// "CreateGradientStopCollection", "CreatePathGeometry", "Open" (a path
// geometry's sink), "CreatePopupMenu",
// "SetProcessDpiAwarenessContext", "SetProcessDpiAwareness", and
// "GetProcAddress:<name>" for a missing export.
void Fail(const std::string& call, int times = -1, int after = 0);
void ClearFaults();
// Another process holds this named mutex.
void HoldMutex(const std::wstring& name);
// The next EndDraw of any render target reports D2DERR_RECREATE_TARGET.
void LoseDevice();

// ---- observation ----------------------------------------------------------

// Live objects of each kind; a test proves nothing leaks by all of them
// being zero at the end.
struct Counters {
    int factories = 0;
    int renderTargets = 0;
    int brushes = 0;  // solid and gradient
    int gradientCollections = 0;
    int strokeStyles = 0;
    int layers = 0;
    int geometries = 0;  // path geometries and their sinks (a sink also holds its geometry)
    int dcs = 0;  // memory DCs and screen DCs from GetDC
    int bitmaps = 0;
    int menus = 0;
    int windows = 0;
    int timers = 0;
    int mutexes = 0;  // handles the program holds
    int notifyIcons = 0;
    int Total() const;
};
const Counters& Live();

// Every platform call by name, in order, while recording is on (off after Reset).
void RecordCalls(bool on);
const std::vector<std::string>& Calls();
void ClearCalls();

struct WindowState {
    HWND hwnd = nullptr;
    std::wstring className;
    std::wstring title;
    DWORD style = 0;
    DWORD exStyle = 0;
    bool visible = false;
    bool topmost = false;
    int x = 0, y = 0, width = 0, height = 0;
    LONG_PTR userData = 0;
    std::vector<uint32_t> pixels;  // last presented BGRA premultiplied, width*height
    RECT damage{};                 // pixels the last UpdateLayeredWindow changed, window coordinates; empty for none
    std::vector<RECT> damageParts;  // the rectangles within damage that changed; the rest of it did not
    int presents = 0;
};
// Live windows, in creation order.
std::vector<const WindowState*> Windows();
const WindowState* FindWindowByClass(const std::wstring& className);
HWND ForegroundWindow();

struct NotifyIcon {
    HWND hwnd;
    UINT id;
    UINT flags;
    UINT callbackMessage;
    HICON icon;
    std::wstring tip;
};
const std::vector<NotifyIcon>& NotifyIcons();  // icons currently added
// The shell restarting (Explorer crashed or was updated): every icon is
// dropped, then the registered "TaskbarCreated" message is posted to every
// window, as the new taskbar broadcasts it.
void RestartTaskbar();
// The size in pixels of the program icon's image behind a handle
// (LoadIconW gives the 32 px one), 0 for any other handle.
int IconSize(HICON icon);

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;  // 0 for a submenu entry
    std::wstring label;
    std::vector<MenuItem> submenu;
};
struct ShownMenu {
    std::vector<MenuItem> items;
    UINT flags = 0;
    int x = 0, y = 0;
    HWND owner = nullptr;
};
// Every menu passed to TrackPopupMenu, as it stood when shown.
const std::vector<ShownMenu>& ShownMenus();
// The next TrackPopupMenu picks the item with this command id: it posts
// WM_COMMAND to the owner as the real menu loop does.
void ChooseMenuItem(UINT id);
// Called inside TrackPopupMenu while the menu is open, where the real menu
// loop goes on dispatching the thread's messages; null for none.
void SetMenuOpenHook(std::function<void()> hook);
// Modal loops the default window procedure has entered: the window menu,
// a move or size loop, as a real DefWindowProcW would for SC_KEYMENU,
// SC_MOUSEMENU, SC_MOVE and SC_SIZE (also reached from a press on the
// caption or a border, Alt or F10, or a context menu), and the loop a right
// press on the caption starts.
int ModalLoopsEntered();

const std::vector<std::wstring>& ShellExecuted();  // "verb file" of each ShellExecuteW

// Which DPI-awareness call took effect: "", "context", "shcore" or "legacy".
std::string DpiAwareness();

// ---- rendering ------------------------------------------------------------

// Real pixels are drawn into the DIB when on (default); off leaves the
// pixels untouched, which is the pure recorder.
void SetDrawPixels(bool on);
// Who draws them: zuvo's own rasteriser (default), or Cairo, kept as the
// yardstick to compare with. Takes effect at the next BeginDraw.
enum class PainterKind { Own, Cairo };
void SetPainter(PainterKind kind);
// Every drawing call and every UpdateLayeredWindow is written here as one
// trace line; null stops recording.
void SetTrace(std::ostream* out);
// Called at every BeginDraw before its trace line, so the caller can write
// the frame header.
void SetBeginDrawHook(std::function<void()> hook);
// Called after every UpdateLayeredWindow with the window it presented.
void SetPresentHook(std::function<void(const WindowState&)> hook);

// The module handle the process would get from the loader.
HINSTANCE Instance();

}  // namespace port
