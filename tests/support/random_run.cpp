/*
 * Turns bytes, fixed or from a seeded generator, into a session of the overlay on the simulated
 * desktop and checks the program's record while it runs. RunBytes draws a start state and then
 * batches of events; Run prepares the desktop, hooks a Driver into the port and calls RunApp,
 * whose message loop calls the driver back when idle. The driver applies events up to a wait, lets
 * the periods of that wait pass, and goes back for more events. The first broken rule is kept with
 * the latest events and ends the run. Adding or moving a draw changes what existing input bytes
 * mean.
 */
#include "support/random_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>

#include "app/run_app.h"
#include "app/tray.h"
#include "geometry/layout.h"

namespace random_run {
namespace {

constexpr int kMaxMonitors = 16;
constexpr int32_t kFarCoordinate = 32768;   // the edge of the coordinates a desktop can have
constexpr int32_t kFarPointer = 100000;     // the pointer is put well beyond any monitor too
constexpr float kMonitorInset = 4.0f;       // how far inside its monitor the hub is kept
constexpr int32_t kSmallestSurfaceWidth = 280;   // 560 x 427 at the scale floor 0.5
constexpr int32_t kSmallestSurfaceHeight = 214;
constexpr int32_t kFallbackVirtualWidth = 1280;
constexpr int32_t kFallbackVirtualHeight = 720;
// Every DIB of the simulated desktop, and every present of it, holds real
// memory: a layout whose DPIs would ask for a larger surface gets them halved.
// Surfaces wider or taller than the desktop's DIB limit stay, as the DIB is
// refused without allocating anything.
constexpr int64_t kSurfaceBudget = int64_t{1} << 20;
constexpr int32_t kDibSideLimit = 1 << 15;
constexpr size_t kEventsShown = 40;  // events listed with a violation

const UINT kCommonDpis[] = {96, 120, 144, 168, 192, 240, 288, 72, 48, 24, 1, 0, 65535, 30000, 480, 97};
const SIZE kCommonSizes[] = {{1920, 1080}, {2560, 1440}, {3840, 2160}, {1280, 1024},
                             {1366, 768},  {800, 600},   {1080, 1920}, {3440, 1440}};
const UINT kMenuCommands[] = {CommandPause, CommandRandomSwitch, CommandWebsite};

// One byte reaches at most 256 entries. The tables used with it have 16 and 8, which divide 256,
// so their entries are equally likely.
template <typename T, size_t N>
const T& Pick(Bytes& bytes, const T (&table)[N])
{
    return table[bytes.Byte() % N];
}

// ---- monitor layouts ------------------------------------------------------

// Mostly 96 DPI, as most desktops are, which also keeps the surfaces that
// every present copies small; then the common scales, then anything.
UINT NextDpi(Bytes& bytes)
{
    const uint8_t pick = bytes.Byte();
    // Of the 256 byte values 112 give 96 outright, the next 96 pick from the table, and the last
    // 48 take any 16-bit value, zero included.
    if (pick < 112) {
        return 96;
    }
    return pick < 208 ? Pick(bytes, kCommonDpis) : bytes.Word();
}

RECT RectAt(int32_t left, int32_t top, int32_t width, int32_t height)
{
    return {left, top, left + width, top + height};
}

RECT CommonRect(Bytes& bytes, int32_t left, int32_t top)
{
    const SIZE size = Pick(bytes, kCommonSizes);
    return RectAt(left, top, size.cx, size.cy);
}

// The primary monitor at the origin and others beside it, left or right.
std::vector<RECT> SideBySide(Bytes& bytes)
{
    std::vector<RECT> rects = {CommonRect(bytes, 0, 0)};
    const int extra = bytes.Byte() % 4;
    int32_t right = rects[0].right;
    int32_t left = 0;
    for (int i = 0; i < extra; ++i) {
        const int32_t top = bytes.Between(-600, 600);
        if (bytes.Byte() % 2 == 0) {
            rects.push_back(CommonRect(bytes, right, top));
            right = rects.back().right;
        } else {
            // Built at x 0, so that r.right is the width to step left by. With left at 0 and a
            // 1920 wide monitor, left becomes -1920 and the new right edge is 0, touching its
            // neighbour.
            const RECT r = CommonRect(bytes, 0, top);
            left -= r.right;
            rects.push_back(RectAt(left, top, r.right, r.bottom - r.top));
        }
    }
    return rects;
}

// The one-pixel monitor comes first, the place Driver::Apply reads the primary monitor from. It is
// too small for the hub's inset, so WithinInset has to accept the whole of it.
std::vector<RECT> OnePixel(Bytes& bytes)
{
    std::vector<RECT> rects = {RectAt(bytes.Between(-3000, 3000), bytes.Between(-3000, 3000), 1, 1)};
    const int extra = bytes.Byte() % 3;
    for (int i = 0; i < extra; ++i) {
        rects.push_back(CommonRect(bytes, bytes.Between(-4000, 4000), bytes.Between(-4000, 4000)));
    }
    return rects;
}

// Widths and heights of zero or below, with an ordinary monitor or not.
std::vector<RECT> Degenerate(Bytes& bytes)
{
    std::vector<RECT> rects;
    // One to four rectangles. Their sides run from -60 to 60, so some come out as small but valid
    // monitors, and a negative side puts right before left or bottom before top.
    const int count = 1 + bytes.Byte() % 4;
    for (int i = 0; i < count; ++i) {
        rects.push_back(RectAt(bytes.Between(-3000, 3000), bytes.Between(-3000, 3000), bytes.Between(-60, 60),
                               bytes.Between(-60, 60)));
    }
    if (bytes.Byte() % 2 == 0) {
        rects.push_back(CommonRect(bytes, 0, 0));
    }
    return rects;
}

// Two to five monitors with corners within 1500 px of the origin on both axes. Overlap is likely
// but not forced: two small ones can still lie apart.
std::vector<RECT> Overlapping(Bytes& bytes)
{
    std::vector<RECT> rects;
    const int count = 2 + bytes.Byte() % 4;
    for (int i = 0; i < count; ++i) {
        rects.push_back(RectAt(bytes.Between(0, 1500), bytes.Between(0, 1500), bytes.Between(100, 2500),
                               bytes.Between(100, 2500)));
    }
    return rects;
}

std::vector<RECT> Sixteen(Bytes& bytes)
{
    std::vector<RECT> rects;
    const int32_t width = bytes.Between(200, 1920);
    const int32_t height = bytes.Between(200, 1080);
    const int32_t gap = bytes.Between(-20, 300);
    // Fills a grid of four columns and four rows: index 5 is column 1, row 1. A negative gap makes
    // neighbours overlap; with width 200 and gap -20 the columns start at 0, 180, 360 and 540.
    for (int i = 0; i < kMaxMonitors; ++i) {
        rects.push_back(RectAt((i % 4) * (width + gap), (i / 4) * (height + gap), width, height));
    }
    return rects;
}

// Monitors at the far corners of the coordinate range.
std::vector<RECT> FarApart(Bytes& bytes)
{
    const int32_t w1 = bytes.Between(1, 2000);
    const int32_t h1 = bytes.Between(1, 2000);
    const int32_t w2 = bytes.Between(1, 2000);
    const int32_t h2 = bytes.Between(1, 2000);
    // The second monitor is placed by its far corner, so its right and bottom edges are at 32767
    // whatever its size, while the first starts at -32768.
    std::vector<RECT> rects = {RectAt(-kFarCoordinate, -kFarCoordinate, w1, h1),
                               RectAt(kFarCoordinate - 1 - w2, kFarCoordinate - 1 - h2, w2, h2)};
    if (bytes.Byte() % 2 == 0) {
        // Inserted in front, since the first entry is taken as the primary monitor when a display
        // change is announced.
        rects.insert(rects.begin(), CommonRect(bytes, 0, 0));
    }
    return rects;
}

std::vector<RECT> Scattered(Bytes& bytes)
{
    std::vector<RECT> rects;
    const int count = 1 + bytes.Byte() % kMaxMonitors;
    for (int i = 0; i < count; ++i) {
        // Only the corner is held to the coordinate range. A monitor at 32767 that is 4000 wide
        // ends at 36767, so the virtual screen can grow past 65536 px.
        rects.push_back(RectAt(bytes.Between(-kFarCoordinate, kFarCoordinate - 1),
                               bytes.Between(-kFarCoordinate, kFarCoordinate - 1), bytes.Between(-100, 4000),
                               bytes.Between(-100, 4000)));
    }
    return rects;
}

std::vector<RECT> NextRects(Bytes& bytes)
{
    // The weights are in sixteenths: four for the ordinary row of monitors, two each for most
    // special shapes, one for the far corners and one for no monitor at all. A zero byte gives the
    // ordinary row.
    switch (bytes.Byte() % 16) {
    case 0:
    case 1:
    case 2:
    case 3:
        return SideBySide(bytes);
    case 4:
    case 5:
        return OnePixel(bytes);
    case 6:
    case 7:
        return Degenerate(bytes);
    case 8:
    case 9:
        return Overlapping(bytes);
    case 10:
    case 11:
        return Sixteen(bytes);
    case 12:
        return FarApart(bytes);
    case 13:
    case 14:
        return Scattered(bytes);
    default:
        return {};  // nothing to enumerate
    }
}

// Works out the bounding box of the monitors and fills in just the two extents, for
// SurfaceSizeFor. Monitors at 0 to 1920 and -1280 to 0 give a width of 3200. An axis whose extent
// is zero or negative gets the fallback on its own, without touching the other axis.
SpiderApp VirtualScreenOf(const std::vector<port::MonitorSpec>& monitors)
{
    SpiderApp probe;
    if (monitors.empty()) {
        probe.virtualWidth = kFallbackVirtualWidth;
        probe.virtualHeight = kFallbackVirtualHeight;
        return probe;
    }
    RECT box = monitors.front().rect;
    for (const port::MonitorSpec& m : monitors) {
        box.left = std::min(box.left, m.rect.left);
        box.top = std::min(box.top, m.rect.top);
        box.right = std::max(box.right, m.rect.right);
        box.bottom = std::max(box.bottom, m.rect.bottom);
    }
    probe.virtualWidth = box.right > box.left ? box.right - box.left : kFallbackVirtualWidth;
    probe.virtualHeight = box.bottom > box.top ? box.bottom - box.top : kFallbackVirtualHeight;
    return probe;
}

void FitToBudget(std::vector<port::MonitorSpec>& monitors)
{
    const SpiderApp screen = VirtualScreenOf(monitors);
    for (port::MonitorSpec& m : monitors) {
        for (;;) {
            // A DPI of 0 is measured as 96, so halving that reaches 0 is measured at 96 too.
            const SurfaceSize size = SurfaceSizeFor(screen, ScaleForDpi(m.dpi == 0 ? 96 : static_cast<int32_t>(m.dpi)));
            // The budget counts pixels, 1,048,576 of them. A surface of 1680 x 1281 has 2,152,080
            // and gets its DPI halved; one of 1120 x 854 has 956,480 and stays. The product is
            // taken in 64 bits so that it cannot overflow.
            if (size.width > kDibSideLimit || size.height > kDibSideLimit ||
                int64_t{size.width} * size.height <= kSurfaceBudget) {
                break;
            }
            m.dpi /= 2;
        }
    }
}

std::vector<port::MonitorSpec> NextLayout(Bytes& bytes)
{
    std::vector<port::MonitorSpec> monitors;
    for (const RECT& rect : NextRects(bytes)) {
        monitors.push_back({rect, NextDpi(bytes)});
    }
    // Runs after the loop because the surface size depends on the virtual screen, which needs the
    // complete list of monitors.
    FitToBudget(monitors);
    return monitors;
}

// Takes the list by value, so the caller's monitors keep their DPIs; the rectangles are carried
// over unchanged.
std::vector<port::MonitorSpec> NewDpis(Bytes& bytes, std::vector<port::MonitorSpec> monitors)
{
    for (port::MonitorSpec& m : monitors) {
        m.dpi = NextDpi(bytes);
    }
    FitToBudget(monitors);
    return monitors;
}

// ---- pointer --------------------------------------------------------------

const RECT* SomeMonitor(Bytes& bytes, const std::vector<port::MonitorSpec>& monitors)
{
    // Draws no byte when there is no monitor. The pointer leads into the caller's vector and holds
    // as long as that vector is left alone.
    return monitors.empty() ? nullptr : &monitors[bytes.Byte() % monitors.size()].rect;
}

POINT NextPoint(Bytes& bytes, const std::vector<port::MonitorSpec>& monitors)
{
    const uint8_t mode = bytes.Byte() % 4;
    // Drawn for all four modes, also those that ignore it. With no monitor, modes 0 and 1 fall
    // through to the widest range at the end.
    const RECT* m = SomeMonitor(bytes, monitors);
    if (mode == 0 && m) {  // on a monitor
        // The right and bottom edges are exclusive, hence the - 1. For a monitor of zero or
        // negative width the max lifts the upper bound to left, because Between needs high to be
        // at least low.
        return {bytes.Between(m->left, std::max(m->left, m->right - 1)),
                bytes.Between(m->top, std::max(m->top, m->bottom - 1))};
    }
    if (mode == 1 && m) {  // at one of its edges
        const int32_t along = bytes.Between(-8, 8);
        const int32_t across = bytes.Between(-8, 8);
        // Both offsets run from -8 to 8, so the four cases surround the four corners, where the
        // pointer can be inside or outside on either axis.
        switch (bytes.Byte() % 4) {
        case 0:
            return {m->left + across, m->top + along};
        case 1:
            return {m->right + across, m->bottom + along};
        case 2:
            return {m->left + along, m->bottom + across};
        default:
            return {m->right + along, m->top + across};
        }
    }
    if (mode == 2) {
        return {bytes.Between(-kFarCoordinate, kFarCoordinate), bytes.Between(-kFarCoordinate, kFarCoordinate)};
    }
    return {bytes.Between(-kFarPointer, kFarPointer), bytes.Between(-kFarPointer, kFarPointer)};
}

// ---- commands -------------------------------------------------------------

// Any id but Exit, which only ends a stream.
UINT InvalidCommand(Bytes& bytes)
{
    // Any 16-bit value, so a real command can turn up by chance. Exit is moved away because the
    // driver has to enter its Exiting stage before the program is told to leave; otherwise it
    // would report the missing window.
    const UINT id = bytes.Word();
    return id == CommandExit ? CommandExit + 1000 : id;
}

// The silk effect, the only one with a hub to drag, is chosen as often as
// the nine others together.
UINT NextCommand(Bytes& bytes)
{
    // In sixteenths: three for the plain menu commands, six for silk, six for the other effects
    // together, and one for an id that is just past the effects or arbitrary.
    const uint8_t pick = bytes.Byte() % 16;
    if (pick < 3) {
        return kMenuCommands[pick];
    }
    if (pick < 9) {
        return CommandFirstEffect + Silk;
    }
    if (pick < 15) {
        return CommandFirstEffect + 1 + bytes.Byte() % (kEffectCount - 1);
    }
    return bytes.Byte() % 2 == 0 ? CommandFirstEffect + kEffectCount : InvalidCommand(bytes);
}

Event NextTray(Bytes& bytes)
{
    Event event;
    event.kind = EventKind::Tray;
    switch (bytes.Byte() % 8) {
    case 0:
    case 1:
        event.id = WM_LBUTTONDBLCLK;
        break;
    case 2:
    case 3:
    case 4:
        event.id = WM_RBUTTONUP;
        // Item 0 stands for a menu closed without a choice, one time in four. Apply then sets no
        // menu choice before it posts the click.
        event.item = bytes.Byte() % 4 == 0 ? 0 : NextCommand(bytes);
        break;
    case 5:
        event.id = WM_MOUSEMOVE;
        break;
    case 6:
        event.id = WM_LBUTTONDOWN;
        break;
    default:
        event.id = bytes.Word();
        break;
    }
    return event;
}

// The three ways to toggle the pause.
Event Resume(Bytes& bytes)
{
    Event event;
    switch (bytes.Byte() % 3) {
    case 0:
        event.kind = EventKind::Command;
        event.id = CommandPause;
        break;
    case 1:
        event.kind = EventKind::Tray;
        event.id = WM_LBUTTONDBLCLK;
        break;
    default:
        event.kind = EventKind::Tray;
        event.id = WM_RBUTTONUP;
        event.item = CommandPause;
        break;
    }
    return event;
}

uint32_t NextWait(Bytes& bytes)
{
    const uint8_t b = bytes.Byte();
    if (b < 200) {
        // Short waits of 1 to 4 periods take 200 of the 256 byte values. The rest wait up to 400
        // periods, which is 20 seconds of simulated time.
        return 1 + b % 4;
    }
    return 1 + bytes.Word() % 400;  // long enough for the hub to arrive or give a target up
}

Event Of(EventKind kind)
{
    Event event;
    event.kind = kind;
    return event;
}

// Writes left, top, right, bottom and DPI with semicolons between monitors, such as
// "0,0,1920,1080@96;1920,0,3840,1080@120".
std::string Layout(const std::vector<port::MonitorSpec>& monitors)
{
    std::ostringstream out;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const RECT& r = monitors[i].rect;
        out << (i ? ";" : "") << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '@' << monitors[i].dpi;
    }
    return monitors.empty() ? "(none)" : out.str();
}

}  // namespace

