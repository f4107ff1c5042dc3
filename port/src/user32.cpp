// Windowing: window classes, windows and their procedures, the thread's
// message queue, window timers and the layered window's presentation. The
// records live here; the backend is told of every change that shows.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>

#include "backend.h"
#include "desktop_state.h"

namespace port::detail {

namespace {

// Windows raises shorter periods to this and caps longer ones.
constexpr UINT kMinimumTimerPeriod = 10;
constexpr UINT kMaximumTimerPeriod = 0x7FFFFFFF;

bool IsTimerMessage(const MSG& msg, HWND hwnd, UINT_PTR id) {
    return msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == id;
}

void DropQueued(HWND hwnd) {
    auto& queue = Desk().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const MSG& msg) { return msg.hwnd == hwnd; }),
                queue.end());
}

void DropQueuedTimer(HWND hwnd, UINT_PTR id) {
    auto& queue = Desk().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const MSG& msg) { return IsTimerMessage(msg, hwnd, id); }),
                queue.end());
}

std::vector<Timer>::iterator FindTimer(HWND hwnd, UINT_PTR id) {
    auto& timers = Desk().timers;
    return std::find_if(timers.begin(), timers.end(),
                        [&](const Timer& timer) { return timer.hwnd == hwnd && timer.id == id; });
}

void KillWindowTimers(HWND hwnd) {
    auto& timers = Desk().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& timer) { return timer.hwnd == hwnd; }),
                 timers.end());
}

void RemoveWindow(HWND hwnd) {
    // The foreground record stays: it tells what the program last brought
    // to the front, also after that window is gone.
    DropCapture(hwnd);
    backend::WindowGone(hwnd);
    KillWindowTimers(hwnd);
    DropQueued(hwnd);
    auto& windows = Desk().windows;
    windows.erase(std::remove_if(windows.begin(), windows.end(), [&](const auto& window) { return window->state.hwnd == hwnd; }),
                  windows.end());
}

// Sends WM_DESTROY (unless creation never finished) and WM_NCDESTROY, then
// removes the window with its timers and queued messages.
bool Destroy(HWND hwnd, bool sendDestroy) {
    Window* window = LiveWindow(hwnd);
    if (!window || window->destroying) return false;
    window->destroying = true;
    if (sendDestroy) CallWindow(hwnd, WM_DESTROY, 0, 0);
    CallWindow(hwnd, WM_NCDESTROY, 0, 0);
    RemoveWindow(hwnd);
    return true;
}

// A class name or window title; integer atoms are not simulated.
bool IsText(LPCWSTR text) { return reinterpret_cast<uintptr_t>(text) >= 0x10000; }

bool MatchesFilter(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (msg.message == WM_QUIT) return true;
    if (hwnd && msg.hwnd != hwnd) return false;
    return (filterMin == 0 && filterMax == 0) || (msg.message >= filterMin && msg.message <= filterMax);
}

// The first entry that matches, pointer input routed on the way. Input that
// no window takes is used up and the search goes on.
bool TakeQueued(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    auto& queue = Desk().queue;
    for (;;) {
        auto found = std::find_if(queue.begin(), queue.end(),
                                  [&](const MSG& queued) { return MatchesFilter(queued, hwnd, filterMin, filterMax); });
        if (found == queue.end()) return false;
        const QueuedMessage entry = *found;
        queue.erase(found);  // before routing, which may post
        if (!entry.pointerInput) {
            *msg = entry;
            return true;
        }
        if (RouteInput(entry, msg)) return true;
    }
}

// The window's pixels become width x height; those in the areas (window
// coordinates) are copied from the DIB, whose point from is the window's 0,0.
void CopyPixels(const Dib& dib, POINT from, int width, int height, const std::vector<RECT>& areas,
                std::vector<uint32_t>& pixels) {
    pixels.resize(static_cast<size_t>(width) * height);
    const auto* bits = static_cast<const uint32_t*>(dib.bits);
    for (const RECT& area : areas) {
        for (LONG row = area.top; row < area.bottom; ++row) {
            const uint32_t* source = bits + static_cast<size_t>(from.y + row) * dib.width + from.x;
            std::copy(source + area.left, source + area.right,
                      pixels.begin() + static_cast<size_t>(row) * width + area.left);
        }
    }
}

