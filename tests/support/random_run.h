// A long run of the real RunApp on the simulated desktop under a random
// stream of events: monitor layouts, DPI changes, pointer moves, presses and
// drags, menu commands, tray clicks, device losses, taskbar restarts, pause
// and resume, then Exit. After every period the record is checked against what the layout,
// placement and tick code guarantee. The property test feeds the stream from
// a seeded generator, the fuzzer from its input bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "port/desktop.h"
#include "scene/spider_app.h"

namespace random_run {

// The bytes a stream is decoded from: a fixed string (a fuzzer input),
// which reads as zeros once used up, or the endless output of a seeded
// generator.
class Bytes {
public:
    static Bytes Fixed(std::string_view data);
    static Bytes Seeded(uint32_t seed);

    bool UsedUp() const;
    uint8_t Byte();
    uint16_t Word();
    // Within low..high, both included; low <= high.
    int32_t Between(int32_t low, int32_t high);

private:
    Bytes() = default;

    std::string data_;
    size_t next_ = 0;
    bool seeded_ = false;
    std::mt19937 engine_;
};

enum class EventKind {
    Wait,        // `periods` periods pass with no other event, drawn with real pixels if `drawPixels`
    Display,     // `monitors` become the layout, then WM_DISPLAYCHANGE
    DpiChange,   // the monitors keep their rectangles and get the DPIs of `monitors`; no display change
    Move,        // the pointer moves to (x, y)
    MoveToHub,   // the pointer moves to the hub plus (x, y)
    Press,       // left button down at the pointer (skipped while it is down)
    Release,     // left button up (skipped while it is up)
    Command,     // WM_COMMAND `id`
    Tray,        // the tray icon's callback with mouse message `id`; a menu it opens picks `item` (0: none)
    DeviceLost,  // the next EndDraw reports that the target must be recreated
    TaskbarRestart,  // the shell restarts: every icon is dropped and "TaskbarCreated" is broadcast
    Exit,        // the Exit command; ends the stream
};

struct Event {
    EventKind kind = EventKind::Wait;
    int32_t x = 0;
    int32_t y = 0;
    UINT id = 0;
    UINT item = 0;
    uint32_t periods = 1;
    bool dpiMessage = false;  // a DPI change also sends WM_DPICHANGED, as the system does
    bool drawPixels = false;  // otherwise only the recorder runs, and the overlay's pixels stay transparent
    std::vector<port::MonitorSpec> monitors;
};

// One line, in the words of zuvo-preview's scripts where they have them.
std::string Describe(const Event& event);

// A press on the hub as a user makes it: the button comes up if it is down
// and the pointer goes near the hub, at (dx, dy) from it; a period passes,
// drawn with real pixels, in which the tick sees the pointer over the hub and
// makes the overlay take the mouse; then the pointer moves onto the hub just
// drawn, at a quarter of that offset, where the desktop finds the overlay's
// pixels (it hands a layered window only presses on what it drew), and the
// button goes down.
std::vector<Event> GrabHub(int32_t dx, int32_t dy);

// The next events of a stream (one, or the five of a grab), for the monitors
// the desktop has now. While paused a quarter of them resume, so that the run
// is not paused half the time. A fixed string that is used up gives Exit.
std::vector<Event> NextEvents(Bytes& bytes, const std::vector<port::MonitorSpec>& monitors, bool paused);

// The start of a run: desktop, pointer, clock (the generator's seed), effect,
// and whether Exit is chosen from the tray menu or sent as WM_COMMAND.
struct Start {
    std::vector<port::MonitorSpec> monitors;
    POINT pointer = {0, 0};
    uint32_t clock = 0;
    Effect effect = Silk;
    bool exitFromMenu = false;
};
Start NextStart(Bytes& bytes);

struct Outcome {
    int exitCode = -1;
    uint64_t periods = 0;
    uint64_t ticks = 0;     // periods in which the timer ticked
    uint64_t presents = 0;  // frames presented, ticks and drag moves
    uint64_t dragPeriods = 0;  // periods that ended with the hub held
    std::string violation;  // the first rule broken and the events before it; empty when none held
    port::Counters liveAtExit;
};

// What the checks do on a violation: the property test ends the run and
// reports it, the fuzzer aborts at once.
enum class OnViolation { EndRun, Abort };

// Runs RunApp on a fresh desktop set up as `start` says, applying the events
// `next` gives, until it gives Exit or `maxPeriods` periods have passed (Exit
// then follows). Leaves the desktop reset.
Outcome Run(const Start& start, const std::function<Event()>& next, uint64_t maxPeriods, OnViolation onViolation);

// Run() with start and events decoded from `bytes`.
Outcome RunBytes(Bytes& bytes, uint64_t maxPeriods, OnViolation onViolation);

// The first rule the record breaks, or empty: finite floats, ramps within
// [0, 1], the surface size of the layout's clamps, the window origin inside
// the placement clamp, the hub on a monitor in the silk effect, valid
// neighbour indices, the timers and window state of pause, and the tray icon
// shown.
std::string BrokenRule(const SpiderApp& app);

}  // namespace random_run