// ---- bytes ----------------------------------------------------------------

Bytes Bytes::Fixed(std::string_view data)
{
    Bytes bytes;
    // The bytes are copied, so the caller's buffer need not outlive the object.
    bytes.data_.assign(data);
    return bytes;
}

// A seeded source never runs out, so NextEvents draws no Exit from it, and a run on it ends by its
// period limit or by a violation.
Bytes Bytes::Seeded(uint32_t seed)
{
    Bytes bytes;
    bytes.seeded_ = true;
    bytes.engine_.seed(seed);
    return bytes;
}

bool Bytes::UsedUp() const
{
    return !seeded_ && next_ >= data_.size();
}

uint8_t Bytes::Byte()
{
    if (seeded_) {
        return static_cast<uint8_t>(engine_() & 0xFF);
    }
    // Past the end each draw gives 0. NextEvents looks for the end just once, before it starts, so
    // an event begun on the last byte is completed with zeros and Exit follows after it.
    return next_ < data_.size() ? static_cast<uint8_t>(data_[next_++]) : 0;
}

uint16_t Bytes::Word()
{
    // The first byte is the high one: 1 then 2 gives 258. It is read in a statement of its own
    // because the two operands of | have no fixed order of evaluation.
    const uint16_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
}

// Both ends are included, and high must be at least low, as a span of 0 would divide by zero. It
// draws as many bytes as the span needs: none for one value, one for up to 256, two for 257, four
// for the full 32-bit range. Between(-8, 8) has a span of 17, so a byte of 20 gives 20 % 17 = 3
// and the result -5.
int32_t Bytes::Between(int32_t low, int32_t high)
{
    const uint64_t span = static_cast<uint64_t>(int64_t{high} - low) + 1;
    uint64_t value = 0;
    for (uint64_t reach = 1; reach < span; reach <<= 8) {
        value = value << 8 | Byte();
    }
    return static_cast<int32_t>(low + static_cast<int64_t>(value % span));
}

