// Window timers against the virtual clock.

#include "port_fixture.h"

namespace porttest {
namespace {

// Sets timers, moves the virtual clock by hand and reads the resulting WM_TIMER messages back from
// the queue, so the tests need no real waiting. SetUp runs the base fixture first and then creates
// the overlay window that owns the timers.
class TimerTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        hwnd = CreateOverlay();
    }

    // WM_TIMER ids taken from the queue.
    std::vector<WPARAM> Ticks() {
        std::vector<WPARAM> ids;
        MSG msg;
        // GetMessageW gives -1 once nothing is left, which ends the loop. Other messages are
        // dropped, so each call reports only the ticks queued since the last one.
        while (GetMessageW(&msg, nullptr, 0, 0) != -1)
            if (msg.message == WM_TIMER) ids.push_back(msg.wParam);
        return ids;
    }

    HWND hwnd = nullptr;
};

TEST_F(TimerTest, Advance_LongSpan_AtMostOneTickAndDueTimeStaysOnGrid) {
    ASSERT_EQ(SetTimer(hwnd, 1, 50, nullptr), 1u);
    port::Advance(49);
    EXPECT_TRUE(Ticks().empty());
    port::Advance(1);
    EXPECT_EQ(Ticks(), std::vector<WPARAM>{1});

    port::Advance(175);  // now 225: four periods late, one tick
    EXPECT_EQ(Ticks(), std::vector<WPARAM>{1});
    port::Advance(24);  // the grid's next point is 250, not 225 + 50
    EXPECT_TRUE(Ticks().empty());
    port::Advance(1);
    EXPECT_EQ(Ticks(), std::vector<WPARAM>{1});
}

TEST_F(TimerTest, Advance_TickNotYetRetrieved_NoSecondTick) {
    SetTimer(hwnd, 1, 50, nullptr);
    SetTimer(hwnd, 2, 100, nullptr);
    port::Advance(50);
    port::Advance(50);
    // Timer 1 comes due at 50 and again at 100, but its first tick is still waiting, so it is
    // listed once.
    EXPECT_EQ(Ticks(), (std::vector<WPARAM>{1, 2}));
}

TEST_F(TimerTest, SetTimer_SameId_ReplacesPeriodFromNow) {
    SetTimer(hwnd, 1, 50, nullptr);
    port::Advance(30);
    EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u);
    EXPECT_EQ(port::Live().timers, 1);
    // Restarted at 30 with period 100, so due at 130; this stops at 129.
    port::Advance(99);
    EXPECT_TRUE(Ticks().empty());
    port::Advance(1);
    EXPECT_EQ(Ticks(), std::vector<WPARAM>{1});
}

TEST_F(TimerTest, KillTimer_TickWaiting_NothingDeliveredAndSecondKillFails) {
    SetTimer(hwnd, 1, 50, nullptr);
    port::Advance(50);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    EXPECT_EQ(port::Live().timers, 0);
    port::Advance(500);
    EXPECT_TRUE(Ticks().empty());
}

TEST_F(TimerTest, SetClock_ForwardOrBack_FiresNothingAndTickCountsFollow) {
    SetTimer(hwnd, 1, 50, nullptr);
    port::SetClock(0x100000007ull);
    EXPECT_TRUE(Ticks().empty());
    EXPECT_EQ(GetTickCount64(), 0x100000007ull);
    // The low 32 bits of the clock.
    EXPECT_EQ(GetTickCount(), 7u);

    // After going back, the timer is due again within one period.
    port::SetClock(1000);
    SetTimer(hwnd, 2, 50, nullptr);  // due at 1050
    port::SetClock(10);
    port::Advance(50);
    // The clock is at 60, so timer 2's old due time of 1050 must have been pulled back too.
    EXPECT_EQ(Ticks(), (std::vector<WPARAM>{1, 2}));
}

}  // namespace
}  // namespace porttest
