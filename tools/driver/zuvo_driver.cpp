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
//   zuvo-driver menu                 print the shown popup menu's handle and rect
//   zuvo-driver close                post WM_CLOSE to the overlay
//   zuvo-driver post MSG WP LP       post any message (numbers decimal or 0x hex)
//   zuvo-driver storm SEED COUNT [FIRST LAST] [--list]
//                                    post COUNT seeded random messages (below)
//   zuvo-driver state                print the overlay thread's modal state: its
//                                    GUI thread flags and windows, the shown
//                                    menu, and whether it answers a message
//   zuvo-driver foreground           print the foreground window's handle,
//                                    class and title
//   zuvo-driver taskbar-created      broadcast "TaskbarCreated", as a shell
//                                    does when its notification area restarts
//   zuvo-driver tray-icon            print whether the shell holds the overlay's
//                                    icon and how many icons Wine's tray shows
//   zuvo-driver tray-forget          delete the overlay's icon from the shell, as
//                                    a notification area that restarts loses it
//
// storm draws message ids below 0x500 and wParam/lParam values from a
// Mersenne twister seeded with SEED, so a seed always gives the same
// messages. It leaves out the messages that end a program on purpose:
// WM_DESTROY, WM_CLOSE, WM_QUERYENDSESSION, WM_QUIT, WM_ENDSESSION and
// WM_COMMAND for Exit (1002) and the website (1004). With FIRST LAST only the
// drawn messages whose id lies in [FIRST, LAST] are posted (the draws are the
// same), which lets a search narrow the ids down; --list prints each one
// posted. It ends with one line: posted=N refused=N (messages that
// PostMessage refuses: those whose parameters are pointers or DDE handles)
// outside=N (drawn, but outside FIRST LAST).
//
// tray, command, close and post print "posted" once the message is in the
// overlay's queue, so that a caller whose run of the driver hangs on its way
// out knows the message went.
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
#include <shellapi.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr wchar_t kOverlayClass[] = L"KesuSpiderD2D";
constexpr wchar_t kMenuClass[] = L"#32768";
// Wine's own notification area when no X tray is running: one window, each
// icon a child window of it.
constexpr wchar_t kWineTrayClass[] = L"__winex11_standalone_tray";
constexpr wchar_t kWineTrayIconClass[] = L"__winex11_tray_icon";
constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kTrayIconId = 1;
constexpr long kDefaultTimeoutMs = 10000;
constexpr DWORD kPollMs = 50;
constexpr UINT kStormIdLimit = 0x500;
constexpr WORD kCommandExit = 1002;
constexpr WORD kCommandWebsite = 1004;
constexpr UINT kRespondMs = 2000;

enum ExitCode { kDone = 0, kFailed = 1, kBadUsage = 2 };