// ---- events ---------------------------------------------------------------

std::string Describe(const Event& event)
{
    std::ostringstream out;
    switch (event.kind) {
    case EventKind::Wait:
        out << "wait " << event.periods << (event.drawPixels ? " drawing pixels" : "");
        break;
    case EventKind::Display:
        out << "display " << Layout(event.monitors);
        break;
    case EventKind::DpiChange:
        out << "dpi " << Layout(event.monitors) << (event.dpiMessage ? " with WM_DPICHANGED" : "");
        break;
    case EventKind::Move:
        out << "move " << event.x << ' ' << event.y;
        break;
    case EventKind::MoveToHub:
        // The sign is always written, as x and y are offsets from the hub here and not screen
        // coordinates.
        out << "move to the hub " << std::showpos << event.x << ' ' << event.y;
        break;
    case EventKind::Press:
        out << "down";
        break;
    case EventKind::Release:
        out << "up";
        break;
    case EventKind::Command:
        out << "command " << event.id;
        break;
    case EventKind::Tray:
        out << "tray " << event.id;
        // The item is shown just for the click that opens the menu; for other messages NextTray
        // leaves it unset.
        if (event.id == WM_RBUTTONUP) {
            out << (event.item ? " choosing " + std::to_string(event.item) : " choosing nothing");
        }
        break;
    case EventKind::DeviceLost:
        out << "devicelost";
        break;
    case EventKind::TaskbarRestart:
        out << "taskbar restart";
        break;
    case EventKind::Exit:
        out << "exit";
        break;
    }
    return out.str();
}