bool SamePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// A DIB rectangle's part within the window, in window coordinates.
RECT InWindow(const RECT& rect, POINT from, int width, int height) {
    const RECT taken = RectIntersection(rect, RECT{from.x, from.y, from.x + width, from.y + height});
    if (IsEmptyRect(taken)) return RECT{};
    return RECT{taken.left - from.x, taken.top - from.y, taken.right - from.x, taken.bottom - from.y};
}

// What a present from the DIB changes, in window coordinates: the damage
// and its parts. The DIB's reported changes are enough only while the
// window holds what it last took from the same DIB, point, place and size;
// anything else redraws it all.
void SetDamage(WindowState& state, const Window& window, const DibChanges& changes, POINT from, POINT at, int width,
               int height) {
    const bool holdsLast = state.pixels.size() == static_cast<size_t>(width) * height && state.width == width &&
                           state.height == height && SamePoint(at, POINT{state.x, state.y}) &&
                           changes.bitmap == window.sourceBitmap && SamePoint(from, window.source);
    state.damageParts.clear();
    if (!holdsLast || !changes.known) {
        state.damage = RECT{0, 0, width, height};
        state.damageParts.push_back(state.damage);
        return;
    }
    state.damage = InWindow(changes.rect, from, width, height);
    for (const RECT& part : changes.parts) {
        const RECT taken = InWindow(part, from, width, height);
        if (!IsEmptyRect(taken)) state.damageParts.push_back(taken);
    }
}

// Tells the backend how a live window's record now stands.
void ShowChange(HWND hwnd) {
    if (const Window* window = LiveWindow(hwnd)) backend::WindowChanged(window->state);
}

}  // namespace

bool HasQueued(HWND hwnd, UINT filterMin, UINT filterMax) {
    const auto& queue = Desk().queue;
    return std::any_of(queue.begin(), queue.end(),
                       [&](const MSG& queued) { return MatchesFilter(queued, hwnd, filterMin, filterMax); });
}

Window* LiveWindow(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (auto& window : Desk().windows)
        if (window->state.hwnd == hwnd) return window.get();
    return nullptr;
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = LiveWindow(hwnd);
    if (!window) return 0;
    // The procedure may create or destroy windows: nothing of `window` is used after the call.
    WNDPROC proc = window->proc;
    return proc(hwnd, message, wParam, lParam);
}

// A WM_TIMER whose lParam names a timer procedure calls it; as on Windows,
// only a procedure that a running timer was set with, so a posted message
// cannot make the thread call an arbitrary address.
LRESULT Deliver(const MSG& msg) {
    if (msg.message == WM_TIMER && msg.lParam) {
        if (msg.hwnd && !LiveWindow(msg.hwnd)) return 0;
        const auto proc = reinterpret_cast<TIMERPROC>(msg.lParam);
        const auto& timers = Desk().timers;
        if (std::any_of(timers.begin(), timers.end(), [&](const Timer& timer) { return timer.proc == proc; }))
            proc(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
        return 0;
    }
    return CallWindow(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void DeliverQueued() {
    auto& queue = Desk().queue;
    while (!queue.empty() && queue.front().message != WM_QUIT) {
        const QueuedMessage entry = queue.front();
        queue.pop_front();
        MSG msg = entry;
        if (entry.pointerInput && !RouteInput(entry, &msg)) continue;
        Deliver(msg);
    }
}

void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Desktop& desk = Desk();
    desk.queue.emplace_back(MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(desk.now), desk.pointer}, false);
}

UINT RegisteredMessage(const std::wstring& name) {
    std::wstring key(name);
    std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    auto [entry, added] = Desk().registeredMessages.emplace(key, 0);
    if (added) entry->second = Desk().nextAtom++;
    return entry->second;
}

void FireDueTimers() {
    Desktop& desk = Desk();
    for (Timer& timer : desk.timers) {
        if (timer.due > desk.now) continue;
        // Like the real queue, a timer that is already waiting to be
        // retrieved does not queue a second message.
        bool waiting = std::any_of(desk.queue.begin(), desk.queue.end(),
                                   [&](const MSG& msg) { return IsTimerMessage(msg, timer.hwnd, timer.id); });
        if (!waiting) Queue(timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc));
        timer.due += static_cast<ULONGLONG>(timer.period) * ((desk.now - timer.due) / timer.period + 1);
    }
}

