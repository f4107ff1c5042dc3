// Shared plumbing of the portable layer's implementation files: fault
// checks, call recording, live-object counting, the DIB behind a memory DC,
// and the rendering switches. Not visible to the program or to tests.
#pragma once

#include <ostream>
#include <vector>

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

// Right- and bottom-exclusive rectangles; an empty result is {0, 0, 0, 0}.
bool IsEmptyRect(const RECT& rect);
RECT RectIntersection(const RECT& a, const RECT& b);
RECT RectUnion(const RECT& a, const RECT& b);

// Which of a DIB's pixels changed, so UpdateLayeredWindow copies and the
// desktop redraws only those. Whoever writes a DIB's bits other than through
// a render target reports it with MarkDibChanged too; the render target
// reports every pass. A DIB nobody has reported on yet counts as wholly
// changed, so bits written before any report are never missed.
//
// The pixels in rect (DIB coordinates, right and bottom exclusive; clipped
// to the DIB) of the DIB selected into dc changed. An empty rect or a DC
// without a DIB is ignored.
void MarkDibChanged(HDC dc, const RECT& rect);
// The same for several rectangles at once, as a render target's changed
// squares come.
void MarkDibChanged(HDC dc, const std::vector<RECT>& rects);

struct DibChanges {
    HBITMAP bitmap;          // the DIB selected into the DC, null when there is none
    bool known;              // false: never reported on, anything may have changed
    RECT rect;               // the union of the reports since the last take; empty when none
    std::vector<RECT> parts;  // the reported rectangles, clipped, all within rect; only they changed
};
// What changed in the DIB selected into dc since the last take; the DIB's
// record starts over empty (and stays known).
DibChanges TakeDibChanges(HDC dc);

// Rendering switches set through desktop.h.
bool DrawPixels();
PainterKind ChosenPainter();
std::ostream* TraceOut();
void RunBeginDrawHook();
// True once after LoseDevice(): the EndDraw that sees it reports the loss.
bool TakeDeviceLoss();

// Called by Reset() so each implementation file can drop its own state.
void ResetRendering();

}  // namespace port::detail
