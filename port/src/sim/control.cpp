// The simulated desktop's control side (port/desktop.h): set-up, virtual
// time, the user's pointer input, fault injection, the call log,
// live-object counters and observation.

#include <algorithm>

#include "sim_state.h"

namespace port {

using detail::Desk;
using sim::Sim;
using sim::SimDesktop;

// ---- desktop set-up -------------------------------------------------------

void Reset() {
    detail::ResetRendering();
    // NewHandle's counter is not part of the desktop and carries on across this, so the new
    // monitors get handles that differ from the earlier ones.
    Desk() = detail::FreshDesktop();
    Sim() = SimDesktop{};
}

void SetMonitors(const std::vector<MonitorSpec>& monitors) { detail::ReplaceMonitors(Desk(), monitors); }
const std::vector<MonitorSpec>& Monitors() { return Desk().monitors; }

// The RECT carries cx and cy in its right and bottom members just as they are passed, not added to
// x and y.
void SetVirtualScreen(int x, int y, int cx, int cy) { Desk().virtualScreen = RECT{x, y, cx, cy}; }
void ClearVirtualScreenOverride() { Desk().virtualScreen.reset(); }

void SetPointer(int x, int y) { Desk().pointer = POINT{x, y}; }
POINT Pointer() { return Desk().pointer; }

// ---- virtual time ---------------------------------------------------------

ULONGLONG Now() { return Desk().now; }

// Sets the time outright, in either direction, and unlike Advance does not call FireDueTimers.
void SetClock(ULONGLONG ms) {
    Desk().now = ms;
    detail::KeepTimersWithinPeriod();
}

void Advance(ULONGLONG ms) {
    // The clock moves the whole way before timers are looked at, so they see the final time and
    // none of the steps between.
    Desk().now += ms;
    detail::FireDueTimers();
}

// WaitForMessages runs this hook and then reports whether a matching message is queued, so a hook
// that queues nothing ends the wait with false.
void SetIdleHook(std::function<void()> hook) { Sim().idleHook = std::move(hook); }

void PumpMessages() { detail::DeliverQueued(); }

// ---- pointer input --------------------------------------------------------

void MovePointer(int x, int y) { detail::QueueInput(WM_MOUSEMOVE, POINT{x, y}, Sim().buttonDown); }

void PressButton() {
    // Remembered because later MovePointer calls pass it along, which makes them drags until
    // ReleaseButton clears it.
    Sim().buttonDown = true;
    detail::QueueInput(WM_LBUTTONDOWN, Desk().pointer, true);
}

void ReleaseButton() {
    Sim().buttonDown = false;
    detail::QueueInput(WM_LBUTTONUP, Desk().pointer, false);
}

const std::vector<DesktopClick>& DesktopClicks() { return Sim().desktopClicks; }

HCURSOR CurrentCursor() { return Desk().cursor; }

std::string CursorName(HCURSOR cursor) {
    if (!cursor) return "none";
    if (cursor == detail::ArrowCursor()) return "arrow";
    if (cursor == detail::HandCursor()) return "hand";
    return "other";
}

// ---- fault injection ------------------------------------------------------

void Fail(const std::string& call, int times, int after) {
    auto& faults = Desk().faults;
    // The entry is used up by ShouldFail. With times 2 and after 1, the first call passes, the
    // next two fail, and the entry is then erased. A negative times is stored as -1 and fails
    // until cleared, while 0 removes the fault. A new entry replaces an earlier one for the same
    // call.
    if (times == 0)
        faults.erase(call);
    else
        faults[call] = detail::Fault{std::max(after, 0), times < 0 ? -1 : times};
}

void ClearFaults() { Desk().faults.clear(); }
void HoldMutex(const std::wstring& name) { Sim().heldMutexes.insert(name); }
// Holds for one loss: TakeDeviceLoss clears the flag as it reads it.
void LoseDevice() { Desk().deviceLost = true; }

// ---- observation ----------------------------------------------------------

const Counters& Live() {
    // The desktop's own kinds are counted from what exists, so they cannot
    // drift; render objects are counted by the renderer.
    detail::Desktop& desk = Desk();
    // The counts below are written into the desktop's own record, so a reference kept from an
    // earlier call shows fresh numbers only after Live() runs again.
    Counters& counters = desk.counters;
    counters.dcs = static_cast<int>(desk.dcs.size());
    counters.bitmaps = static_cast<int>(desk.bitmaps.size());
    counters.menus = static_cast<int>(desk.menus.size());
    counters.windows = static_cast<int>(desk.windows.size());
    counters.timers = static_cast<int>(desk.timers.size());
    counters.mutexes = static_cast<int>(desk.mutexes.size());
    counters.notifyIcons = static_cast<int>(desk.notifyIcons.size());
    return counters;
}

void RecordCalls(bool on) { Desk().recording = on; }
const std::vector<std::string>& Calls() { return Desk().calls; }
void ClearCalls() { Desk().calls.clear(); }

// The pointers lead into the live window records and must not be kept once a window is gone or the
// desktop is reset.
std::vector<const WindowState*> Windows() {
    std::vector<const WindowState*> states;
    for (const auto& window : Desk().windows) states.push_back(&window->state);
    return states;
}

// Takes the first window in list order whose class name matches exactly, case included; null when
// there is none.
const WindowState* FindWindowByClass(const std::wstring& className) {
    for (const auto& window : Desk().windows)
        if (window->state.className == className) return &window->state;
    return nullptr;
}

HWND ForegroundWindow() { return Desk().foreground; }

const std::vector<NotifyIcon>& NotifyIcons() { return Desk().notifyIcons; }
const std::vector<ShownMenu>& ShownMenus() { return Sim().shownMenus; }
// Serves one menu only, as RunMenu clears the choice after reading it. It reads after the
// menu-open hook has run, so the hook may choose too.
void ChooseMenuItem(UINT id) { Sim().chosenItem = id; }
void SetMenuOpenHook(std::function<void()> hook) { Sim().menuOpenHook = std::move(hook); }
int ModalLoopsEntered() { return Desk().modalLoops; }

void RestartTaskbar() {
    // Icons are dropped before the message is queued. A window that answers by adding its icon
    // again would otherwise be refused by AddIcon as a duplicate.
    Desk().notifyIcons.clear();
    // Windows announces a new taskbar to top-level windows with this registered message, and
    // programs restore their icons on receiving it.
    const UINT taskbarCreated = detail::RegisteredMessage(L"TaskbarCreated");
    for (const auto& window : Desk().windows)
        if (!window->destroying) detail::Queue(window->state.hwnd, taskbarCreated, 0, 0);
}

int IconSize(HICON icon) { return detail::ProgramIconSize(icon); }
const std::vector<std::wstring>& ShellExecuted() { return Sim().shellExecuted; }
std::string DpiAwareness() { return Desk().dpiAwareness; }

// ---- rendering ------------------------------------------------------------

void SetDrawPixels(bool on) { Desk().drawPixels = on; }
void SetPainter(PainterKind kind) { Desk().painter = kind; }
void SetTrace(std::ostream* out) { Desk().trace = out; }
void SetBeginDrawHook(std::function<void()> hook) { Desk().beginDrawHook = std::move(hook); }
void SetPresentHook(std::function<void(const WindowState&)> hook) { Desk().presentHook = std::move(hook); }

}  // namespace port