// Brings the pointer near the hub, lets a period pass with pixels drawn, closes in to a quarter of
// the offset and presses. Apply adds each offset to the hub's position at that moment, so the
// second move makes up for what the hub moved during the wait. An offset of 12, -60 becomes 3,
// -15; one below 4 px becomes 0.
std::vector<Event> GrabHub(int32_t dx, int32_t dy)
{
    Event near = Of(EventKind::MoveToHub);
    near.x = dx;
    near.y = dy;
    Event drawn = Of(EventKind::Wait);
    drawn.drawPixels = true;
    Event onto = near;
    onto.x = dx / 4;
    onto.y = dy / 4;
    // The release comes first because a button that is still down from earlier events would make
    // the press at the end a skipped one.
    return {Of(EventKind::Release), near, drawn, onto, Of(EventKind::Press)};
}

std::vector<Event> NextEvents(Bytes& bytes, const std::vector<port::MonitorSpec>& monitors, bool paused)
{
    if (bytes.UsedUp()) {
        return {Of(EventKind::Exit)};
    }
    // A paused overlay has no tick timer, so without this extra one in four chance much of a run
    // could pass with nothing moving. The byte is drawn only while paused.
    if (paused && bytes.Byte() % 4 == 0) {
        return {Resume(bytes)};
    }
    // Shares of 32: eleven for ordinary waits, four for pointer moves, four around the hub, two
    // each for press and release, three for commands, two for the tray, and one each for display,
    // DPI, loss or restart, and a long wait.
    const uint8_t kind = bytes.Byte() % 32;
    if (kind < 11) {
        Event event = Of(EventKind::Wait);
        event.periods = NextWait(bytes);
        return {event};
    }
    if (kind < 15) {
        Event event = Of(EventKind::Move);
        const POINT at = NextPoint(bytes, monitors);
        event.x = at.x;
        event.y = at.y;
        return {event};
    }
    if (kind < 19) {
        // Half the offsets stay within 12 px of the hub and half within 60 px, to try both a close
        // hit and a near miss.
        const int32_t reach = bytes.Byte() % 2 == 0 ? 12 : 60;
        const int32_t dx = bytes.Between(-reach, reach);
        const int32_t dy = bytes.Between(-reach, reach);
        if (kind < 17) {
            return GrabHub(dx, dy);
        }
        Event event = Of(EventKind::MoveToHub);
        event.x = dx;
        event.y = dy;
        return {event};
    }
    if (kind < 21) {
        return {Of(EventKind::Press)};
    }
    if (kind < 23) {
        return {Of(EventKind::Release)};
    }
    if (kind < 26) {
        Event event = Of(EventKind::Command);
        event.id = NextCommand(bytes);
        return {event};
    }
    if (kind < 28) {
        return {NextTray(bytes)};
    }
    if (kind == 28) {
        Event event = Of(EventKind::Display);
        event.monitors = NextLayout(bytes);
        return {event};
    }
    if (kind == 29) {
        Event event = Of(EventKind::DpiChange);
        // Starts from the monitors now in place, so the rectangles stay and just the DPIs differ.
        event.monitors = NewDpis(bytes, monitors);
        event.dpiMessage = bytes.Byte() % 2 == 0;
        return {event};
    }
    if (kind == 30) {
        return {Of(bytes.Byte() % 2 == 0 ? EventKind::DeviceLost : EventKind::TaskbarRestart)};
    }
    Event event = Of(EventKind::Wait);
    // Up to 2000 periods, 100 seconds of simulated time. The period limit is looked at between
    // waits, so such a wait can carry a run up to 1999 periods beyond it.
    event.periods = 1 + bytes.Word() % 2000;
    return {event};
}