void KeepTimersWithinPeriod() {
    // After the clock went back, a timer still falls due within one period,
    // on its own grid.
    Desktop& desk = Desk();
    for (Timer& timer : desk.timers) {
        if (timer.due <= desk.now + timer.period) continue;
        timer.due -= (timer.due - desk.now - 1) / timer.period * timer.period;
    }
}

}  // namespace port::detail

using port::detail::Desk;
using port::detail::Enter;
using port::detail::LiveWindow;

// ---- classes and resources --------------------------------------------------

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass) {
    if (Enter("RegisterClassExW")) return 0;
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
        !port::detail::IsText(windowClass->lpszClassName))
        return 0;
    auto& classes = Desk().classes;
    auto added = classes.emplace(windowClass->lpszClassName,
                                 port::detail::WindowClass{windowClass->lpfnWndProc, windowClass->hInstance,
                                                           windowClass->hCursor});
    return added.second ? Desk().nextAtom++ : 0;
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (Enter("LoadIconW")) return nullptr;
    return instance == port::Instance() && name == MAKEINTRESOURCEW(1) ? port::detail::AppIcon() : nullptr;
}

// One shared image of the program icon per size, as LR_SHARED gives.
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT) {
    if (Enter("LoadImageW") || instance != port::Instance() || name != MAKEINTRESOURCEW(1) || type != IMAGE_ICON ||
        cx < 0 || cy < 0 || cx != cy)
        return nullptr;
    const int size = cx == 0 ? port::detail::ProgramIconSize(port::detail::AppIcon()) : cx;
    for (const auto& [icon, loadedSize] : Desk().iconSizes)
        if (loadedSize == size) return icon;
    HICON icon = static_cast<HICON>(port::detail::NewHandle());
    Desk().iconSizes[icon] = size;
    return icon;
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
    if (Enter("RegisterWindowMessageW") || !name || !*name) return 0;
    return port::detail::RegisteredMessage(name);
}

BOOL WINAPI ChangeWindowMessageFilterEx(HWND hwnd, UINT, DWORD action, CHANGEFILTERSTRUCT* status) {
    if (Enter("ChangeWindowMessageFilterEx") || !LiveWindow(hwnd) || action != MSGFLT_ALLOW) return FALSE;
    return !status || status->cbSize == sizeof(CHANGEFILTERSTRUCT);
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (Enter("LoadCursorW") || instance) return nullptr;
    if (name == IDC_ARROW) return port::detail::ArrowCursor();
    if (name == IDC_HAND) return port::detail::HandCursor();
    return nullptr;
}

