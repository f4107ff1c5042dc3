// The portable layer's records of the desktop and what every implementation
// file shares: handles, fault checks, the call log and the rendering switches.

#include <algorithm>

#include "desktop_state.h"

namespace port {
namespace detail {

namespace {

// Fixed handles (and Instance()) live above the range NewHandle() hands out.
template <typename Handle>
Handle Fixed(uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

}  // namespace

void* NewHandle() {
    // Kept within 32 bits and 4-aligned, like the handles Windows gives out.
    static uintptr_t next = 0x10000;
    // Stepping before returning makes 0x10004 the first handle. None is reused, so a stale handle
    // can't come to mean a newer object.
    next += 4;
    return reinterpret_cast<void*>(next);
}

HINSTANCE User32Module() { return Fixed<HINSTANCE>(0x70000000); }
HINSTANCE ShcoreModule() { return Fixed<HINSTANCE>(0x70100000); }
HICON AppIcon() { return Fixed<HICON>(0x70200000); }
HCURSOR ArrowCursor() { return Fixed<HCURSOR>(0x70200004); }
HCURSOR HandCursor() { return Fixed<HCURSOR>(0x70200008); }
HBITMAP StockBitmap() { return Fixed<HBITMAP>(0x70300000); }
HWND DesktopWindow() { return Fixed<HWND>(0x70400000); }

Desktop FreshDesktop() {
    Desktop desk;
    // A default-built Desktop lists monitors but has no handles for them yet; this call creates
    // one for each.
    ReplaceMonitors(desk, desk.monitors);
    return desk;
}

Desktop& Desk() {
    // Built on first use. Reset() assigns over this same object, so references to the desktop stay
    // valid while those to its contents may not.
    static Desktop desktop = FreshDesktop();
    return desktop;
}

void ReplaceMonitors(Desktop& desk, const std::vector<MonitorSpec>& monitors) {
    desk.monitors = monitors;
    desk.monitorHandles.clear();
    // Handles pair with monitors by index, which MonitorIndex relies on. They are new each time,
    // so an HMONITOR from before the change is no longer found.
    for (size_t i = 0; i < monitors.size(); ++i) desk.monitorHandles.push_back(static_cast<HMONITOR>(NewHandle()));
}

int ProgramIconSize(HICON icon) {
    constexpr int kLargeIcon = 32;
    if (icon == AppIcon()) return kLargeIcon;
    auto found = Desk().iconSizes.find(icon);
    return found == Desk().iconSizes.end() ? 0 : found->second;
}

// Asking has a side effect: each query for a call with a fault uses up one of its passes or
// failures, so ask once per call.
bool ShouldFail(const std::string& call) {
    auto& faults = Desk().faults;
    auto fault = faults.find(call);
    if (fault == faults.end()) return false;
    Fault& pending = fault->second;
    if (pending.after > 0) {
        --pending.after;
        return false;
    }
    // A remaining of -1 skips the countdown and fails every time. A positive one counts down, and
    // the entry goes with its last failure.
    if (pending.remaining > 0 && --pending.remaining == 0) faults.erase(fault);
    return true;
}

bool Enter(const char* call) {
    Desktop& desk = Desk();
    // Logged before the fault check, so calls made to fail appear in the log as well.
    if (desk.recording) desk.calls.emplace_back(call);
    return ShouldFail(call);
}

Counters& LiveCounters() { return Desk().counters; }

int MonitorIndex(HMONITOR monitor) {
    const auto& handles = Desk().monitorHandles;
    auto found = std::find(handles.begin(), handles.end(), monitor);
    // Gives -1 for a null handle and for one that is not in the current list.
    return monitor && found != handles.end() ? static_cast<int>(found - handles.begin()) : -1;
}

bool DrawPixels() { return Desk().drawPixels; }
PainterKind ChosenPainter() { return Desk().painter; }
std::ostream* TraceOut() { return Desk().trace; }

void RunBeginDrawHook() {
    // A copy, so the hook may replace itself.
    auto hook = Desk().beginDrawHook;
    if (hook) hook();
}

bool TakeDeviceLoss() {
    bool lost = Desk().deviceLost;
    Desk().deviceLost = false;
    return lost;
}

}  // namespace detail

// Sums the stored counts as they stand. Those that Live() derives from the desktop's lists are
// only as recent as its last call.
int Counters::Total() const {
    return factories + renderTargets + brushes + gradientCollections + strokeStyles + layers + geometries + dcs +
           bitmaps + menus + windows + timers + mutexes + notifyIcons;
}

HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x6FF00000)); }

}  // namespace port
