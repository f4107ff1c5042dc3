/*
 * Drives the running program through long seeded event streams and short scripted ones, and checks
 * that the rules for its record hold and that Exit leaves nothing alive. random_run::BrokenRule is
 * the judge of those rules, so a table of single faults first proves that it notices and names
 * them. Seeded runs draw their events from Bytes; scripted runs draw them from a lambda that walks
 * a Scenario and then answers Exit. Both kinds pass OnViolation::EndRun and hand their Outcome to
 * ExpectCleanRun.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/tray.h"
#include "support/fixture.h"
#include "support/random_run.h"

namespace {

using random_run::Event;
using random_run::EventKind;
using random_run::Outcome;

class RandomRunTest : public DesktopTest {};

// All three are EXPECTs, so a run that broke a rule still reports its exit code and what it left
// alive.
void ExpectCleanRun(const Outcome& outcome)
{
    EXPECT_EQ(outcome.violation, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.liveAtExit.Total(), 0);
}

// ---- the checks themselves --------------------------------------------------

struct FaultRow {
    const char* name;
    // Spoils one thing in a healthy record. A row must not count on an earlier row, as each fault
    // gets a fresh copy.
    std::function<void(SpiderApp&)> fault;
    const char* named;  // a word of the rule it breaks
};

// WindowPastRightClamp goes one pixel beyond 1920 - 560 = 1360, the last left edge at which a
// window 560 wide still ends on the screen. NeighbourPastAnchors stores the number of anchors as
// an index, which is one past the last valid one.
const FaultRow kFaultRows[] = {
    {"NanFocus", [](SpiderApp& a) { a.focusX = std::nanf(""); }, "focusX"},
    {"InfiniteAnchor", [](SpiderApp& a) { a.anchors.back().weight = INFINITY; }, "anchor"},
    {"FadeAboveOne", [](SpiderApp& a) { a.effectFade = 1.5f; }, "effectFade"},
    {"StaleScale", [](SpiderApp& a) { a.dpi = 192; }, "scale"},
    {"SurfaceWiderThanScreen", [](SpiderApp& a) { a.surfaceWidth = a.virtualWidth + 1; }, "surface"},
    {"SurfaceOfAnotherDpi", [](SpiderApp& a) { a.surfaceHeight = 500; }, "surface"},
    {"WindowLeftOfScreen", [](SpiderApp& a) { a.windowLeft = -0.5f; }, "window origin"},
    {"WindowPastRightClamp", [](SpiderApp& a) { a.windowLeft = 1920.0f - 560.0f + 1.0f; }, "window origin"},
    {"HubInTheInset", [](SpiderApp& a) { a.hubX = 3.5f; }, "hub"},
    {"HubBelowMonitor", [](SpiderApp& a) { a.hubY = 2000.0f; }, "hub"},
    {"NeighbourPastAnchors", [](SpiderApp& a) { a.neighbours.push_back(static_cast<int32_t>(a.anchors.size())); },
     "neighbour"},
    {"PausedWithTimer", [](SpiderApp& a) { a.paused = true; }, "paused"},
    {"TrayIconLost", [](SpiderApp& a) { a.trayAdded = false; }, "tray icon"},
};

TEST_F(RandomRunTest, BrokenRule_OneFaultInARunningRecord_NamesIt)
{
    port::SetPointer(100, 100);
    RunVirtually(2, [](SpiderApp* app, int period) {
        ASSERT_NE(app, nullptr);
        if (period != 2) {
            return;
        }
        // The untouched record has to pass first, or a row could be credited with a fault that was
        // there before it.
        EXPECT_EQ(random_run::BrokenRule(*app), "");
        for (const FaultRow& row : kFaultRows) {
            // Working on a copy keeps the fault out of the running program and stops faults from
            // adding up from row to row.
            SpiderApp faulty = *app;
            row.fault(faulty);
            const std::string broken = random_run::BrokenRule(faulty);
            EXPECT_NE(broken.find(row.named), std::string::npos) << row.name << ": '" << broken << "'";
        }
    });
}

// ---- long seeded runs -------------------------------------------------------

// 100 000 periods in all, each run ending with Exit.
constexpr uint64_t kPeriodsPerSeed = 25000;

class RandomRunSeed : public RandomRunTest, public ::testing::WithParamInterface<uint32_t> {};

// A run in which little happened would keep the rules too, so the counters set a floor: more than
// 12500 ticks in 25000 periods, presents in more than half as many cases as ticks, and at least
// one period with the hub held.
TEST_P(RandomRunSeed, EveryPeriodKeepsTheRulesAndExitLeavesNothing)
{
    random_run::Bytes bytes = random_run::Bytes::Seeded(GetParam());
    const Outcome outcome = random_run::RunBytes(bytes, kPeriodsPerSeed, random_run::OnViolation::EndRun);
    ExpectCleanRun(outcome);
    EXPECT_GE(outcome.periods, kPeriodsPerSeed);
    EXPECT_GT(outcome.ticks, kPeriodsPerSeed / 2) << "the run was paused most of the time";
    EXPECT_GT(outcome.presents, outcome.ticks / 2);
    EXPECT_GT(outcome.dragPeriods, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRunSeed, ::testing::Values(1u, 20240611u, 77777u, 4000000007u));

// ---- scripted runs ------------------------------------------------------------

Event Wait(uint32_t periods)
{
    Event e;
    e.kind = EventKind::Wait;
    e.periods = periods;
    return e;
}

Event Move(int32_t x, int32_t y)
{
    Event e;
    e.kind = EventKind::Move;
    e.x = x;
    e.y = y;
    return e;
}

// The offsets travel in the same x and y as a plain move; the kind, overwritten after Move has set
// it, is what marks them as relative to the hub.
Event ToHub(int32_t dx, int32_t dy)
{
    Event e = Move(dx, dy);
    e.kind = EventKind::MoveToHub;
    return e;
}

Event Simple(EventKind kind)
{
    Event e;
    e.kind = kind;
    return e;
}

Event Command(UINT id)
{
    Event e;
    e.kind = EventKind::Command;
    e.id = id;
    return e;
}

// A change of layout and a change of DPI carry the same monitor list, so the kind is a parameter.
Event Display(std::vector<port::MonitorSpec> monitors, EventKind kind = EventKind::Display)
{
    Event e;
    e.kind = kind;
    e.monitors = std::move(monitors);
    return e;
}

// Must stay above kScenarios, which copies it during static initialisation: objects in one file
// are initialised in the order they are defined.
const std::vector<port::MonitorSpec> kOneMonitor = {{{0, 0, 1920, 1080}, 96}};

struct Scenario {
    const char* name;
    bool holdsHub;  // a drag is on at the end of some period
    Effect effect;
    // The layout at the start; Display and DpiChange events can replace it during the run.
    std::vector<port::MonitorSpec> monitors;
    std::vector<Event> events;
};

// Takes the first list by value, so it can grow and be returned without changing the caller's
// list.
std::vector<Event> Then(std::vector<Event> first, const std::vector<Event>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The closing Wait(1) lets a period end with the hub held, before the scenario's own events
// follow. Scenarios built on this therefore set holdsHub.
std::vector<Event> GrabHub()
{
    return Then(Then({Wait(2)}, random_run::GrabHub(0, 0)), {Wait(1)});
}

// Sequences a random stream reaches only now and then, spelt out.
const Scenario kScenarios[] = {
    {"DragFarOffEveryMonitor", true, Silk, kOneMonitor,
     Then(GrabHub(), {Move(-100000, -100000), Wait(3), Move(100000, 50000), Wait(3),
                      Simple(EventKind::Release), Wait(5)})},
    {"PauseDuringDrag", true, Silk, kOneMonitor,
     Then(GrabHub(), {Command(CommandPause), Move(500, 500), Move(-5000, 0), Wait(3), Simple(EventKind::Release),
                      Command(CommandPause), Wait(5)})},
    {"EffectChangesDuringDrag", true, Silk, kOneMonitor,
     Then(GrabHub(), {Command(CommandFirstEffect + Gears), Move(3000, 3000), Wait(3), Command(CommandFirstEffect),
                      Move(10, 10), Wait(2), Simple(EventKind::Release), Wait(3)})},
    {"DisplayShrinksToOnePixelDuringDrag", true, Silk, kOneMonitor,
     Then(GrabHub(), {Display({{{5000, 5000, 5001, 5001}, 65535}}), Move(200, 200), Wait(3),
                      Simple(EventKind::Release), Wait(3)})},
    {"DeviceLostDuringDrag", true, Silk, kOneMonitor,
     Then(GrabHub(), {Simple(EventKind::DeviceLost), Move(900, 400), Wait(2), Simple(EventKind::Release),
                      Wait(2)})},
    {"DpiRisesUnderThePointer", false, Planet, {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 96}},
     {Move(2500, 500), Wait(3), Display({{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 240}}, EventKind::DpiChange),
      Wait(3), Move(100, 100), Wait(3)}},
    {"EmptyAndInvertedMonitors", false, Silk, {{{100, 100, 100, 100}, 96}, {{900, 900, 850, 880}, 144}},
     {Wait(60), ToHub(0, 0), Simple(EventKind::Press), Move(-300, 2000), Wait(2), Simple(EventKind::Release),
      Wait(60)}},
    {"NoMonitorsThenOne", false, Silk, kOneMonitor,
     {Wait(2), Display({}), Wait(30), Display(kOneMonitor), Wait(5)}},
    {"TaskbarRestartsDuringDragAndPause", true, Silk, kOneMonitor,
     Then(GrabHub(), {Simple(EventKind::TaskbarRestart), Move(700, 300), Wait(2), Simple(EventKind::Release),
                      Command(CommandPause), Simple(EventKind::TaskbarRestart), Wait(3), Command(CommandPause),
                      Wait(2)})},
};

class RandomRunScenario : public RandomRunTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(RandomRunScenario, KeepsTheRulesAndExitsClean)
{
    const Scenario& scenario = GetParam();
    random_run::Start start;
    start.monitors = scenario.monitors;
    start.pointer = {10, 10};
    start.effect = scenario.effect;
    size_t next = 0;
    // Once the list is used up this answers Exit however often it is asked, and next stays at
    // events.size().
    const auto events = [&] { return next < scenario.events.size() ? scenario.events[next++] : Simple(EventKind::Exit); };
    const Outcome outcome = random_run::Run(start, events, 100000, random_run::OnViolation::EndRun);
    ExpectCleanRun(outcome);
    // Shows that the script was played to its end: a run that stopped early would leave next below
    // the size.
    EXPECT_EQ(next, scenario.events.size());
    // Checked in both directions, so a scenario marked false fails if its press does catch the
    // hub.
    EXPECT_EQ(outcome.dragPeriods > 0, scenario.holdsHub) << outcome.dragPeriods << " periods with the hub held";
}

// The row name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, RandomRunScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