// ---- windows ------------------------------------------------------------------

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU, HINSTANCE, LPVOID) {
    using namespace port::detail;
    if (Enter("CreateWindowExW") || !IsText(className)) return nullptr;
    auto windowClass = Desk().classes.find(className);
    if (windowClass == Desk().classes.end() || (parent && !LiveWindow(parent))) return nullptr;

    auto window = std::make_unique<Window>();
    window->proc = windowClass->second.proc;
    window->classCursor = windowClass->second.cursor;
    port::WindowState& state = window->state;
    state.hwnd = static_cast<HWND>(NewHandle());
    state.className = className;
    state.title = windowName ? windowName : L"";
    state.style = style & ~WS_VISIBLE;
    state.exStyle = exStyle;
    state.topmost = (exStyle & WS_EX_TOPMOST) != 0;
    state.x = x;
    state.y = y;
    state.width = std::max(width, 0);
    state.height = std::max(height, 0);
    HWND hwnd = state.hwnd;
    Desk().windows.push_back(std::move(window));

    // The procedure sees these before CreateWindowExW returns, so before the
    // caller can attach anything to the window.
    if (!CallWindow(hwnd, WM_NCCREATE, 0, 0)) {
        Destroy(hwnd, false);
        return nullptr;
    }
    RECT client{x, y, x + width, y + height};
    CallWindow(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    if (CallWindow(hwnd, WM_CREATE, 0, 0) == -1) {
        Destroy(hwnd, true);
        return nullptr;
    }
    if (!LiveWindow(hwnd)) return nullptr;
    if (style & WS_VISIBLE) {
        CallWindow(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (Window* shown = LiveWindow(hwnd)) {
            shown->state.style |= WS_VISIBLE;
            shown->state.visible = true;
        }
    }
    ShowChange(hwnd);
    return LiveWindow(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    if (Enter("DestroyWindow")) return FALSE;
    return port::detail::Destroy(hwnd, true);
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    if (Enter("SetWindowLongPtrW")) return 0;
    port::detail::Window* window = LiveWindow(hwnd);
    if (!window) return 0;
    port::WindowState& state = window->state;
    LONG_PTR previous = 0;
    if (index == GWLP_USERDATA) {
        previous = state.userData;
        state.userData = value;
    } else if (index == GWL_EXSTYLE) {
        previous = state.exStyle;
        // The top-most bit follows the window's place in the z-order, which
        // only SetWindowPos changes.
        state.exStyle = (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (state.topmost ? WS_EX_TOPMOST : 0);
        port::detail::ShowChange(hwnd);
    }
    return previous;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
    if (Enter("GetWindowLongPtrW")) return 0;
    const port::detail::Window* window = LiveWindow(hwnd);
    if (!window) return 0;
    if (index == GWLP_USERDATA) return window->state.userData;
    if (index == GWL_EXSTYLE) return window->state.exStyle;
    return 0;
}

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
    if (Enter("ShowWindow")) return FALSE;
    const port::detail::Window* window = LiveWindow(hwnd);
    if (!window) return FALSE;
    bool wasVisible = window->state.visible;
    bool show = command != SW_HIDE;
    if (show == wasVisible) return wasVisible;
    // Never activates and never changes the foreground window: the overlay
    // is shown with SW_SHOWNOACTIVATE and is WS_EX_NOACTIVATE.
    port::detail::CallWindow(hwnd, WM_SHOWWINDOW, show, 0);
    if (port::detail::Window* shown = LiveWindow(hwnd)) {
        shown->state.visible = show;
        shown->state.style = show ? (shown->state.style | WS_VISIBLE) : (shown->state.style & ~WS_VISIBLE);
    }
    port::detail::ShowChange(hwnd);
    return wasVisible;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    using port::detail::CallWindow;
    if (Enter("SetWindowPos") || !LiveWindow(hwnd)) return FALSE;
    CallWindow(hwnd, WM_WINDOWPOSCHANGING, 0, 0);
    port::detail::Window* window = LiveWindow(hwnd);
    if (!window) return FALSE;
    port::WindowState& state = window->state;
    if (!(flags & SWP_NOMOVE)) {
        state.x = x;
        state.y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        state.width = std::max(cx, 0);
        state.height = std::max(cy, 0);
    }
    if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOPMOST) {
        state.topmost = true;
        state.exStyle |= WS_EX_TOPMOST;
    }
    if (flags & SWP_FRAMECHANGED) {
        // A changed style is applied: the frame is measured again.
        RECT frame{state.x, state.y, state.x + state.width, state.y + state.height};
        CallWindow(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&frame));
        if (!LiveWindow(hwnd)) return FALSE;
    }
    port::detail::ShowChange(hwnd);
    CallWindow(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
    return TRUE;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    using port::detail::DesktopWindow;
    if (Enter("SetForegroundWindow") || (!LiveWindow(hwnd) && hwnd != DesktopWindow())) return FALSE;
    Desk().foreground = hwnd;
    return TRUE;
}

HWND WINAPI GetForegroundWindow() {
    Enter("GetForegroundWindow");
    const HWND front = Desk().foreground;
    return LiveWindow(front) || front == port::detail::DesktopWindow() ? front : nullptr;
}

HWND WINAPI GetDesktopWindow() {
    Enter("GetDesktopWindow");
    return port::detail::DesktopWindow();
}

BOOL WINAPI IsWindow(HWND hwnd) {
    Enter("IsWindow");
    return LiveWindow(hwnd) != nullptr || hwnd == port::detail::DesktopWindow();
}

// ---- timers -------------------------------------------------------------------

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
    using namespace port::detail;
    // Thread timers (no window) are not simulated.
    if (Enter("SetTimer") || !LiveWindow(hwnd)) return 0;
    UINT period = std::clamp(elapse, kMinimumTimerPeriod, kMaximumTimerPeriod);
    Timer timer{hwnd, id, period, port::backend::Now() + period, timerProc};
    auto existing = FindTimer(hwnd, id);
    if (existing != Desk().timers.end())
        *existing = timer;
    else
        Desk().timers.push_back(timer);
    return id ? id : 1;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    using namespace port::detail;
    if (Enter("KillTimer")) return FALSE;
    auto timer = FindTimer(hwnd, id);
    if (timer == Desk().timers.end()) return FALSE;
    Desk().timers.erase(timer);
    // A killed timer delivers nothing more, as on Windows, where WM_TIMER is
    // only made when the queue is read.
    DropQueuedTimer(hwnd, id);
    return TRUE;
}

// ---- messages -------------------------------------------------------------------

BOOL WINAPI GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    using namespace port::detail;
    if (Enter("GetMessageW") || !msg) return -1;
    while (!TakeQueued(msg, hwnd, filterMin, filterMax))
        if (!port::backend::WaitForMessages(hwnd, filterMin, filterMax)) return -1;
    return msg->message == WM_QUIT ? 0 : TRUE;
}

