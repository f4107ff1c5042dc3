// zuvo-driver: a small console program that the end-to-end tests run beside
// zuvo.exe (under Wine or on Windows) to look at the overlay window and to
// send it what the notification icon and its menu would send.
//
//   zuvo-driver find                 print the overlay's handle, rect, styles
//   zuvo-driver tray MSG             post the icon callback with mouse message MSG
//   zuvo-driver command ID           post WM_COMMAND with ID
//   zuvo-driver wait-menu [MS]       wait for a popup menu to be shown
//   zuvo-driver wait-no-menu [MS]    wait until no popup menu is shown
//   zuvo-driver wait-visible [MS]    wait for the overlay to be visible
//   zuvo-driver wait-hidden [MS]     wait for the overlay to exist, hidden
//   zuvo-driver wait-gone [MS]       wait until the overlay no longer exists
//   zuvo-driver display W H          switch the primary display to W x H
//   zuvo-driver close-menu           end an open popup menu
//
// Exit status: 0 done, 1 the awaited state did not come within the timeout
// (or the window to talk to is missing), 2 bad usage.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>

namespace {

constexpr wchar_t kOverlayClass[] = L"KesuSpiderD2D";
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kTrayIconId = 1;
constexpr long kDefaultTimeoutMs = 10000;
constexpr DWORD kPollMs = 50;

enum ExitCode { kDone = 0, kFailed = 1, kBadUsage = 2 };

int Usage(const char* problem)
{
    std::fprintf(stderr,
                 "zuvo-driver: %s; usage: zuvo-driver find | tray MSG | command ID | wait-menu|wait-no-menu|"
                 "wait-visible|wait-hidden|wait-gone [MS] | display W H | close-menu\n",
                 problem);
    return kBadUsage;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "zuvo-driver: %s\n", message.c_str());
    return kFailed;
}

// Parses a whole decimal argument within [low, high].
bool ParseNumber(const char* text, long low, long high, long* value)
{
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// The rect and the top-most flag must be read in physical pixels, as the
// overlay (per-monitor DPI aware) sees them.
void BecomeDpiAware()
{
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto setContext = user32 ? reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                                   GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                             : nullptr;
    const HANDLE perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    if (!setContext || !setContext(perMonitorV2)) SetProcessDPIAware();
}

HWND FindOverlay() { return FindWindowW(kOverlayClass, nullptr); }

BOOL CALLBACK FindVisibleMenu(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wcscmp(className, kMenuClass) == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleMenu()
{
    HWND menu = nullptr;
    EnumWindows(FindVisibleMenu, reinterpret_cast<LPARAM>(&menu));
    return menu;
}

// Polls `reached` until it holds or `timeoutMs` has passed.
bool WaitFor(const std::function<bool()>& reached, long timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        if (reached()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(kPollMs);
    }
}

int Find()
{
    HWND overlay = FindOverlay();
    if (!overlay) return Fail("no overlay window (class KesuSpiderD2D)");
    RECT rect = {};
    GetWindowRect(overlay, &rect);
    const LONG exStyle = GetWindowLongW(overlay, GWL_EXSTYLE);
    std::printf("hwnd=0x%llx left=%ld top=%ld width=%ld height=%ld exstyle=0x%08lx visible=%d topmost=%d\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(overlay)), rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, static_cast<unsigned long>(exStyle),
                IsWindowVisible(overlay) ? 1 : 0, (exStyle & WS_EX_TOPMOST) ? 1 : 0);
    return kDone;
}

int PostToOverlay(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND overlay = FindOverlay();
    if (!overlay) return Fail("no overlay window (class KesuSpiderD2D)");
    if (!PostMessageW(overlay, message, wParam, lParam))
        return Fail("PostMessageW failed with error " + std::to_string(GetLastError()));
    return kDone;
}

int Await(const std::function<bool()>& reached, long timeoutMs, const char* what)
{
    if (WaitFor(reached, timeoutMs)) return kDone;
    return Fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + what);
}

bool MenuShown() { return VisibleMenu() != nullptr; }
bool NoMenuShown() { return VisibleMenu() == nullptr; }

bool OverlayVisible()
{
    HWND overlay = FindOverlay();
    return overlay && IsWindowVisible(overlay);
}

bool OverlayHidden()
{
    HWND overlay = FindOverlay();
    return overlay && !IsWindowVisible(overlay);
}

bool OverlayGone() { return FindOverlay() == nullptr; }

struct WaitCommand {
    const char* name;
    bool (*reached)();
    const char* what;
};

constexpr WaitCommand kWaitCommands[] = {
    {"wait-menu", MenuShown, "a popup menu"},
    {"wait-no-menu", NoMenuShown, "no popup menu"},
    {"wait-visible", OverlayVisible, "the overlay to be visible"},
    {"wait-hidden", OverlayHidden, "the overlay to be hidden"},
    {"wait-gone", OverlayGone, "the overlay to be gone"},
};

// Escape closes the menu the way a user would; the menu loop reads keys from
// its thread's queue whatever window they are posted to. WM_CANCELMODE to the
// owner ends the whole menu if Escape only closed a submenu.
int CloseMenu()
{
    HWND menu = VisibleMenu();
    if (!menu) return kDone;
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(menu, WM_KEYUP, VK_ESCAPE, 0);
    if (WaitFor(NoMenuShown, 2000)) return kDone;
    if (HWND overlay = FindOverlay()) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(overlay, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    }
    return Await(NoMenuShown, 3000, "the menu to close");
}

int ChangeDisplay(long width, long height)
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL)
        return Fail("ChangeDisplaySettingsExW(" + std::to_string(width) + "x" + std::to_string(height) +
                    ") returned " + std::to_string(result));
    return kDone;
}