// The pointer is drawn after the monitors because it is placed relative to them. From input that
// is all zeros comes one 1920 x 1080 monitor at 96 DPI, the pointer at 0, 0, clock 0, silk, and an
// exit through the menu.
Start NextStart(Bytes& bytes)
{
    Start start;
    start.monitors = NextLayout(bytes);
    start.pointer = NextPoint(bytes, start.monitors);
    // Two words cover the full 32 bits, so a run can also start shortly before the tick count
    // wraps to zero.
    start.clock = static_cast<uint32_t>(bytes.Word()) << 16 | bytes.Word();
    const uint8_t effect = bytes.Byte();
    // Bytes from 128 up give the values 1 to 9: 128 % 9 is 2, so 128 gives effect 3.
    start.effect = effect < 128 ? Silk : static_cast<Effect>(1 + effect % 9);
    start.exitFromMenu = bytes.Byte() % 2 == 0;
    return start;
}

// ---- checks ---------------------------------------------------------------

namespace {

// Pairs a member pointer with its name, so that one loop can test many fields and still say which
// one failed.
struct FloatField {
    const char* name;
    float SpiderApp::*field;
};

// A float added to the record is tested for NaN and infinity only once it is listed here.
const FloatField kFloatFields[] = {
    {"windowLeft", &SpiderApp::windowLeft},
    {"windowTop", &SpiderApp::windowTop},
    {"focusX", &SpiderApp::focusX},
    {"focusY", &SpiderApp::focusY},
    {"hubX", &SpiderApp::hubX},
    {"hubY", &SpiderApp::hubY},
    {"targetX", &SpiderApp::targetX},
    {"targetY", &SpiderApp::targetY},
    {"wanderSpeed", &SpiderApp::wanderSpeed},
    {"velocityX", &SpiderApp::velocityX},
    {"velocityY", &SpiderApp::velocityY},
    {"wanderPhase", &SpiderApp::wanderPhase},
    {"targetAge", &SpiderApp::targetAge},
    {"dragOffsetX", &SpiderApp::dragOffsetX},
    {"dragOffsetY", &SpiderApp::dragOffsetY},
    {"dragTension", &SpiderApp::dragTension},
    {"cursorX", &SpiderApp::cursorX},
    {"cursorY", &SpiderApp::cursorY},
    {"animTime", &SpiderApp::animTime},
    {"scale", &SpiderApp::scale},
    {"neighbourOriginX", &SpiderApp::neighbourOriginX},
    {"neighbourOriginY", &SpiderApp::neighbourOriginY},
    {"lockProgress", &SpiderApp::lockProgress},
    {"cursorSpeed", &SpiderApp::cursorSpeed},
    {"lastCursorX", &SpiderApp::lastCursorX},
    {"lastCursorY", &SpiderApp::lastCursorY},
    {"effectFade", &SpiderApp::effectFade},
};

const FloatField kRampFields[] = {
    {"lockProgress", &SpiderApp::lockProgress},
    {"effectFade", &SpiderApp::effectFade},
    {"dragTension", &SpiderApp::dragTension},
};

std::string Text(const std::string& what, double value)
{
    std::ostringstream out;
    // Nine significant digits are enough to tell any two float values apart.
    out.precision(9);
    out << what << ' ' << value;
    return out.str();
}

// Like the other rules below, returns an empty string when the record is in order and otherwise a
// text that describes the first fault found.
std::string NonFinite(const SpiderApp& app)
{
    for (const FloatField& f : kFloatFields) {
        if (!std::isfinite(app.*f.field)) {
            return Text(std::string(f.name) + " is", app.*f.field);
        }
    }
    for (size_t i = 0; i < app.anchors.size(); ++i) {
        const Anchor& a = app.anchors[i];
        for (float v : {a.x, a.y, a.size, a.phase, a.weight}) {
            if (!std::isfinite(v)) {
                return Text("anchor " + std::to_string(i) + " holds", v);
            }
        }
    }
    return "";
}

std::string RampOutside(const SpiderApp& app)
{
    for (const FloatField& f : kRampFields) {
        // Written as a negated range test so that NaN, for which both comparisons are false,
        // counts as outside.
        if (!(app.*f.field >= 0.0f && app.*f.field <= 1.0f)) {
            return Text(std::string(f.name) + " is outside [0, 1]:", app.*f.field);
        }
    }
    return "";
}

std::string SurfaceOutsideClamps(const SpiderApp& app)
{
    std::ostringstream out;
    if (app.virtualWidth <= 0 || app.virtualHeight <= 0) {
        out << "virtual screen " << app.virtualWidth << " x " << app.virtualHeight << " is empty";
        return out.str();
    }
    // An exact comparison of floats works because both sides are meant to come from the same
    // function and the same DPI.
    if (app.scale != ScaleForDpi(app.dpi)) {
        out << "scale " << app.scale << " is not the scale of " << app.dpi << " DPI";
        return out.str();
    }
    const SurfaceSize expected = SurfaceSizeFor(app, app.scale);
    const bool sized = app.surfaceWidth == expected.width && app.surfaceHeight == expected.height;
    // Bounds the size without relying on SurfaceSizeFor, so a wrong result there is noticed
    // although the record agrees with it. On a virtual screen 1 px wide the lower bound is
    // min(280, 1), which leaves 1 as the sole valid width.
    const bool clamped = std::min(kSmallestSurfaceWidth, app.virtualWidth) <= app.surfaceWidth &&
                         app.surfaceWidth <= app.virtualWidth &&
                         std::min(kSmallestSurfaceHeight, app.virtualHeight) <= app.surfaceHeight &&
                         app.surfaceHeight <= app.virtualHeight;
    if (!sized || !clamped) {
        out << "surface " << app.surfaceWidth << " x " << app.surfaceHeight << " at scale " << app.scale
            << " on a virtual screen of " << app.virtualWidth << " x " << app.virtualHeight << " (sized for it: "
            << expected.width << " x " << expected.height << ")";
    }
    return out.str();
}

// The origin lies between the virtual screen's corner and the last origin at
// which the surface still fits, or on the corner when it does not fit.
bool OriginClamped(float origin, int low, int32_t virtualExtent, int32_t surfaceExtent)
{
    // With the corner at -1280, a virtual width of 3200 and a surface 560 wide, the last origin is
    // -1280 + 2640 = 1360. A surface wider than the screen leaves just the corner itself.
    const int high = low + std::max(0, virtualExtent - surfaceExtent);
    return static_cast<float>(low) <= origin && origin <= static_cast<float>(high);
}

std::string OriginOutsideClamp(const SpiderApp& app)
{
    // The corner is asked of the desktop at the time of the check, while the extents come from the
    // record, so both have to describe the same screen for the rule to hold.
    const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
    if (OriginClamped(app.windowLeft, x0, app.virtualWidth, app.surfaceWidth) &&
        OriginClamped(app.windowTop, y0, app.virtualHeight, app.surfaceHeight)) {
        return "";
    }
    std::ostringstream out;
    out.precision(9);
    out << "window origin " << app.windowLeft << ", " << app.windowTop << " outside the clamp of a "
        << app.surfaceWidth << " x " << app.surfaceHeight << " surface on the virtual screen at " << x0 << ", " << y0
        << " of " << app.virtualWidth << " x " << app.virtualHeight;
    return out.str();
}

// 4 px in from each edge; a monitor too small for that on one axis counts
// whole on that axis.
bool WithinInset(LONG low, LONG high, float v)
{
    const float from = static_cast<float>(low) + kMonitorInset;
    const float to = static_cast<float>(high) - kMonitorInset;
    // A monitor from 100 to 101 gives 104 and 97, an empty range, so anything from 100 to 101 is
    // accepted. The min and max below also cope with a right edge that lies left of the left one.
    if (from <= to) {
        return from <= v && v <= to;
    }
    return static_cast<float>(std::min(low, high)) <= v && v <= static_cast<float>(std::max(low, high));
}

std::string HubOffMonitors(const SpiderApp& app)
{
    const std::vector<port::MonitorSpec>& monitors = port::Monitors();
    // The rule applies to the silk effect once its hub is placed, and needs a monitor for the hub
    // to be on.
    if (app.effect != Silk || !app.hubPlaced || monitors.empty()) {
        return "";
    }
    for (const port::MonitorSpec& m : monitors) {
        // Both axes must fit the same monitor; a hub in a gap between two of them matches neither.
        if (WithinInset(m.rect.left, m.rect.right, app.hubX) && WithinInset(m.rect.top, m.rect.bottom, app.hubY)) {
            return "";
        }
    }
    std::ostringstream out;
    out.precision(9);
    out << "silk hub at " << app.hubX << ", " << app.hubY << " is on no monitor of " << Layout(monitors);
    return out.str();
}

std::string NeighbourOutside(const SpiderApp& app)
{
    for (int32_t index : app.neighbours) {
        // The test for a negative index comes first, since the cast to size_t would turn it into a
        // huge number.
        if (index < 0 || static_cast<size_t>(index) >= app.anchors.size()) {
            return "neighbour " + std::to_string(index) + " of " + std::to_string(app.anchors.size()) + " anchors";
        }
    }
    return "";
}

// Paused: no tick timer and a hidden window; running: the tick timer and the
// window shown. The tray's retry timer runs besides while it retries.
std::string PauseMismatch(const SpiderApp& app)
{
    const int timers = port::Live().timers;
    // Paused while the tray is retrying expects one timer, running while it retries expects two.
    // The count covers the whole desktop, so a timer that was left behind also shows up here.
    const int expectedTimers = (app.paused ? 0 : 1) + (app.trayRetrying ? 1 : 0);
    const port::WindowState* window = port::FindWindowByClass(kWindowClassName);
    const bool visible = window && window->visible;
    const bool consistent = timers == expectedTimers && (app.paused ? app.timerId == 0 && !visible
                                                                    : app.timerId != 0 && visible);
    if (consistent) {
        return "";
    }
    return std::string(app.paused ? "paused" : "running") + " with timer id " + std::to_string(app.timerId) + ", " +
           std::to_string(timers) + " live timers, the tray " + (app.trayRetrying ? "" : "not ") +
           "retrying and the window " + (visible ? "shown" : "hidden");
}

// Nothing makes the shell refuse the icon here, so it is always shown, also
// right after the shell restarts.
std::string TrayIconMissing(const SpiderApp& app)
{
    const std::vector<port::NotifyIcon>& icons = port::NotifyIcons();
    const bool shown = icons.size() == 1 && icons.front().hwnd == app.hwnd && icons.front().id == kTrayIconId;
    if (app.trayAdded && shown) {
        return "";
    }
    return "tray icon " + std::string(app.trayAdded ? "marked added" : "not marked added") + " with " +
           std::to_string(icons.size()) + " icons shown";
}

}  // namespace