BOOL WINAPI TranslateMessage(const MSG*) {
    Enter("TranslateMessage");
    return FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (Enter("DispatchMessageW") || !msg) return 0;
    return port::detail::Deliver(*msg);
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Enter("PostMessageW") || (hwnd && !LiveWindow(hwnd))) return FALSE;
    port::detail::Queue(hwnd, message, wParam, lParam);
    return TRUE;
}

LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Enter("SendMessageW")) return 0;
    return port::detail::CallWindow(hwnd, message, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    Enter("PostQuitMessage");
    port::detail::Queue(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

namespace {

constexpr WPARAM kCommandMask = 0xFFF0;  // the low four bits of a system command are the system's own
constexpr WPARAM kHitSystemMenu = 3;
constexpr WPARAM kHitSizeFirst = 10;  // HTLEFT
constexpr WPARAM kHitSizeLast = 17;   // HTBOTTOMRIGHT
constexpr WPARAM kKeyAlt = 0x12;
constexpr WPARAM kKeyF10 = 0x79;

// What a press on the frame asks the window to do, or 0 for nothing.
WPARAM CommandForFramePress(WPARAM hit) {
    if (hit == HTCAPTION) return SC_MOVE + HTCAPTION;
    if (hit == kHitSystemMenu) return SC_MOUSEMENU + kHitSystemMenu;
    if (hit >= kHitSizeFirst && hit <= kHitSizeLast) return SC_SIZE + (hit - kHitSizeFirst + 1);
    return 0;
}

// The window menu, a move or a size: each is a modal loop of its own.
LRESULT RunSystemCommand(HWND hwnd, WPARAM command) {
    switch (command & kCommandMask) {
        case SC_MOVE:
        case SC_SIZE:
        case SC_KEYMENU:
        case SC_MOUSEMENU:
            ++Desk().modalLoops;
            return 0;
        case SC_CLOSE:
            port::detail::Queue(hwnd, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Enter("DefWindowProcW");
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_MOUSEACTIVATE:
            return 1;  // MA_ACTIVATE
        case WM_SETCURSOR: {
            // In the client area the class cursor, when the class has one.
            const port::detail::Window* window = LiveWindow(hwnd);
            if (window && window->classCursor && LOWORD(lParam) == HTCLIENT)
                port::detail::ApplyCursor(window->classCursor);
            return FALSE;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_NCLBUTTONDOWN:
            if (const WPARAM command = CommandForFramePress(wParam))
                port::detail::CallWindow(hwnd, WM_SYSCOMMAND, command, lParam);
            return 0;
        case WM_NCRBUTTONDOWN:
            // On the caption or the window-menu box: a loop of its own that
            // takes only mouse messages until the right button comes up.
            if (wParam == HTCAPTION || wParam == kHitSystemMenu) ++Desk().modalLoops;
            return 0;
        case WM_NCRBUTTONUP:
            port::detail::CallWindow(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
            return 0;
        case WM_CONTEXTMENU:
            return RunSystemCommand(hwnd, SC_MOUSEMENU);
        case WM_SYSKEYUP:
            if (wParam == kKeyAlt || wParam == kKeyF10) port::detail::CallWindow(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        case WM_SYSCHAR:
            port::detail::CallWindow(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
            return 0;
        case WM_SYSCOMMAND:
            return RunSystemCommand(hwnd, wParam);
        default:
            return 0;
    }
}

// ---- layered window ---------------------------------------------------------------

BOOL WINAPI UpdateLayeredWindow(HWND hwnd, HDC, POINT* destination, SIZE* size, HDC sourceDC, POINT* source, DWORD,
                                BLENDFUNCTION*, DWORD) {
    using namespace port::detail;
    if (Enter("UpdateLayeredWindow")) return FALSE;
    Window* window = LiveWindow(hwnd);
    if (!window || !(window->state.exStyle & WS_EX_LAYERED)) return FALSE;
    port::WindowState& state = window->state;
    int width = size ? size->cx : state.width;
    int height = size ? size->cy : state.height;
    POINT from = source ? *source : POINT{0, 0};
    if (width <= 0 || height <= 0) return FALSE;
    const POINT at = destination ? *destination : POINT{state.x, state.y};
    if (sourceDC) {
        const Dib* dib = SelectedDib(sourceDC);
        if (!dib || from.x < 0 || from.y < 0 || from.x + width > dib->width || from.y + height > dib->height)
            return FALSE;
        const DibChanges changes = TakeDibChanges(sourceDC);
        SetDamage(state, *window, changes, from, at, width, height);
        CopyPixels(*dib, from, width, height, state.damageParts, state.pixels);
        window->sourceBitmap = changes.bitmap;
        window->source = from;
    } else if (width != state.width || height != state.height) {
        return FALSE;  // without a source only the position can change
    } else {
        state.damage = RECT{};
        state.damageParts.clear();
    }
    state.x = at.x;
    state.y = at.y;
    state.width = width;
    state.height = height;
    ++state.presents;
    if (std::ostream* trace = TraceOut())
        *trace << "Present " << state.x << ' ' << state.y << ' ' << width << ' ' << height << '\n';
    auto hook = Desk().presentHook;
    if (hook) hook(state);
    if (Window* presented = LiveWindow(hwnd)) port::backend::Present(presented->state);
    return TRUE;
}
