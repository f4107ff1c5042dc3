#include "app/run_app.h"

#include <cstdlib>

#include "app/pointer.h"
#include "app/tray.h"
#include "geometry/layout.h"
#include "render/surface.h"
#include "scene/spider_app.h"
#include "scene/tick.h"

const wchar_t* const kMutexName = L"KesuSpiderDesktopD2D";
const wchar_t* const kWindowClassName = L"KesuSpiderD2D";
const wchar_t* const kWindowTitle = L"zuvo";
const wchar_t* const kTrayTip = L"zuvo：桌面动效（蛛丝可按住拖动）";
const wchar_t* const kTaskbarCreated = L"TaskbarCreated";

namespace {

constexpr int kPerMonitorDpiAware = 2;
constexpr WPARAM kSystemCommandMask = 0xFFF0;  // the low four bits are the system's own

template <typename Fn>
Fn LookUp(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Newest mechanism first. shcore.dll comes from the system directory only, so
// a DLL planted beside the program is never loaded; it stays loaded for good.
void BecomeDpiAware()
{
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shcore) {
        g_getDpiForMonitor = LookUp<GetDpiForMonitorFn>(shcore, "GetDpiForMonitor");
    }
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto setContext = user32 ? LookUp<SetProcessDpiAwarenessContextFn>(user32, "SetProcessDpiAwarenessContext")
                             : nullptr;
    if (setContext && setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        return;
    }
    auto setAwareness = shcore ? LookUp<SetProcessDpiAwarenessFn>(shcore, "SetProcessDpiAwareness") : nullptr;
    if (setAwareness && SUCCEEDED(setAwareness(kPerMonitorDpiAware))) {
        return;
    }
    SetProcessDPIAware();
}

bool RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResourceId));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClassName;
    return RegisterClassExW(&windowClass) != 0;
}

// The shell announces a restart with this registered message; it must get
// through the message filter even when zuvo runs elevated.
void ListenForTaskbarRestart(SpiderApp& app)
{
    app.taskbarCreatedMessage = RegisterWindowMessageW(kTaskbarCreated);
    if (app.taskbarCreatedMessage != 0) {
        ChangeWindowMessageFilterEx(app.hwnd, app.taskbarCreatedMessage, MSGFLT_ALLOW, nullptr);
    }
}

void ShowOverlay(SpiderApp& app)
{
    ShowWindow(app.hwnd, SW_SHOWNOACTIVATE);
    SetWindowPos(app.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Also ends once the window is gone: a modal loop inside a message may have
// taken the quit message for itself.
void RunMessageLoop(HWND hwnd)
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (!IsWindow(hwnd)) {
            break;
        }
    }
}

// Everything from COM to the end of the loop; 1 when the factory, the class
// or the window cannot be had.
int StartAndRun(SpiderApp& app, HINSTANCE instance)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BecomeDpiAware();
    void* factory = nullptr;
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory))) {
        return 1;
    }
    app.factory = static_cast<ID2D1Factory*>(factory);
    if (!RegisterWindowClass(instance)) {
        return 1;
    }
    RebuildLayout(app);
    // Transparent to the mouse from the start: the tick lifts that only while
    // the pointer is over the hub.
    app.hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_TRANSPARENT,
                               kWindowClassName, kWindowTitle, WS_POPUP, 0, 0, app.surfaceWidth, app.surfaceHeight,
                               nullptr, nullptr, instance, nullptr);
    if (!app.hwnd) {
        return 1;
    }
    app.mouseTransparent = true;
    SetWindowLongPtrW(app.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&app));
    CreateSurface(app);
    ListenForTaskbarRestart(app);
    AddTrayIcon(app);
    ShowOverlay(app);
    app.timerId = static_cast<uint32_t>(SetTimer(app.hwnd, kTimerId, kTickPeriodMs, nullptr));
    app.lastTickMs = GetTickCount64();
    RunMessageLoop(app.hwnd);
    return 0;
}

// Releases what the record owns on every way out, exceptions included.
struct RecordCleanup {
    SpiderApp& app;
    ~RecordCleanup()
    {
        ReleaseSurface(app);
        if (app.factory) {
            app.factory->Release();
            app.factory = nullptr;
        }
        std::vector<int32_t>().swap(app.neighbours);
        std::vector<Anchor>().swap(app.anchors);
        std::vector<MonitorRect>().swap(app.monitors);
    }
};

