#include "app/tray.h"

#include <string>

#include "app/run_app.h"
#include "geometry/layout.h"
#include "render/surface.h"
#include "scene/tick.h"
#include "zuvo_settings.h"

const wchar_t* const websiteLabel = ZUVO_WEBSITE_LABEL;
const wchar_t* const websiteUrl = ZUVO_WEBSITE_URL;

namespace {

const wchar_t* const kEffectMenuTitle = L"动效：";
const wchar_t* const kRandomSwitchLabel = L"随机切换动效";
const wchar_t* const kPauseLabel = L"暂停动效";
const wchar_t* const kResumeLabel = L"恢复动效";
const wchar_t* const kExitLabel = L"退出";

UINT CheckedIf(bool checked)
{
    return checked ? MF_CHECKED : MF_STRING;
}

// Leaves the effect entry out when its submenu cannot be made.
void AppendEffectSubmenu(const SpiderApp& app, HMENU menu)
{
    HMENU effects = CreatePopupMenu();
    if (!effects) {
        return;
    }
    for (int i = 0; i < kEffectCount; ++i) {
        AppendMenuW(effects, CheckedIf(i == app.effect), CommandFirstEffect + i, kEffectLabels[i]);
    }
    const std::wstring title = std::wstring(kEffectMenuTitle) + kEffectLabels[app.effect];
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(effects), title.c_str());
}

// The menu opens at the pointer; if that cannot be read, where the tick last
// saw it, or else in the middle of the virtual screen.
POINT MenuPosition(const SpiderApp& app)
{
    POINT at;
    if (GetCursorPos(&at)) {
        return at;
    }
    if (app.cursorSeen) {
        return {static_cast<LONG>(app.cursorX), static_cast<LONG>(app.cursorY)};
    }
    return {GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2,
            GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN) / 2};
}

void StartTimer(SpiderApp& app)
{
    app.timerId = static_cast<uint32_t>(SetTimer(app.hwnd, kTimerId, kTickPeriodMs, nullptr));
}

void StopTimer(SpiderApp& app)
{
    if (app.timerId != 0) {
        KillTimer(app.hwnd, kTimerId);
        app.timerId = 0;
    }
}

// Exit works from any state: an open menu is closed before the window goes
// (destroying it drops a capture too).
void Exit(SpiderApp& app)
{
    if (app.menuOpen) {
        EndMenu();
    }
    StopTimer(app);
    StopTray(app);
    ReleaseSurface(app);
    DestroyWindow(app.hwnd);
}

// The image the tray really shows: the small size for the system DPI from the
// same resource, so the shell need not shrink the large one.
HICON SmallIcon()
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_SHARED));
    return icon ? icon : LoadIconW(module, MAKEINTRESOURCEW(kIconResourceId));
}

void FillTrayIcon(SpiderApp& app)
{
    app.trayIcon = {};
    app.trayIcon.cbSize = sizeof(NOTIFYICONDATAW);
    app.trayIcon.hWnd = app.hwnd;
    app.trayIcon.uID = kTrayIconId;
    app.trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    app.trayIcon.uCallbackMessage = kTrayMessage;
    app.trayIcon.hIcon = SmallIcon();
    lstrcpynW(app.trayIcon.szTip, kTrayTip, kTipLimit);
}

void StartTrayRetry(SpiderApp& app)
{
    if (!app.trayRetrying) {
        app.trayRetrying = SetTimer(app.hwnd, kTrayRetryTimerId, kTrayRetryPeriodMs, nullptr) != 0;
    }
}

void StopTrayRetry(SpiderApp& app)
{
    if (app.trayRetrying) {
        KillTimer(app.hwnd, kTrayRetryTimerId);
        app.trayRetrying = false;
    }
}

// Resuming starts from a fresh layout, and the pause is not counted as a step.
// The window shows again with a frame of now, not the one it had when hidden.
void Resume(SpiderApp& app)
{
    RebuildLayout(app);
    CreateSurface(app);
    DrawAndPresent(app);
    ShowWindow(app.hwnd, SW_SHOWNOACTIVATE);
    SetWindowPos(app.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    app.lastTickMs = GetTickCount64();
    app.haveLastCursor = false;
    StartTimer(app);
}

}  // namespace