std::string BrokenRule(const SpiderApp& app)
{
    using Rule = std::string (*)(const SpiderApp&);
    // The order matters, as the first broken rule is the one reported. NonFinite leads, so a NaN
    // is named as such instead of surfacing as a bad origin or a lost hub.
    const Rule rules[] = {NonFinite,        RampOutside,   SurfaceOutsideClamps, OriginOutsideClamp, HubOffMonitors,
                          NeighbourOutside, PauseMismatch, TrayIconMissing};
    for (Rule rule : rules) {
        std::string broken = rule(app);
        if (!broken.empty()) {
            return broken;
        }
    }
    if (app.effect < 0 || app.effect >= kEffectCount) {
        return "effect " + std::to_string(static_cast<int>(app.effect));
    }
    return "";
}

// ---- the run --------------------------------------------------------------

namespace {

constexpr WPARAM kDisplayBitsPerPixel = 32;

// Looked up afresh on each call, because the window appears during RunApp and is gone again before
// it returns. Callers have to expect null.
SpiderApp* Record()
{
    const port::WindowState* window = port::FindWindowByClass(kWindowClassName);
    return window ? reinterpret_cast<SpiderApp*>(window->userData) : nullptr;
}

// Each period: the events up to the next wait, delivered by the loop, then
// the clock moves on 50 ms and the timer, while it runs, ticks. The record is
// checked whenever the loop has delivered everything, and at every present.
class Driver {
public:
    Driver(const std::function<Event()>& next, uint64_t maxPeriods, bool exitFromMenu, OnViolation onViolation,
           Outcome& outcome)
        : next_(next), maxPeriods_(maxPeriods), exitFromMenu_(exitFromMenu), onViolation_(onViolation), outcome_(outcome)
    {
    }

