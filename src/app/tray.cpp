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

void Exit(SpiderApp& app)
{
    StopTimer(app);
    if (app.trayAdded) {
        Shell_NotifyIconW(NIM_DELETE, &app.trayIcon);
        app.trayAdded = false;
    }
    ReleaseSurface(app);
    DestroyWindow(app.hwnd);
}

// Resuming starts from a fresh layout, and the pause is not counted as a step.
void Resume(SpiderApp& app)
{
    RebuildLayout(app);
    CreateSurface(app);
    ShowWindow(app.hwnd, SW_SHOWNOACTIVATE);
    SetWindowPos(app.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    app.lastTickMs = GetTickCount64();
    app.haveLastCursor = false;
    StartTimer(app);
}

}  // namespace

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

void ShowTrayMenu(SpiderApp& app)
{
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
    SetForegroundWindow(app.hwnd);
    TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, app.hwnd, nullptr);
    PostMessageW(app.hwnd, WM_NULL, 0, 0);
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
