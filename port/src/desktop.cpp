// The simulated desktop's state and its control side: set-up, virtual time,
// fault injection, the call log, live-object counters and observation.

#include <algorithm>

#include "desktop_state.h"

namespace port {
namespace detail {

namespace {

// A new monitor layout gets new handles, as after a display change.
void ReplaceMonitors(Desktop& desk, const std::vector<MonitorSpec>& monitors) {
    desk.monitors = monitors;
    // Both lists are rebuilt together so that index i names the same monitor in each;
    // MonitorIndex() and MonitorFromPoint() depend on it. A handle from the earlier layout is no
    // longer found.
    desk.monitorHandles.clear();
    for (size_t i = 0; i < monitors.size(); ++i) desk.monitorHandles.push_back(static_cast<HMONITOR>(NewHandle()));
}

// Desktop's defaults supply one monitor but no handle for it, so the list is passed through
// ReplaceMonitors() onto itself; the vector's self-assignment changes nothing and one handle is
// added. This works on a local object and must not call Desk(), whose static is still being
// initialised when it first calls here.
Desktop FreshDesktop() {
    Desktop desk;
    ReplaceMonitors(desk, desk.monitors);
    return desk;
}

// Fixed handles (and Instance()) live above the range NewHandle() hands out.
template <typename Handle>
Handle Fixed(uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

}  // namespace

void* NewHandle() {
    // Kept within 32 bits and 4-aligned, like the handles Windows gives out.
    static uintptr_t next = 0x10000;
    // The counter is a function static outside Desktop, so Reset() does not rewind it. The first
    // handle is 0x10004, the next 0x10008.
    next += 4;
    return reinterpret_cast<void*>(next);
}

// These fixed handles are recognised by comparing values, as SelectObject() does with
// StockBitmap() and IconSize() with AppIcon(), so their values must stay distinct within a handle
// type.
HINSTANCE User32Module() { return Fixed<HINSTANCE>(0x70000000); }
HINSTANCE ShcoreModule() { return Fixed<HINSTANCE>(0x70100000); }
HICON AppIcon() { return Fixed<HICON>(0x70200000); }
HCURSOR ArrowCursor() { return Fixed<HCURSOR>(0x70200004); }
HCURSOR HandCursor() { return Fixed<HCURSOR>(0x70200008); }
HBITMAP StockBitmap() { return Fixed<HBITMAP>(0x70300000); }

Desktop& Desk() {
    // Reset() assigns over this same object. A reference to the desktop itself therefore survives
    // a reset, while pointers into its old windows, bitmaps or device contexts do not.
    static Desktop desktop = FreshDesktop();
    return desktop;
}

// The calls that still succeed are used up first, then the failures. With after 1 and remaining 2,
// the first call passes (after becomes 0), the second fails (remaining 1), the third fails and
// removes the entry, and the fourth passes.
bool ShouldFail(const std::string& call) {
    auto& faults = Desk().faults;
    auto fault = faults.find(call);
    if (fault == faults.end()) return false;
    Fault& pending = fault->second;
    if (pending.after > 0) {
        --pending.after;
        return false;
    }
    // A remaining of -1 skips the decrement, so that entry stays until Fail() replaces or removes
    // it, or the faults are cleared.
    if (pending.remaining > 0 && --pending.remaining == 0) faults.erase(fault);
    return true;
}

// The call is logged before the fault check, so calls made to fail also appear in Calls(). A
// caller that ignores the result, such as ReleaseDC(), still uses up one counted fault.
bool Enter(const char* call) {
    Desktop& desk = Desk();
    if (desk.recording) desk.calls.emplace_back(call);
    return ShouldFail(call);
}

Counters& LiveCounters() { return Desk().counters; }

int MonitorIndex(HMONITOR monitor) {
    const auto& handles = Desk().monitorHandles;
    auto found = std::find(handles.begin(), handles.end(), monitor);
    // A null handle gives -1, as does one that is not in the current layout; callers must check
    // before indexing monitors.
    return monitor && found != handles.end() ? static_cast<int>(found - handles.begin()) : -1;
}

bool DrawPixels() { return Desk().drawPixels; }
std::ostream* TraceOut() { return Desk().trace; }

void RunBeginDrawHook() {
    // A copy, so the hook may replace itself.
    auto hook = Desk().beginDrawHook;
    if (hook) hook();
}

// Reading clears the flag, so several LoseDevice() calls before one take count as a single loss.
bool TakeDeviceLoss() {
    bool lost = Desk().deviceLost;
    Desk().deviceLost = false;
    return lost;
}

}  // namespace detail

using detail::Desk;

// This adds the fields as they stand. Live() refreshes the desktop's own kinds first, so take the
// total from its result.
int Counters::Total() const {
    return factories + renderTargets + brushes + gradientCollections + strokeStyles + layers + geometries + dcs +
           bitmaps + menus + windows + timers + mutexes + notifyIcons;
}

// ---- desktop set-up -------------------------------------------------------

void Reset() {
    // The renderer goes first, while the old desktop and its counters are still in place; anything
    // it counted down after the assignment would be charged to the new desktop.
    detail::ResetRendering();
    // The clock, faults, call log and rendering hooks return to their defaults as well, so
    // whatever a scene needs has to be set again after this.
    Desk() = detail::FreshDesktop();
}

// A virtual-screen override is separate and survives a new layout until
// ClearVirtualScreenOverride() or Reset().
void SetMonitors(const std::vector<MonitorSpec>& monitors) { detail::ReplaceMonitors(Desk(), monitors); }
const std::vector<MonitorSpec>& Monitors() { return Desk().monitors; }

void SetVirtualScreen(int x, int y, int cx, int cy) { Desk().virtualScreen = RECT{x, y, cx, cy}; }
void ClearVirtualScreenOverride() { Desk().virtualScreen.reset(); }

// This changes only the recorded position; it queues no mouse message.
void SetPointer(int x, int y) { Desk().pointer = POINT{x, y}; }
POINT Pointer() { return Desk().pointer; }

// ---- virtual time ---------------------------------------------------------

ULONGLONG Now() { return Desk().now; }

void SetClock(ULONGLONG ms) {
    // The new time is stored first because the timer bookkeeping works against it.
    Desk().now = ms;
    detail::KeepTimersWithinPeriod();
}

void Advance(ULONGLONG ms) {
    // The clock makes the whole jump before timers are considered. From 1000, Advance(50) lets
    // timer code see 1050 and no moment in between.
    Desk().now += ms;
    detail::FireDueTimers();
}

void SetIdleHook(std::function<void()> hook) { Desk().idleHook = std::move(hook); }

// The whole queue is searched, so this is already true while other messages still wait ahead of
// WM_QUIT.
bool QuitQueued() {
    const auto& queue = Desk().queue;
    return std::any_of(queue.begin(), queue.end(), [](const MSG& msg) { return msg.message == WM_QUIT; });
}

void PumpMessages() {
    // Stops at WM_QUIT and leaves it queued, where a message loop would end.
    auto& queue = Desk().queue;
    // The queue is looked at afresh on each pass, so messages queued during delivery are handled
    // in this same call.
    while (!queue.empty() && queue.front().message != WM_QUIT) {
        // The entry is copied because pop_front() destroys it, and it is removed before delivery
        // so that a nested pump cannot deliver it twice.
        const detail::QueuedMessage entry = queue.front();
        queue.pop_front();
        MSG msg = entry;
        // RouteInput() turns waiting pointer input into the message to deliver; input that no
        // window takes is dropped here.
        if (entry.pointerInput && !detail::RouteInput(entry, &msg)) continue;
        detail::Deliver(msg);
    }
}

// ---- fault injection ------------------------------------------------------

void Fail(const std::string& call, int times, int after) {
    auto& faults = Desk().faults;
    // Zero times cancels the fault, a negative count makes it permanent, and a negative after
    // counts as 0. A new setting replaces the old one for that call; the counts are not added.
    if (times == 0)
        faults.erase(call);
    else
        faults[call] = detail::Fault{std::max(after, 0), times < 0 ? -1 : times};
}

// A pending LoseDevice() is a separate flag and is not cancelled here.
void ClearFaults() { Desk().faults.clear(); }
void HoldMutex(const std::wstring& name) { Desk().heldMutexes.insert(name); }
void LoseDevice() { Desk().deviceLost = true; }

// ---- observation ----------------------------------------------------------

const Counters& Live() {
    // The desktop's own kinds are counted from what exists, so they cannot
    // drift; render objects are counted by the renderer.
    detail::Desktop& desk = Desk();
    Counters& counters = desk.counters;
    counters.dcs = static_cast<int>(desk.dcs.size());
    counters.bitmaps = static_cast<int>(desk.bitmaps.size());
    counters.menus = static_cast<int>(desk.menus.size());
    counters.windows = static_cast<int>(desk.windows.size());
    counters.timers = static_cast<int>(desk.timers.size());
    counters.mutexes = static_cast<int>(desk.mutexes.size());
    counters.notifyIcons = static_cast<int>(desk.notifyIcons.size());
    // The reference is to the desktop's own record, which later calls overwrite; copy it to
    // compare two moments.
    return counters;
}

// Switching recording on or off keeps the entries already logged; ClearCalls() empties them.
void RecordCalls(bool on) { Desk().recording = on; }
const std::vector<std::string>& Calls() { return Desk().calls; }
void ClearCalls() { Desk().calls.clear(); }

std::vector<const WindowState*> Windows() {
    std::vector<const WindowState*> states;
    // Each window is held by a unique_ptr, so these pointers survive growth of the list but not
    // the removal of their window or a Reset(). Windows being destroyed are included while they
    // are still listed.
    for (const auto& window : Desk().windows) states.push_back(&window->state);
    return states;
}

// The match is exact, including case; with several windows of one class the earliest created wins.
const WindowState* FindWindowByClass(const std::wstring& className) {
    for (const auto& window : Desk().windows)
        if (window->state.className == className) return &window->state;
    return nullptr;
}

HWND ForegroundWindow() { return Desk().foreground; }

const std::vector<NotifyIcon>& NotifyIcons() { return Desk().notifyIcons; }
const std::vector<ShownMenu>& ShownMenus() { return Desk().shownMenus; }
void ChooseMenuItem(UINT id) { Desk().chosenItem = id; }
void SetMenuOpenHook(std::function<void()> hook) { Desk().menuOpenHook = std::move(hook); }
int ModalLoopsEntered() { return Desk().modalLoops; }

// The icons vanish at once, but the windows are told through the queue, so they can react only
// when it is next delivered.
void RestartTaskbar() {
    Desk().notifyIcons.clear();
    const UINT taskbarCreated = detail::RegisteredMessage(L"TaskbarCreated");
    for (const auto& window : Desk().windows)
        if (!window->destroying) detail::Queue(window->state.hwnd, taskbarCreated, 0, 0);
}

int IconSize(HICON icon) {
    constexpr int kLargeIcon = 32;
    // The fixed icon is answered before the map is consulted; a handle in neither place gives 0.
    if (icon == detail::AppIcon()) return kLargeIcon;
    auto found = Desk().iconSizes.find(icon);
    return found == Desk().iconSizes.end() ? 0 : found->second;
}
const std::vector<std::wstring>& ShellExecuted() { return Desk().shellExecuted; }
std::string DpiAwareness() { return Desk().dpiAwareness; }

// ---- rendering ------------------------------------------------------------

void SetDrawPixels(bool on) { Desk().drawPixels = on; }
void SetTrace(std::ostream* out) { Desk().trace = out; }
void SetBeginDrawHook(std::function<void()> hook) { Desk().beginDrawHook = std::move(hook); }
void SetPresentHook(std::function<void(const WindowState&)> hook) { Desk().presentHook = std::move(hook); }

// This lies just below the other fixed handles, which start at 0x70000000. GetModuleHandleW()
// returns it for a null name.
HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x6FF00000)); }

}  // namespace port