struct MutexHold {
    HANDLE handle;
    ~MutexHold()
    {
        if (handle) {
            CloseHandle(handle);
        }
    }
};

SpiderApp* AttachedRecord(HWND hwnd)
{
    return reinterpret_cast<SpiderApp*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool ShowHandOverHub(const SpiderApp& app)
{
    POINT pointer;
    if (!GetCursorPos(&pointer) || !HitsHub(app, pointer.x, pointer.y)) {
        return false;
    }
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}

// The pointer, display and drag rows; false for any other message.
bool HandlePointerMessage(SpiderApp* app, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case WM_SETCURSOR:
        result = (app && ShowHandOverHub(*app)) ? TRUE : DefWindowProcW(hwnd, message, wParam, lParam);
        return true;
    case WM_NCHITTEST:
        result = (app && HitsHub(*app, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) ? HTCLIENT : HTTRANSPARENT;
        return true;
    case WM_DISPLAYCHANGE:
        if (app) {
            RebuildLayout(*app);
            CreateSurface(*app);
        }
        return true;
    case WM_DPICHANGED:
        return true;  // the tick's own DPI check resizes the surface
    case WM_LBUTTONDOWN:
        if (app) {
            StartDrag(*app);
        }
        return true;
    case WM_MOUSEMOVE:
        if (app && app->dragging) {
            MoveDrag(*app);
        }
        return true;
    case WM_LBUTTONUP:
        if (app && app->dragging) {
            ReleaseDrag(*app);
        }
        return true;
    case WM_CAPTURECHANGED:
        if (app && app->dragging) {
            EndDrag(*app);
        }
        result = DefWindowProcW(hwnd, message, wParam, lParam);
        return true;
    default:
        return false;
    }
}

// The overlay has no frame, no window menu and a place the program decides:
// of the system commands only closing applies. The others would start a
// modal loop (the window menu, moving, sizing) that holds the capture and
// stops the ticks, or take the window out of the program's hands.
bool AppliesToOverlay(WPARAM command)
{
    return (command & kSystemCommandMask) == SC_CLOSE;
}

// The notification icon, its menu and its commands, and the shell's restart;
// false for any other message.
bool HandleShellMessage(SpiderApp* app, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    if (app && message != 0 && message == app->taskbarCreatedMessage) {
        OnTaskbarCreated(*app);
        return true;
    }
    switch (message) {
    case kTrayMessage:
        if (app) {
            OnTrayMessage(*app, lParam);
        }
        return true;
    case kRestoreFocusMessage:
        if (app) {
            RestoreFocus(*app);
        }
        return true;
    case WM_COMMAND:
        if (app) {
            OnCommand(*app, LOWORD(wParam));
        }
        return true;
    default:
        return false;
    }
}

// The session's end and the system's window messages whose default handling
// a frameless overlay must not get; false for any other message.
bool HandleSystemMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case WM_ENDSESSION:
        if (wParam) {
            DestroyWindow(hwnd);
        }
        return true;
    case WM_SYSCOMMAND:
        result = AppliesToOverlay(wParam) ? DefWindowProcW(hwnd, message, wParam, lParam) : 0;
        return true;
    case WM_CONTEXTMENU:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
        // No frame, caption or window menu: the default handling of a press
        // there would hold the capture in a loop of its own.
        return true;
    default:
        return false;
    }
}

}  // namespace

int RunApp(HINSTANCE instance, Effect startEffect)
{
    std::srand(GetTickCount());
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return 0;
    }
    SpiderApp app;
    app.effect = startEffect;
    RecordCleanup cleanup{app};
    MutexHold hold{mutex};  // closed before the record is cleaned up
    return StartAndRun(app, instance);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SpiderApp* app = AttachedRecord(hwnd);
    LRESULT result = 0;
    if (HandlePointerMessage(app, hwnd, message, wParam, lParam, result) ||
        HandleShellMessage(app, message, wParam, lParam, result) ||
        HandleSystemMessage(hwnd, message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
    case WM_DESTROY:
        // However the window goes (Exit, WM_CLOSE from another program, the
        // session ending), the icon goes with it.
        if (app) {
            StopTray(*app);
        }
        PostQuitMessage(0);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_TIMER:
        if (app && wParam == kTimerId) {
            OnTick(*app);
        } else if (app && wParam == kTrayRetryTimerId) {
            AddTrayIcon(*app);
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}