int Usage(const char* problem)
{
    std::fprintf(stderr,
                 "zuvo-driver: %s; usage: zuvo-driver find | tray MSG | command ID | wait-menu|wait-no-menu|"
                 "wait-visible|wait-hidden|wait-gone [MS] | display W H | close-menu | menu | close | post MSG WP LP | "
                 "storm SEED COUNT [FIRST LAST] [--list] | state | foreground | taskbar-created | tray-icon | "
                 "tray-forget\n",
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

// Parses a whole unsigned argument, decimal or 0x hexadecimal, up to `high`.
bool ParseUnsigned(const char* text, unsigned long long high, unsigned long long* value)
{
    if (!text || !*text || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || parsed > high) return false;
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

unsigned long long HandleValue(HWND window) { return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)); }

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

int ShownMenu()
{
    HWND menu = VisibleMenu();
    if (!menu) return Fail("no popup menu is shown");
    RECT rect = {};
    GetWindowRect(menu, &rect);
    std::printf("hwnd=0x%llx left=%ld top=%ld width=%ld height=%ld\n", HandleValue(menu), rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top);
    return kDone;
}

int Find()
{
    HWND overlay = FindOverlay();
    if (!overlay) return Fail("no overlay window (class KesuSpiderD2D)");
    RECT rect = {};
    GetWindowRect(overlay, &rect);
    const LONG exStyle = GetWindowLongW(overlay, GWL_EXSTYLE);
    std::printf("hwnd=0x%llx left=%ld top=%ld width=%ld height=%ld exstyle=0x%08lx visible=%d topmost=%d\n",
                HandleValue(overlay), rect.left, rect.top,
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
    std::puts("posted");
    std::fflush(stdout);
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

std::string Utf8(const wchar_t* text)
{
    char narrow[256 * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

std::string ClassOf(HWND window)
{
    wchar_t name[256] = {};
    if (window) GetClassNameW(window, name, 256);
    return Utf8(name);
}

std::string TitleOf(HWND window)
{
    wchar_t title[256] = {};
    if (window) GetWindowTextW(window, title, 256);
    return Utf8(title);
}

// The title comes last: it may hold spaces.
int Foreground()
{
    HWND window = GetForegroundWindow();
    std::printf("hwnd=0x%llx class=%s title=%s\n", HandleValue(window), ClassOf(window).c_str(),
                TitleOf(window).c_str());
    return kDone;
}

// What the overlay's thread is doing: the modal loops that DefWindowProc and
// TrackPopupMenu run show in its GUI thread info; a thread stuck outside its
// message loop does not answer a sent message.
int State()
{
    HWND overlay = FindOverlay();
    if (!overlay) return Fail("no overlay window (class KesuSpiderD2D)");
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(overlay, nullptr), &info))
        return Fail("GetGUIThreadInfo failed with error " + std::to_string(GetLastError()));
    DWORD_PTR ignored = 0;
    const bool responds = SendMessageTimeoutW(overlay, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kRespondMs, &ignored) != 0;
    std::printf("overlay=0x%llx inmenumode=%d popupmenumode=%d systemmenumode=%d inmovesize=%d capture=0x%llx "
                "active=0x%llx focus=0x%llx menuowner=0x%llx movesize=0x%llx menu=0x%llx visible=%d responds=%d\n",
                HandleValue(overlay), (info.flags & GUI_INMENUMODE) ? 1 : 0, (info.flags & GUI_POPUPMENUMODE) ? 1 : 0,
                (info.flags & GUI_SYSTEMMENUMODE) ? 1 : 0, (info.flags & GUI_INMOVESIZE) ? 1 : 0,
                HandleValue(info.hwndCapture), HandleValue(info.hwndActive), HandleValue(info.hwndFocus),
                HandleValue(info.hwndMenuOwner), HandleValue(info.hwndMoveSize), HandleValue(VisibleMenu()),
                IsWindowVisible(overlay) ? 1 : 0, responds ? 1 : 0);
    return kDone;
}

// Wine's shell does not send this when its notification area comes back.
int BroadcastTaskbarCreated()
{
    const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    if (!message) return Fail("RegisterWindowMessageW failed with error " + std::to_string(GetLastError()));
    if (!PostMessageW(HWND_BROADCAST, message, 0, 0))
        return Fail("PostMessageW(HWND_BROADCAST) failed with error " + std::to_string(GetLastError()));
    return kDone;
}

NOTIFYICONDATAW OverlayIcon(HWND overlay)
{
    NOTIFYICONDATAW icon = {};
    icon.cbSize = sizeof icon;
    icon.hWnd = overlay;
    icon.uID = kTrayIconId;
    return icon;
}

BOOL CALLBACK CountShownIcon(HWND window, LPARAM count)
{
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (std::wcscmp(className, kWineTrayIconClass) == 0 && IsWindowVisible(window)) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// registered: a modify that changes nothing succeeds only for an icon the
// shell holds ("none" without an overlay to ask for). shown: the icons in
// Wine's tray window, 0 when it is hidden or was never made.
int TrayIcon()
{
    HWND overlay = FindOverlay();
    NOTIFYICONDATAW icon = OverlayIcon(overlay);
    const char* registered = !overlay ? "none" : Shell_NotifyIconW(NIM_MODIFY, &icon) ? "1" : "0";
    int shown = 0;
    HWND tray = FindWindowW(kWineTrayClass, nullptr);
    if (tray && IsWindowVisible(tray)) EnumChildWindows(tray, CountShownIcon, reinterpret_cast<LPARAM>(&shown));
    std::printf("registered=%s shown=%d\n", registered, shown);
    return kDone;
}

int TrayForget()
{
    HWND overlay = FindOverlay();
    if (!overlay) return Fail("no overlay window (class KesuSpiderD2D)");
    NOTIFYICONDATAW icon = OverlayIcon(overlay);
    if (!Shell_NotifyIconW(NIM_DELETE, &icon)) return Fail("the shell holds no icon of the overlay to delete");
    return kDone;
}

struct StormMessage {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
};

// Parameters of every size: whole words, and the small values that flags,
// key codes and hit-test codes take.
uint32_t StormParameter(std::mt19937& random)
{
    switch (random() % 4) {
    case 0: return random();
    case 1: return random() & 0xFFFF;
    case 2: return random() & 0xFF;
    default: return random() & 0xF;
    }
}

bool LeftOutOfStorm(const StormMessage& message)
{
    switch (message.id) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_QUIT:
    case WM_ENDSESSION:
        return true;
    case WM_COMMAND:
        return LOWORD(message.wParam) == kCommandExit || LOWORD(message.wParam) == kCommandWebsite;
    default:
        return false;
    }
}

StormMessage DrawStormMessage(std::mt19937& random)
{
    for (;;) {
        StormMessage message;
        message.id = random() % kStormIdLimit;
        message.wParam = StormParameter(random);
        message.lParam = static_cast<LPARAM>(StormParameter(random));
        if (!LeftOutOfStorm(message)) return message;
    }
}

struct StormRange {
    UINT first;
    UINT last;
    bool list;
};

int Storm(unsigned long seed, unsigned long count, const StormRange& range)
{
    HWND overlay = FindOverlay();
    if (!overlay) return Fail("no overlay window (class KesuSpiderD2D)");
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    unsigned long posted = 0, refused = 0, outside = 0;
    for (unsigned long i = 0; i < count; ++i) {
        const StormMessage message = DrawStormMessage(random);
        if (message.id < range.first || message.id > range.last) {
            ++outside;
            continue;
        }
        if (range.list)
            std::printf("message=%lu id=0x%04x wparam=0x%llx lparam=0x%llx\n", i, message.id,
                        static_cast<unsigned long long>(message.wParam),
                        static_cast<unsigned long long>(message.lParam));
        if (PostMessageW(overlay, message.id, message.wParam, message.lParam)) {
            ++posted;
        } else if (IsWindow(overlay)) {
            ++refused;
        } else {
            return Fail("the overlay was gone after " + std::to_string(posted) + " messages (at message " +
                        std::to_string(i) + ")");
        }
    }
    std::printf("posted=%lu refused=%lu outside=%lu\n", posted, refused, outside);
    return kDone;
}

int RunStorm(int argc, char** args)
{
    const bool list = argc > 0 && std::string(args[argc - 1]) == "--list";
    if (list) --argc;
    unsigned long long seed = 0, count = 0, first = 0, last = kStormIdLimit - 1;
    if ((argc != 2 && argc != 4) || !ParseUnsigned(args[0], 0xFFFFFFFFull, &seed) ||
        !ParseUnsigned(args[1], 1000000, &count) || count == 0 ||
        (argc == 4 && (!ParseUnsigned(args[2], kStormIdLimit - 1, &first) ||
                       !ParseUnsigned(args[3], kStormIdLimit - 1, &last) || first > last)))
        return Usage("storm takes a seed, a count from 1 to 1000000 and optionally an id range FIRST LAST "
                     "below 0x500, then optionally --list");
    return Storm(static_cast<unsigned long>(seed), static_cast<unsigned long>(count),
                 {static_cast<UINT>(first), static_cast<UINT>(last), list});
}

int RunPost(int argc, char** args)
{
    unsigned long long message = 0, wParam = 0, lParam = 0;
    if (argc != 3 || !ParseUnsigned(args[0], 0xFFFF, &message) || !ParseUnsigned(args[1], UINT64_MAX, &wParam) ||
        !ParseUnsigned(args[2], UINT64_MAX, &lParam))
        return Usage("post takes a message number up to 0xFFFF, a wParam and an lParam");
    return PostToOverlay(static_cast<UINT>(message), static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

// Runs a wait-* subcommand; `args` are the arguments after its name.
int RunWait(const WaitCommand& wait, int argc, char** args)
{
    long timeoutMs = kDefaultTimeoutMs;
    if (argc > 1 || (argc == 1 && !ParseNumber(args[0], 0, 24L * 3600 * 1000, &timeoutMs)))
        return Usage((std::string(wait.name) + " takes at most one argument, a timeout in ms").c_str());
    return Await(wait.reached, timeoutMs, wait.what);
}

int CloseOverlay() { return PostToOverlay(WM_CLOSE, 0, 0); }

struct PlainCommand {
    const char* name;
    int (*run)();
};

constexpr PlainCommand kPlainCommands[] = {
    {"find", Find},
    {"close-menu", CloseMenu},
    {"menu", ShownMenu},
    {"close", CloseOverlay},
    {"state", State},
    {"foreground", Foreground},
    {"taskbar-created", BroadcastTaskbarCreated},
    {"tray-icon", TrayIcon},
    {"tray-forget", TrayForget},
};

int Run(int argc, char** argv)
{
    if (argc < 2) return Usage("missing subcommand");
    const std::string name = argv[1];
    const int rest = argc - 2;
    char** args = argv + 2;
    for (const WaitCommand& wait : kWaitCommands)
        if (name == wait.name) return RunWait(wait, rest, args);

    for (const PlainCommand& plain : kPlainCommands) {
        if (name != plain.name) continue;
        if (rest != 0) return Usage((name + " takes no arguments").c_str());
        return plain.run();
    }
    if (name == "storm") return RunStorm(rest, args);
    if (name == "post") return RunPost(rest, args);
    long first = 0;
    long second = 0;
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
