// Shared plumbing of the portable layer's implementation files: fault
// checks, call recording, live-object counting, the DIB behind a memory DC,
// and the rendering switches. Not visible to the program or to tests.
#pragma once

#include <ostream>

#include "port/desktop.h"

namespace port::detail {

// Records the call (when recording is on) and says whether an injected
// fault makes this call fail; consumes one from a counted fault.
bool Enter(const char* call);
// Only the fault check, for calls with several failure points
// (e.g. "GetProcAddress:GetDpiForMonitor").
bool ShouldFail(const std::string& call);

Counters& LiveCounters();

// The 32-bit DIB currently selected into a memory DC, or null.
struct Dib {
    void* bits;
    int width;
    int height;  // rows, top-down
};
const Dib* SelectedDib(HDC dc);

// Rendering switches set through desktop.h.
bool DrawPixels();
std::ostream* TraceOut();
void RunBeginDrawHook();
// True once after LoseDevice(): the EndDraw that sees it reports the loss.
bool TakeDeviceLoss();

// Called by Reset() so each implementation file can drop its own state.
void ResetRendering();

}  // namespace port::detail
