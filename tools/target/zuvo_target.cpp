// zuvo-target: a plain opaque window that the end-to-end tests put under the
// overlay, to see which presses pass through it and whether the overlay ever
// takes the activation away.
//
//   zuvo-target X Y W H LOGFILE
//
// Shows a borderless window at screen rectangle (X, Y, W, H) and appends to
// LOGFILE, flushed line by line:
//   down X Y     a left-button press, in screen coordinates
//   up X Y       a left-button release
//   active 1|0   the window was activated / lost the activation
// Ends when the window is closed. Exit status: 0 done, 1 the window or the
// log cannot be had, 2 bad usage.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>

namespace {

constexpr wchar_t kClassName[] = L"ZuvoTarget";
constexpr wchar_t kTitle[] = L"zuvo-target";
constexpr COLORREF kFill = RGB(48, 56, 72);

enum ExitCode { kDone = 0, kFailed = 1, kBadUsage = 2 };

struct Rect {
    long x, y, width, height;
};

// The one log, opened before the window exists and closed after it is gone.
std::FILE* g_log = nullptr;

// Each line is flushed at once: the test reads the log while we run.
void RecordButton(const char* change, POINT at)
{
    std::fprintf(g_log, "%s %ld %ld\n", change, static_cast<long>(at.x), static_cast<long>(at.y));
    std::fflush(g_log);
}

void RecordActivation(bool active)
{
    std::fprintf(g_log, "active %d\n", active ? 1 : 0);
    std::fflush(g_log);
}

bool ParseNumber(const wchar_t* text, long low, long high, long* value)
{
    if (!*text) return false;
    errno = 0;
    wchar_t* end = nullptr;
    const long parsed = std::wcstol(text, &end, 10);
    if (errno != 0 || *end != L'\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

bool ParseRect(wchar_t** args, Rect* rect)
{
    constexpr long kLimit = 65535;
    return ParseNumber(args[0], -kLimit, kLimit, &rect->x) && ParseNumber(args[1], -kLimit, kLimit, &rect->y) &&
           ParseNumber(args[2], 1, kLimit, &rect->width) && ParseNumber(args[3], 1, kLimit, &rect->height);
}

LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(hwnd, &at);
        RecordButton(message == WM_LBUTTONDOWN ? "down" : "up", at);
        return 0;
    }
    case WM_ACTIVATE:
        RecordActivation(LOWORD(wParam) != WA_INACTIVE);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

HWND CreateTarget(HINSTANCE instance, const Rect& rect)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TargetProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(kFill);  // deleted with the class
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass)) return nullptr;
    return CreateWindowExW(0, kClassName, kTitle, WS_POPUP, rect.x, rect.y, rect.width, rect.height, nullptr, nullptr,
                           instance, nullptr);
}

int RunMessageLoop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return kDone;
}

int Run(int argc, wchar_t** argv)
{
    Rect rect = {};
    if (argc != 6 || !ParseRect(argv + 1, &rect)) {
        std::fprintf(stderr, "zuvo-target: expected X Y W H LOGFILE (W and H positive)\n");
        return kBadUsage;
    }
    g_log = _wfopen(argv[5], L"ab");  // binary: lines end in \n alone
    if (!g_log) {
        std::fprintf(stderr, "zuvo-target: cannot open the log file for appending\n");
        return kFailed;
    }
    // Coordinates are physical pixels, as the overlay sees them.
    SetProcessDPIAware();
    HWND window = CreateTarget(GetModuleHandleW(nullptr), rect);
    if (!window) {
        std::fprintf(stderr, "zuvo-target: cannot create the window (error %lu)\n", GetLastError());
        return kFailed;
    }
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    return RunMessageLoop();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int status = Run(argc, argv);
    if (g_log) {
        std::fclose(g_log);
        g_log = nullptr;
    }
    return status;
}