// Runs a wait-* subcommand; `args` are the arguments after its name.
int RunWait(const WaitCommand& wait, int argc, char** args)
{
    long timeoutMs = kDefaultTimeoutMs;
    if (argc > 1 || (argc == 1 && !ParseNumber(args[0], 0, 24L * 3600 * 1000, &timeoutMs)))
        return Usage((std::string(wait.name) + " takes at most one argument, a timeout in ms").c_str());
    return Await(wait.reached, timeoutMs, wait.what);
}

int Run(int argc, char** argv)
{
    if (argc < 2) return Usage("missing subcommand");
    const std::string name = argv[1];
    const int rest = argc - 2;
    char** args = argv + 2;
    for (const WaitCommand& wait : kWaitCommands)
        if (name == wait.name) return RunWait(wait, rest, args);

    long first = 0;
    long second = 0;
    if (name == "find" || name == "close-menu") {
        if (rest != 0) return Usage((name + " takes no arguments").c_str());
        return name == "find" ? Find() : CloseMenu();
    }
    if (name == "tray") {
        if (rest != 1 || !ParseNumber(args[0], 0, 0xFFFF, &first))
            return Usage("tray takes one mouse message number, e.g. 517");
        return PostToOverlay(kTrayCallback, kTrayIconId, first);
    }
    if (name == "command") {
        if (rest != 1 || !ParseNumber(args[0], 0, 0xFFFF, &first))
            return Usage("command takes one command id from 0 to 65535");
        return PostToOverlay(WM_COMMAND, static_cast<WPARAM>(first), 0);
    }
    if (name == "display") {
        if (rest != 2 || !ParseNumber(args[0], 1, 65535, &first) || !ParseNumber(args[1], 1, 65535, &second))
            return Usage("display takes a width and a height in pixels");
        return ChangeDisplay(first, second);
    }
    return Usage(("unknown subcommand '" + name + "'").c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    BecomeDpiAware();
    const int status = Run(argc, argv);
    std::fflush(stdout);
    return status;
}