    void OnIdle()
    {
        // Being idle in this stage means that the loop has handled the posted Exit and is still
        // running. A violation found earlier is kept, since it is the reason for the exit.
        if (stage_ == Stage::Exiting) {
            if (outcome_.violation.empty()) {
                Violate("the loop went on after Exit");
            }
            return;  // nothing posted: the loop ends
        }
        SpiderApp* app = Record();
        if (!app) {
            Violate("the overlay window is gone before Exit");
            return;
        }
        if (Check(*app)) {
            if (stage_ == Stage::Tick) {
                Tick(*app);
            } else {
                ApplyEvents(*app);
            }
        }
    }

    void OnPresent(const port::WindowState& window)
    {
        ++outcome_.presents;
        const SpiderApp* app = Record();
        // Presents before the record is attached or after Exit was posted are counted but not
        // compared.
        if (!app || stage_ == Stage::Exiting) {
            return;
        }
        // The origin is fractional in the record and whole on the window. The cast cuts towards
        // zero, so -3.7 has to match -3.
        if (window.x != static_cast<LONG>(app->windowLeft) || window.y != static_cast<LONG>(app->windowTop) ||
            window.width != app->surfaceWidth || window.height != app->surfaceHeight) {
            std::ostringstream out;
            out << "presented at " << window.x << ", " << window.y << " size " << window.width << " x "
                << window.height << " while the record says " << app->windowLeft << ", " << app->windowTop
                << " size " << app->surfaceWidth << " x " << app->surfaceHeight;
            // This only records the mismatch, unless violations abort. The next idle call finds it
            // in Check, which then stops the run.
            Violate(out.str());
        }
    }

private:
    // Events applies events up to a wait, Tick lets the periods of that wait pass and returns to
    // Events, and Exiting is final.
    enum class Stage { Events, Tick, Exiting };

    bool Check(SpiderApp& app)
    {
        const std::string broken = BrokenRule(app);
        if (!broken.empty()) {
            Violate(broken);
        }
        // Tests the stored violation and not just this check's result, so a mismatch noted by
        // OnPresent ends the run as well.
        if (outcome_.violation.empty()) {
            return true;
        }
        stage_ = Stage::Exiting;
        PostMessageW(app.hwnd, WM_COMMAND, CommandExit, 0);
        return false;
    }

    void Tick(SpiderApp& app)
    {
        // Counted before the clock moves. A paused period adds no tick unless the tray's retry
        // timer is live.
        outcome_.ticks += port::Live().timers > 0 ? 1 : 0;
        outcome_.dragPeriods += app.dragging ? 1 : 0;
        ++outcome_.periods;
        port::Advance(kTickPeriodMs);
        // ApplyEvents sets waitLeft_ to at least 1, so this unsigned count cannot wrap. The stage
        // changes with the last period, but its messages are delivered and the record checked
        // before new events are applied.
        if (--waitLeft_ == 0) {
            stage_ = Stage::Events;
        }
        KeepLoopGoing(app);
    }

    void ApplyEvents(SpiderApp& app)
    {
        if (outcome_.periods >= maxPeriods_) {
            Finish(app);
            return;
        }
        // All events up to the next wait are applied within one idle call. Commands and tray
        // clicks are merely queued here and handled once the hook returns, while display and DPI
        // messages are sent and act at once, so a command can take effect after a display change
        // that follows it.
        for (;;) {
            const Event event = next_();
            if (event.kind == EventKind::Exit) {
                Finish(app);
                return;
            }
            // Logged before it is applied: a violation raised by the event then lists it, and
            // SetButton can add a note to its line.
            Log(event);
            if (event.kind == EventKind::Wait) {
                // Holds for the whole wait and until the next one sets it again.
                port::SetDrawPixels(event.drawPixels);
                // A wait of 0 periods counts as 1, which Tick relies on.
                waitLeft_ = std::max<uint32_t>(1, event.periods);
                stage_ = Stage::Tick;
                KeepLoopGoing(app);
                return;
            }
            Apply(app, event);
        }
    }

    // A period without a tick (paused) still hands the loop a message.
    static void KeepLoopGoing(const SpiderApp& app) { PostMessageW(app.hwnd, WM_NULL, 0, 0); }

    void Finish(SpiderApp& app)
    {
        Log(Of(EventKind::Exit));
        stage_ = Stage::Exiting;
        if (exitFromMenu_) {
            // The choice has to be in place before the click is handled, because handling the
            // click is what opens the menu.
            port::ChooseMenuItem(CommandExit);
            PostMessageW(app.hwnd, kTrayMessage, kTrayIconId, WM_RBUTTONUP);
        } else {
            PostMessageW(app.hwnd, WM_COMMAND, CommandExit, 0);
        }
    }

    void Apply(SpiderApp& app, const Event& event)
    {
        switch (event.kind) {
        case EventKind::Display: {
            port::SetMonitors(event.monitors);
            const RECT primary = event.monitors.empty() ? RECT{0, 0, 0, 0} : event.monitors.front().rect;
            // The new monitors are set first, so the handler finds them when it looks. The message
            // carries the size as two 16-bit halves, so a degenerate width of -60 arrives as
            // 65476.
            SendMessageW(app.hwnd, WM_DISPLAYCHANGE, kDisplayBitsPerPixel,
                         MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top));
            break;
        }
        case EventKind::DpiChange:
            port::SetMonitors(event.monitors);
            // Without the message the new DPIs are in place but nothing announces them, which is a
            // case of its own to try.
            if (event.dpiMessage && !event.monitors.empty()) {
                const WPARAM dpi = event.monitors.front().dpi & 0xFFFF;
                RECT suggested = {0, 0, app.surfaceWidth, app.surfaceHeight};
                // The DPI goes into both halves, one for each axis: 144 gives 0x00900090. The
                // message must be sent and not posted, because it points to a local rectangle.
                SendMessageW(app.hwnd, WM_DPICHANGED, dpi << 16 | dpi, reinterpret_cast<LPARAM>(&suggested));
            }
            break;
        case EventKind::Move:
            port::MovePointer(event.x, event.y);
            break;
        case EventKind::MoveToHub:
            // Uses the hub's position at this moment, cut to whole pixels, and not the one it had
            // when the event was drawn.
            port::MovePointer(static_cast<int>(app.hubX) + event.x, static_cast<int>(app.hubY) + event.y);
            break;
        case EventKind::Press:
        case EventKind::Release:
            SetButton(event.kind == EventKind::Press);
            break;
        case EventKind::Command:
            PostMessageW(app.hwnd, WM_COMMAND, event.id, 0);
            break;
        case EventKind::Tray:
            if (event.item != 0) {
                port::ChooseMenuItem(event.item);
            }
            PostMessageW(app.hwnd, kTrayMessage, kTrayIconId, static_cast<LPARAM>(event.id));
            break;
        case EventKind::DeviceLost:
            port::LoseDevice();
            break;
        case EventKind::TaskbarRestart:
            port::RestartTaskbar();
            break;
        // ApplyEvents deals with these two itself and never passes them on.
        case EventKind::Wait:
        case EventKind::Exit:
            break;
        }
    }