void AddTrayIcon(SpiderApp& app)
{
    if (!app.trayAdded) {
        FillTrayIcon(app);
        // The shell may still show the icon, after a broadcast that was not
        // a real restart: then it is only brought up to date.
        app.trayAdded = Shell_NotifyIconW(NIM_ADD, &app.trayIcon) != FALSE ||
                        Shell_NotifyIconW(NIM_MODIFY, &app.trayIcon) != FALSE;
    }
    if (app.trayAdded) {
        StopTrayRetry(app);
    } else {
        StartTrayRetry(app);
    }
}

void StopTray(SpiderApp& app)
{
    StopTrayRetry(app);
    if (app.trayAdded) {
        Shell_NotifyIconW(NIM_DELETE, &app.trayIcon);
        app.trayAdded = false;
    }
}

void OnTaskbarCreated(SpiderApp& app)
{
    app.trayAdded = false;
    AddTrayIcon(app);
}

// Only while the front is still the overlay's, or nobody's (the menu's
// close left it with the desktop itself): a window the user clicked to
// close the menu keeps it.
void RestoreFocus(SpiderApp& app)
{
    HWND previous = app.focusToRestore;
    app.focusToRestore = nullptr;
    const HWND front = GetForegroundWindow();
    const bool frontUnclaimed = front == app.hwnd || front == nullptr || front == GetDesktopWindow();
    if (previous && frontUnclaimed && IsWindow(previous)) {
        SetForegroundWindow(previous);
    }
}

void OnTrayMessage(SpiderApp& app, LPARAM lParam)
{
    switch (LOWORD(lParam)) {
    case WM_RBUTTONUP:
        ShowTrayMenu(app);
        break;
    case WM_LBUTTONDBLCLK:
        TogglePause(app);
        break;
    default:
        break;
    }
}

// The overlay must be in front for the menu to close when the user clicks
// elsewhere; once it has closed, the front goes back to whoever had it, after
// the chosen command has run (posted behind it). A request while the menu is
// open is ignored: a second menu loop inside the first never ends cleanly.
void ShowTrayMenu(SpiderApp& app)
{
    if (app.menuOpen) {
        return;
    }
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        return;
    }
    AppendEffectSubmenu(app, menu);
    AppendMenuW(menu, CheckedIf(app.randomSwitch), CommandRandomSwitch, kRandomSwitchLabel);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, CommandPause, app.paused ? kResumeLabel : kPauseLabel);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, CommandWebsite, websiteLabel);
    AppendMenuW(menu, MF_STRING, CommandExit, kExitLabel);

    const POINT at = MenuPosition(app);
    HWND previous = GetForegroundWindow();
    SetForegroundWindow(app.hwnd);
    app.menuOpen = true;
    TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, app.hwnd, nullptr);
    app.menuOpen = false;
    PostMessageW(app.hwnd, WM_NULL, 0, 0);
    app.focusToRestore = previous == app.hwnd ? nullptr : previous;
    PostMessageW(app.hwnd, kRestoreFocusMessage, 0, 0);
    DestroyMenu(menu);
}

void OnCommand(SpiderApp& app, UINT id)
{
    if (id >= CommandFirstEffect && id < CommandFirstEffect + kEffectCount) {
        app.randomSwitch = false;
        SetEffect(app, static_cast<Effect>(id - CommandFirstEffect));
        return;
    }
    switch (id) {
    case CommandRandomSwitch:
        app.randomSwitch = !app.randomSwitch;
        if (app.randomSwitch) {
            app.switchLatched = false;
        }
        break;
    case CommandPause:
        TogglePause(app);
        break;
    case CommandWebsite:
        app.focusToRestore = nullptr;  // the page opened takes the front
        ShellExecuteW(app.hwnd, L"open", websiteUrl, nullptr, nullptr, SW_SHOWNORMAL);
        break;
    case CommandExit:
        Exit(app);
        break;
    default:
        break;
    }
}

void TogglePause(SpiderApp& app)
{
    app.paused = !app.paused;
    if (app.paused) {
        StopTimer(app);
        ShowWindow(app.hwnd, SW_HIDE);
        return;
    }
    Resume(app);
}
