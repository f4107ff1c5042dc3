/*
 * Drives OnTick step by step against a simulated clock, pointer and window system and checks what
 * each step leaves in app. TickTest covers the clock step, focus and window position, the fade,
 * lock and tension ramps and the surface. RandomSwitchTest counts which effects a resting pointer
 * brings up, and QuietTickTest checks when a faded-out effect stops being drawn and presented.
 * State carries over from tick to tick, so clock and pointer are set before OnTick runs, and the
 * order of ticks within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "geometry/layout.h"
#include "render/surface.h"
#include "app/tray.h"
#include "scene/tick.h"
#include "support/fixture.h"
#include "support/trace.h"

namespace {

class TickTest : public RecordTest {
protected:
    // One tick `ms` after the previous one.
    void TickAfter(ULONGLONG ms = 50)
    {
        // The clock is moved relative to its present value, so consecutive calls give OnTick steps
        // of exactly ms.
        port::SetClock(port::Now() + ms);
        OnTick(app);
    }
    // One 50 ms tick with the smoothed pointer speed held at `speed`: without a
    // previous sample the tick takes none.
    void TickAtSpeed(float speed)
    {
        app.cursorSpeed = speed;
        app.haveLastCursor = false;
        TickAfter();
    }
    // Pointer tests call this first, because under Silk the focus follows the hub instead of the
    // pointer.
    void UseCursorEffect(Effect effect = Cube)
    {
        app.effect = effect;
    }
};

// Times are in milliseconds, dt is in seconds.
struct StepCase {
    const char* name;
    ULONGLONG last;
    ULONGLONG now;
    float dt;
};

class TickStep : public TickTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TickStep, AdvancesAnimationClockByCappedStep)
{
    const StepCase c = GetParam();
    app.lastTickMs = c.last;
    port::SetClock(c.now);
    OnTick(app);
    EXPECT_EQ(app.animTime, c.dt);
    // The new time is stored even when the step was capped or the clock went back, so the next
    // step is measured from here.
    EXPECT_EQ(app.lastTickMs, c.now);
}

// Steps of 1..50 ms count as they are; anything else counts as one full 50 ms period. An elapsed
// time of zero is such a case, and so is a clock going from 1000 back to 900, where an unsigned
// difference would wrap to a huge value.
INSTANTIATE_TEST_SUITE_P(Rows, TickStep,
                         ::testing::Values(StepCase{"OnePeriod", 1000, 1050, 0.05f},
                                           StepCase{"ShortStep", 1000, 1030, 0.03f},
                                           StepCase{"SameMillisecond", 1000, 1000, 0.05f},
                                           StepCase{"LongPause", 1000, 6000, 0.05f},
                                           StepCase{"JustOverPeriod", 1000, 1051, 0.05f},
                                           StepCase{"ClockWentBack", 1000, 900, 0.05f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickTest, OnTick_FirstPointerRead_JumpsFocusToPointer)
{
    UseCursorEffect();
    port::SetPointer(500, 400);
    TickAfter();
    EXPECT_TRUE(app.cursorSeen);
    EXPECT_EQ(app.focusX, 500.0f);
    EXPECT_EQ(app.focusY, 400.0f);
    // 280 is half the surface width of 560 at 96 DPI, so the window is centred on the focus.
    EXPECT_EQ(app.windowLeft, 500.0f - 280.0f);
}

TEST_F(TickTest, OnTick_PointerJump_FocusTrailsBySmoothingPerTick)
{
    UseCursorEffect();
    port::SetPointer(500, 400);
    TickAfter();
    port::SetPointer(600, 400);
    TickAfter();
    // Each tick closes 30 % of the gap: 100 px become 70, then 49.
    EXPECT_NEAR(600.0f - app.focusX, 70.0f, 1e-3);
    TickAfter(20);  // the factor does not depend on the step
    EXPECT_NEAR(600.0f - app.focusX, 49.0f, 1e-3);
    EXPECT_EQ(app.focusY, 400.0f);
}

TEST_F(TickTest, OnTick_PointerUnreadable_KeepsPositionAndWindowAndDecaysSpeed)
{
    UseCursorEffect();
    port::SetPointer(500, 400);
    TickAfter();
    // A planted value that no centring on the pointer would give, so it survives only if the tick
    // leaves the window alone.
    app.windowLeft = 123.0f;
    app.cursorSpeed = 100.0f;
    port::SetPointer(900, 900);
    port::Fail("GetCursorPos");
    TickAfter();
    EXPECT_EQ(app.cursorX, 500.0f);
    EXPECT_EQ(app.windowLeft, 123.0f);
    // The failed read counts as no movement: 100 * 0.65 = 65.
    EXPECT_NEAR(app.cursorSpeed, 65.0f, 1e-4);
}

TEST_F(TickTest, OnTick_Silk_FocusAndWindowFollowHub)
{
    app.dragging = true;  // holds the hub still
    app.hubX = 1500.0f;
    app.hubY = 200.0f;
    port::SetPointer(10, 10);
    TickAfter();
    EXPECT_EQ(app.focusX, 1500.0f);
    EXPECT_EQ(app.focusY, 200.0f);
    EXPECT_EQ(app.windowLeft, 1500.0f - 280.0f);
    // A hub at y = 200 is closer to the top edge than half a surface height, so centring would
    // give a negative top; the window is held at 0.
    EXPECT_EQ(app.windowTop, 0.0f);
}

TEST_F(TickTest, OnTick_PointerMoves_SpeedSmoothedFromSecondSample)
{
    UseCursorEffect();
    port::SetPointer(100, 100);
    TickAfter();
    EXPECT_EQ(app.cursorSpeed, 0.0f);  // the first tick only stores the position
    port::SetPointer(130, 140);        // 50 px in 0.05 s
    TickAfter();
    // A new sample weighs 0.35 and the old speed 0.65, here 0.35 * 1000 + 0.65 * 0 = 350.
    EXPECT_NEAR(app.cursorSpeed, 1000.0f * 0.35f, 1e-3);
}

// Start values, a held pointer speed and a number of 50 ms ticks, with the ramp values and latch
// expected afterwards.
struct RampCase {
    const char* name;
    float speed;
    int ticks;
    float fadeStart, lockStart;
    float fade, lock;
    bool latched;
};

class TickRamps : public TickTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(TickRamps, RiseAtRestFallWhileMoving)
{
    const RampCase c = GetParam();
    UseCursorEffect();
    app.effectFade = c.fadeStart;
    app.lockProgress = c.lockStart;
    // Starts at the opposite of the expected value, so the check passes only if a tick really sets
    // the latch.
    app.switchLatched = !c.latched;
    for (int i = 0; i < c.ticks; ++i) {
        TickAtSpeed(c.speed);
    }
    EXPECT_NEAR(app.effectFade, c.fade, 1e-5);
    EXPECT_NEAR(app.lockProgress, c.lock, 1e-5);
    EXPECT_EQ(app.switchLatched, c.latched);
}

// At rest the fade fills in 0.18 s and the lock in 0.6 s; while moving they empty in 0.12 s and
// 0.3 s. Three resting ticks are 0.15 s, which gives 0.15 / 0.6 = 0.25 for the lock. The two ramps
// have different speed limits, so at 26 the lock still rises while the fade already falls, and the
// latch goes with the fade.
INSTANTIATE_TEST_SUITE_P(
    Rows, TickRamps,
    ::testing::Values(RampCase{"ThreeRestingTicks_FadeNotYetFull", 0, 3, 0, 0, 0.15f / 0.18f, 0.25f, true},
                      RampCase{"FourRestingTicks_FadeFull", 0, 4, 0, 0, 1, 1.0f / 3.0f, true},
                      RampCase{"LongRest_BothClampAtOne", 10, 20, 0, 0, 1, 1, true},
                      RampCase{"TwoMovingTicks_FadeNotYetGone", 100, 2, 1, 1, 1 - 0.1f / 0.12f, 1 - 0.1f / 0.3f,
                               false},
                      RampCase{"ThreeMovingTicks_FadeGone", 100, 3, 1, 1, 0, 0.5f, false},
                      RampCase{"LongMove_BothClampAtZero", 500, 20, 1, 1, 0, 0, false},
                      RampCase{"Between24And28_LockRisesFadeFalls", 26, 1, 0.5f, 0.5f, 0.5f - 0.05f / 0.12f,
                               0.5f + 0.05f / 0.6f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickTest, OnTick_DragTension_EasesTowardOneThenBackAndSnaps)
{
    app.dragging = true;
    TickAfter();
    // Tension rises at a rate of 10 per second and falls at 6 per second, so 0.05 s gives the
    // exponents 0.5 and 0.3.
    EXPECT_NEAR(app.dragTension, 1.0f - std::exp(-0.5f), 1e-6);
    app.dragging = false;
    app.dragTension = 0.5f;
    TickAfter();
    EXPECT_NEAR(app.dragTension, 0.5f * std::exp(-0.3f), 1e-6);
    // 0.0012 * exp(-0.3) is about 0.0009. Without the snap to zero the decay would approach 0
    // without settling there.
    app.dragTension = 0.0012f;  // falls below 0.001 this tick
    TickAfter();
    EXPECT_EQ(app.dragTension, 0.0f);
}

class RandomSwitchTest : public TickTest {
protected:
    void SetUp() override
    {
        TickTest::SetUp();
        ReleaseRecord();  // no drawing needed: keeps thousands of ticks cheap
        app.randomSwitch = true;
    }
    // Effects drawn by `draws` random switches from `from`.
    std::array<int, kEffectCount> Distribution(Effect from, int draws)
    {
        std::array<int, kEffectCount> counts{};
        // Reseeded for each distribution, so a result does not depend on which ones ran before it.
        std::srand(7);
        for (int i = 0; i < draws; ++i) {
            app.effect = from;
            // A set latch would block the switch, so it is cleared before each draw; the resting
            // tick then switches once.
            app.switchLatched = false;
            TickAtSpeed(0);
            ++counts[app.effect];
        }
        return counts;
    }
};

TEST_F(RandomSwitchTest, FromSilk_EachCursorEffectEquallyLikely)
{
    const auto counts = Distribution(Silk, 9000);
    EXPECT_EQ(counts[Silk], 0);
    for (int e = 1; e < kEffectCount; ++e) {
        // 9000 draws over nine effects give 1000 each, with a standard deviation of about 30; 150
        // is five of those.
        EXPECT_NEAR(counts[e], 1000, 150) << "effect " << e;
    }
}

TEST_F(RandomSwitchTest, FromCursorEffect_NeverSelfNextTwiceAsLikely)
{
    for (int from = 1; from < kEffectCount; ++from) {
        const auto counts = Distribution(static_cast<Effect>(from), 9000);
        // Steps through 1..9 and wraps from 9 to 1, skipping Silk at 0. The expected counts are
        // those of an even draw among nine in which a hit on the current effect moves on to the
        // next: 1000 of its own plus 1000 passed on make 2000.
        const int next = from % 9 + 1;
        EXPECT_EQ(counts[Silk], 0);
        EXPECT_EQ(counts[from], 0);
        EXPECT_NEAR(counts[next], 2000, 250) << "from " << from;
        for (int e = 1; e < kEffectCount; ++e) {
            if (e != from && e != next) {
                EXPECT_NEAR(counts[e], 1000, 150) << "from " << from << " to " << e;
            }
        }
    }
}

TEST_F(RandomSwitchTest, RestLatch_SwitchesOncePerRest)
{
    app.effect = Gears;
    app.switchLatched = false;
    TickAtSpeed(0);
    const Effect first = app.effect;
    EXPECT_NE(first, Gears);
    EXPECT_TRUE(app.switchLatched);
    EXPECT_EQ(app.lockProgress, 0.0f);  // a new effect restarts the lock-on
    TickAtSpeed(0);
    TickAtSpeed(0);
    EXPECT_EQ(app.effect, first);
    // Movement clears the latch but does not switch; the switch waits for the next rest.
    TickAtSpeed(300);
    EXPECT_FALSE(app.switchLatched);
    EXPECT_EQ(app.effect, first);
    TickAtSpeed(0);
    // Holds for any seed, because a switch from a cursor effect does not return the same effect.
    EXPECT_NE(app.effect, first);
}

TEST_F(RandomSwitchTest, Off_RestOnlyLatches)
{
    app.randomSwitch = false;
    app.effect = Bubbles;
    app.switchLatched = false;
    TickAtSpeed(0);
    EXPECT_EQ(app.effect, Bubbles);
    // The latch follows the rest even when switching is off.
    EXPECT_TRUE(app.switchLatched);
}

TEST_F(TickTest, SetEffect_ToSilk_ConfinesHubAndDropsTarget)
{
    app.effect = Planet;
    app.lockProgress = 0.7f;
    app.hubX = -100.0f;
    app.hubY = 5000.0f;
    app.hasTarget = true;
    app.velocityX = 50.0f;
    app.velocityY = -20.0f;
    SetEffect(app, Silk);
    EXPECT_EQ(app.effect, Silk);
    EXPECT_EQ(app.lockProgress, 0.0f);
    // The hub is held 4 px inside the 1920x1080 monitor: -100 becomes 4 and 5000 becomes 1080 - 4
    // = 1076.
    EXPECT_EQ(app.hubX, 4.0f);
    EXPECT_EQ(app.hubY, 1076.0f);
    EXPECT_FALSE(app.hasTarget);
    EXPECT_EQ(app.velocityX, 0.0f);
    EXPECT_EQ(app.velocityY, 0.0f);
}

TEST_F(TickTest, SetEffect_SameEffect_ChangesNothing)
{
    app.effect = Cube;
    app.lockProgress = 0.7f;
    SetEffect(app, Cube);
    // Choosing the current effect again must not restart the lock-on, which a real change sets to
    // 0.
    EXPECT_EQ(app.lockProgress, 0.7f);
}

TEST_F(TickTest, OnTick_FocusCrossesOntoHigherDpiMonitor_ResizesSurfaceAndRecentres)
{
    port::SetMonitors({{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 144}});
    UseShcore();
    UseCursorEffect();
    app.hwnd = CreateTestWindow();
    port::SetPointer(1000, 500);
    // The layout comes before the surface, whose size depends on the DPI and the virtual screen.
    RebuildLayout(app);
    CreateSurface(app);
    TickAfter();
    port::SetPointer(2500, 500);
    TickAfter();  // focus 1450
    TickAfter();  // focus 1765
    EXPECT_EQ(app.surfaceWidth, 560);
    TickAfter();  // focus 1985.5: on the 144 DPI monitor
    EXPECT_EQ(app.dpi, 144);
    EXPECT_EQ(app.scale, 1.5f);
    EXPECT_EQ(app.surfaceWidth, 840);
    EXPECT_EQ(app.surfaceHeight, 641);
    EXPECT_NE(app.renderTarget, nullptr);
    // The window has to be centred with the new half width, 840 / 2 = 420; the old 280 would put
    // it 140 px too far right.
    EXPECT_EQ(app.windowLeft, app.focusX - 420.0f);
    // One live target means the 96 DPI one was released when the larger one was made.
    EXPECT_EQ(port::Live().renderTargets, 1);
    EXPECT_EQ(port::FindWindowByClass(kTestWindowClass)->width, 840);
}

TEST_F(TickTest, OnTick_DpiChangesButClampedSizeDoesNot_KeepsSurface)
{
    // A 400x400 virtual screen clamps the surface at both DPIs.
    port::SetMonitors({{{0, 0, 400, 200}, 96}, {{0, 200, 400, 400}, 192}});
    UseShcore();
    UseCursorEffect();
    port::SetPointer(200, 100);
    RebuildLayout(app);
    CreateSurface(app);
    ASSERT_EQ(app.dpi, 96);
    ID2D1DCRenderTarget* before = app.renderTarget;
    port::RecordCalls(true);
    // No tick has read the pointer yet, so the focus jumps straight to the lower monitor and a
    // single tick is enough to change the DPI.
    port::SetPointer(200, 300);
    TickAfter();
    EXPECT_EQ(app.dpi, 192);
    EXPECT_EQ(app.scale, 2.0f);
    EXPECT_EQ(app.surfaceWidth, 400);
    EXPECT_EQ(app.surfaceHeight, 400);
    EXPECT_EQ(app.renderTarget, before);
    // A new target could be given the address of a released one, so the pointer comparison alone
    // would not prove that the surface was kept.
    for (const std::string& call : port::Calls()) {
        EXPECT_NE(call, "CreateDCRenderTarget");
    }
}

// A surface that failed to come up is tried again by every tick; one that
// still cannot be built leaves the window as it was.
TEST_F(TickTest, OnTick_NoSurface_BuildsItAgainOrPresentsNothing)
{
    struct Row {
        const char* failingCall;
        bool presents;
    };
    const Row rows[] = {{nullptr, true},
                        {"CreateDIBSection", false},
                        {"CreateCompatibleDC", false},
                        {"SelectObject", false},
                        {"CreateDCRenderTarget", false}};
    for (const Row& row : rows) {
        // Each row starts without a surface, so the tick has to build one and runs into the chosen
        // failure on the way.
        ReleaseSurface(app);
        if (row.failingCall) {
            port::Fail(row.failingCall);
        }
        port::RecordCalls(true);
        port::ClearCalls();
        TickAfter();
        const std::vector<std::string>& calls = port::Calls();
        const bool presented = std::find(calls.begin(), calls.end(), "UpdateLayeredWindow") != calls.end();
        EXPECT_EQ(presented, row.presents) << (row.failingCall ? row.failingCall : "no fault");
        EXPECT_EQ(app.renderTarget != nullptr, row.presents);
        EXPECT_EQ(port::Live().dcs, row.presents ? 1 : 0) << "nothing half-built is kept";
        EXPECT_EQ(port::Live().bitmaps, row.presents ? 1 : 0);
        // Otherwise this failure could still be in force for the next row.
        port::ClearFaults();
    }
}

// A cursor effect over a real window, so that presents succeed and the record
// learns when its window shows an empty frame.
class QuietTickTest : public TickTest {
protected:
    struct Seen {
        size_t draws;
        size_t presents;
    };

    void SetUp() override
    {
        TickTest::SetUp();
        app.hwnd = CreateTestWindow();
        ASSERT_NE(app.hwnd, nullptr);
        UseCursorEffect();
        app.effectFade = 1.0f;
        port::SetPointer(pointerX_, 500);
        port::RecordCalls(true);
        // This first tick jumps the focus to the pointer and stores the position, so the next move
        // already yields a speed sample.
        TickAfter();
    }
    void TearDown() override
    {
        DestroyWindow(app.hwnd);
        TickTest::TearDown();
    }

    // One tick with the pointer `step` pixels further right: what it drew and presented.
    Seen TickMoving(int step)
    {
        pointerX_ += step;
        port::SetPointer(pointerX_, 500);
        TraceCapture trace;
        // Clears the log after the pointer is set and before the tick, so the counts belong to
        // this tick alone.
        port::ClearCalls();
        TickAfter();
        const std::vector<std::string>& calls = port::Calls();
        return {trace.Calls("BeginDraw").size(),
                static_cast<size_t>(std::count(calls.begin(), calls.end(), "UpdateLayeredWindow"))};
    }

    // Moves fast until the effect has faded out and the empty frame is shown.
    void FadeOut()
    {
        // 40 px in 0.05 s is 800 px/s, and the first smoothed sample of 280 already counts as
        // moving. The fade loses 0.05 / 0.12 per tick and is gone after three, so ten is a
        // generous limit. If the window already shows an empty frame, no tick runs.
        for (int n = 0; n < 10 && !app.windowShowsEmpty; ++n) {
            TickMoving(40);
        }
        ASSERT_TRUE(app.windowShowsEmpty);
    }

    const port::WindowState& Window() const { return *port::FindWindowByClass(kTestWindowClass); }

    int pointerX_ = 600;
};

TEST_F(QuietTickTest, OnTick_FadedOutWhileMoving_SkipsFramesUntilTheEffectReturns)
{
    bool emptyShown = false;
    for (int n = 0; n < 12; ++n) {
        const Seen seen = TickMoving(40);
        // Read before emptyShown is updated: the tick that reaches zero fade must still draw and
        // present once, to wipe the last visible frame. Only the ticks after it may be skipped.
        const size_t expected = emptyShown ? 0 : 1;
        EXPECT_EQ(seen.draws, expected) << "moving tick " << n;
        EXPECT_EQ(seen.presents, expected) << "moving tick " << n;
        emptyShown = emptyShown || app.effectFade <= 0.004f;
    }
    ASSERT_TRUE(emptyShown);
    EXPECT_EQ(app.windowLeft, static_cast<float>(pointerX_) - 280.0f) << "the record follows the pointer";
    // A skipped tick does not call UpdateLayeredWindow, so the real window keeps its last
    // presented position while app.windowLeft moves on.
    EXPECT_LT(Window().x, static_cast<int>(app.windowLeft)) << "the empty window stays where it was";

    // At rest the smoothed speed decays first; the tick that fades the effect
    // back in presents it where the pointer now is.
    int rested = 0;
    // The smoothed speed is near 800 and shrinks to 0.65 of itself per resting tick, so it takes
    // about nine ticks to fall below the fade's limit; 20 leaves room.
    for (; rested < 20 && app.effectFade <= 0.004f; ++rested) {
        const Seen seen = TickMoving(0);
        const bool fadedIn = app.effectFade > 0.004f;
        EXPECT_EQ(seen.draws, fadedIn ? 1u : 0u) << "resting tick " << rested;
        EXPECT_EQ(seen.presents, fadedIn ? 1u : 0u) << "resting tick " << rested;
    }
    ASSERT_GT(app.effectFade, 0.004f);
    EXPECT_FALSE(app.windowShowsEmpty);
    EXPECT_EQ(Window().x, static_cast<int>(app.windowLeft));
    EXPECT_EQ(Window().y, static_cast<int>(app.windowTop));
}

// Whatever may have changed the window or its surface makes the next empty
// frame show again.
TEST_F(QuietTickTest, OnTick_EmptyWindowThenSurfaceOrWindowChanged_PresentsAgain)
{
    // presentsDuringChange tells whether the change itself shows the frame again or leaves that to
    // the next tick.
    struct Row {
        const char* name;
        void (*change)(SpiderApp&);
        size_t presentsDuringChange;
    };
    const Row rows[] = {
        {"SurfaceReleased", [](SpiderApp& a) { ReleaseSurface(a); }, 0},
        {"SurfaceRebuiltInPlace", [](SpiderApp& a) { ReleaseSurface(a); CreateSurface(a); }, 0},
        {"PausedAndResumed", [](SpiderApp& a) { TogglePause(a); TogglePause(a); }, 1},
    };
    for (const Row& row : rows) {
        FadeOut();
        port::ClearCalls();
        row.change(app);
        const std::vector<std::string>& calls = port::Calls();
        // Counted before TickMoving is called, since that clears the call log.
        EXPECT_EQ(static_cast<size_t>(std::count(calls.begin(), calls.end(), "UpdateLayeredWindow")),
                  row.presentsDuringChange)
            << row.name;
        // Pausing and resuming has already presented the empty frame, so in that row the next tick
        // must stay quiet.
        if (row.presentsDuringChange == 0) {
            const Seen seen = TickMoving(40);
            EXPECT_EQ(seen.draws, 1u) << row.name;
            EXPECT_EQ(seen.presents, 1u) << row.name;
        }
        EXPECT_EQ(TickMoving(40).presents, 0u) << row.name << ": empty again, and shown";
    }
}

}  // namespace