    // The real button cannot go down twice without coming up between.
    void SetButton(bool down)
    {
        if (down == buttonDown_) {
            // The last line in recent_ is the one Log has just added for this event.
            recent_.back() += " (skipped: the button is already " + std::string(down ? "down)" : "up)");
            return;
        }
        buttonDown_ = down;
        if (down) {
            port::PressButton();
        } else {
            port::ReleaseButton();
        }
    }

    void Log(const Event& event)
    {
        // The period named is the one about to run, so events before the first wait are listed
        // under period 1.
        recent_.push_back("period " + std::to_string(outcome_.periods + 1) + ": " + Describe(event));
        if (recent_.size() > kEventsShown) {
            recent_.pop_front();
        }
    }

    void Violate(const std::string& rule)
    {
        // The first violation is the one kept, as later ones may just follow from it.
        if (!outcome_.violation.empty()) {
            return;
        }
        std::ostringstream out;
        out << "after period " << outcome_.periods << ": " << rule << "\nlast events:\n";
        for (const std::string& line : recent_) {
            out << "  " << line << '\n';
        }
        outcome_.violation = out.str();
        if (onViolation_ == OnViolation::Abort) {
            // Printed here because after the abort no Outcome gets back to the caller.
            std::fprintf(stderr, "random run: %s", outcome_.violation.c_str());
            std::abort();
        }
    }

    // The callback and the outcome are held by reference and must outlive the driver; Run declares
    // the outcome before it.
    const std::function<Event()>& next_;
    const uint64_t maxPeriods_;
    const bool exitFromMenu_;
    const OnViolation onViolation_;
    Outcome& outcome_;
    Stage stage_ = Stage::Events;
    uint32_t waitLeft_ = 0;
    bool buttonDown_ = false;
    std::deque<std::string> recent_;
};

// The port's hooks point into the driver, so they go before it does.
class InstalledHooks {
public:
    explicit InstalledHooks(Driver& driver)
    {
        port::SetIdleHook([&driver] { driver.OnIdle(); });
        port::SetPresentHook([&driver](const port::WindowState& window) { driver.OnPresent(window); });
    }
    // A copy would clear the hooks on its own destruction while the driver still needs them.
    InstalledHooks(const InstalledHooks&) = delete;
    InstalledHooks& operator=(const InstalledHooks&) = delete;
    ~InstalledHooks()
    {
        port::SetPresentHook(nullptr);
        port::SetIdleHook(nullptr);
    }
};

// Empty when RunApp returned 0 and nothing is left live. Otherwise it lists all the counters,
// zeros included.
std::string LeftAtExit(const Outcome& outcome)
{
    const port::Counters& live = outcome.liveAtExit;
    std::ostringstream out;
    if (outcome.exitCode != 0) {
        out << "RunApp returned " << outcome.exitCode << "; ";
    }
    if (live.Total() != 0) {
        out << "live at exit: factories " << live.factories << ", render targets " << live.renderTargets
            << ", brushes " << live.brushes << ", gradient collections " << live.gradientCollections
            << ", stroke styles " << live.strokeStyles << ", layers " << live.layers << ", geometries "
            << live.geometries << ", dcs " << live.dcs << ", bitmaps " << live.bitmaps << ", menus " << live.menus
            << ", windows " << live.windows << ", timers " << live.timers << ", mutexes " << live.mutexes
            << ", icons " << live.notifyIcons;
    }
    return out.str();
}

}  // namespace

Outcome Run(const Start& start, const std::function<Event()>& next, uint64_t maxPeriods, OnViolation onViolation)
{
    // The reset comes first so that the settings made after it stand. Pixels stay off until a wait
    // asks for them.
    port::Reset();
    port::SetDrawPixels(false);
    port::SetMonitors(start.monitors);
    port::SetPointer(start.pointer.x, start.pointer.y);
    port::SetClock(start.clock);  // RunApp seeds the C generator with the tick count

    Outcome outcome;
    Driver driver(next, maxPeriods, start.exitFromMenu, onViolation, outcome);
    {
        // The inner block ends the hooks as soon as RunApp returns, so nothing calls the driver
        // while the leftovers are counted and the desktop is reset.
        InstalledHooks hooks(driver);
        outcome.exitCode = RunApp(port::Instance(), start.effect);
    }
    outcome.liveAtExit = port::Live();
    const std::string left = LeftAtExit(outcome);
    // Leftovers become the violation only when the run itself broke no rule; the counters stay in
    // the outcome either way, read before the final reset.
    if (outcome.violation.empty() && !left.empty()) {
        outcome.violation = "at exit: " + left;
        if (onViolation == OnViolation::Abort) {
            std::fprintf(stderr, "random run: %s\n", outcome.violation.c_str());
            std::abort();
        }
    }
    port::Reset();
    return outcome;
}

Outcome RunBytes(Bytes& bytes, uint64_t maxPeriods, OnViolation onViolation)
{
    const Start start = NextStart(bytes);
    std::deque<Event> pending;
    const auto next = [&bytes, &pending] {
        // A batch such as the five events of GrabHub is handed out one by one, and bytes are drawn
        // again only once it is used up. NextEvents returns at least one event on every path, so
        // front() below has something to return.
        if (pending.empty()) {
            const SpiderApp* app = Record();
            // This is the pause state at the time of drawing. A pause command that is still queued
            // does not show in it yet.
            const std::vector<Event> events = NextEvents(bytes, port::Monitors(), app && app->paused);
            pending.assign(events.begin(), events.end());
        }
        Event event = pending.front();
        pending.pop_front();
        return event;
    };
    return Run(start, next, maxPeriods, onViolation);
}

}  // namespace random_run
