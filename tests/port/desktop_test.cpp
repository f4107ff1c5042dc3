// The control side of the simulated desktop: fault injection, the call log,
// live-object counters and Reset.

#include <cstring>

#include "port_fixture.h"

namespace porttest {
namespace {

using DesktopControlTest = PortTest;

// A delay is used up before the count, one call at a time. With a count of 1 after a delay of 2,
// calls one and two succeed, the third fails and the fourth succeeds again.
TEST_F(DesktopControlTest, Fail_CountAndDelay_ConsumedOneCallAtATime) {
    struct Case {
        // How many calls fail once the delay is over; 0 fails none, and -1 never runs out.
        int times;
        int after;
        std::vector<bool> failures;  // of four calls in a row
    };
    const Case cases[] = {
        {2, 0, {true, true, false, false}},
        {-1, 0, {true, true, true, true}},
        {0, 0, {false, false, false, false}},
        {1, 2, {false, false, true, false}},
        {-1, 1, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.times << " after " << c.after);
        // A count of -1 is never used up, so the faults of one row must be wiped before the next
        // row sets its own.
        port::Reset();
        port::Fail("CreatePopupMenu", c.times, c.after);
        std::vector<bool> failures;
        for (int i = 0; i < 4; ++i) {
            HMENU menu = CreatePopupMenu();
            failures.push_back(menu == nullptr);
            // After a failed creation this gets null. The fault is tied to the name
            // CreatePopupMenu, so this call uses up none of it; otherwise a count of 2 would fail
            // only the first creation, not the first two.
            DestroyMenu(menu);
        }
        EXPECT_EQ(failures, c.failures);
    }
}

TEST_F(DesktopControlTest, ClearFaults_PendingFaults_NoneLeft) {
    port::Fail("GetCursorPos");
    port::ClearFaults();
    POINT point{};
    EXPECT_TRUE(GetCursorPos(&point));
}

TEST_F(DesktopControlTest, Calls_WhileRecording_NamesEveryCallInOrder) {
    POINT point;
    GetCursorPos(&point);  // recording is off after Reset
    port::RecordCalls(true);
    GetCursorPos(&point);
    HMENU menu = CreatePopupMenu();
    DestroyMenu(menu);
    // GetCursorPos ran twice but is listed once, since the first call came before recording was
    // switched on.
    EXPECT_EQ(port::Calls(), (std::vector<std::string>{"GetCursorPos", "CreatePopupMenu", "DestroyMenu"}));
    port::ClearCalls();
    EXPECT_TRUE(port::Calls().empty());
}

TEST_F(DesktopControlTest, Live_EverythingReleased_AllCountersBackToZero) {
    HWND hwnd = CreateOverlay();
    SetTimer(hwnd, 1, 50, nullptr);
    HDC screen = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(memoryDC, dib);
    HMENU menu = CreatePopupMenu();
    HMENU submenu = CreatePopupMenu();
    // From here the submenu belongs to the menu, so it gets no DestroyMenu of its own below.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), L"sub");
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"counted");
    NOTIFYICONDATAW icon{};
    icon.hWnd = hwnd;
    icon.uID = 1;
    Shell_NotifyIconW(NIM_ADD, &icon);

    port::Counters live = port::Live();
    EXPECT_EQ(live.windows, 1);
    EXPECT_EQ(live.timers, 1);
    // One from GetDC and one from CreateCompatibleDC; both kinds share this counter.
    EXPECT_EQ(live.dcs, 2);
    EXPECT_EQ(live.bitmaps, 1);
    EXPECT_EQ(live.menus, 2);
    EXPECT_EQ(live.mutexes, 1);
    EXPECT_EQ(live.notifyIcons, 1);
    // The sum of the seven counters above: 1 + 1 + 2 + 1 + 2 + 1 + 1.
    EXPECT_EQ(live.Total(), 9);

    // Released as the program releases them: the DC before its bitmap, the
    // menu with its submenu, the window with its timer.
    Shell_NotifyIconW(NIM_DELETE, &icon);
    CloseHandle(mutex);
    DestroyMenu(menu);
    ReleaseDC(nullptr, screen);
    // The DIB is still selected here, and DeleteObject refuses a selected bitmap, so swapping
    // these two lines would leave one bitmap counted.
    DeleteDC(memoryDC);
    DeleteObject(dib);
    DestroyWindow(hwnd);
    EXPECT_EQ(port::Live().Total(), 0);
}

TEST_F(DesktopControlTest, Reset_AfterBusyScene_DefaultDesktop) {
    // This and the calls that follow move each piece of state away from its default, so that a
    // value Reset missed shows up below.
    port::SetMonitors({{{-100, 0, 0, 100}, 144}});
    port::SetVirtualScreen(1, 2, 3, 4);
    port::SetPointer(-5, -5);
    port::Advance(1234);
    port::HoldMutex(L"held");
    port::Fail("CreateMutexW");
    port::RecordCalls(true);
    CreateOverlay();
    port::ChooseMenuItem(7);

    port::Reset();
    // An assertion that stops the test, because the next lines index the first element.
    ASSERT_EQ(port::Monitors().size(), 1u);
    EXPECT_EQ(port::Monitors()[0].rect.right, 1920);
    EXPECT_EQ(port::Monitors()[0].rect.bottom, 1080);
    EXPECT_EQ(port::Monitors()[0].dpi, 96u);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1920);
    // The pointer returns to the middle of the default monitor: 1920 / 2 = 960 and 1080 / 2 = 540.
    EXPECT_EQ(port::Pointer().x, 960);
    EXPECT_EQ(port::Pointer().y, 540);
    EXPECT_EQ(port::Now(), 0u);
    EXPECT_TRUE(port::Windows().empty());
    EXPECT_TRUE(port::Calls().empty());
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"held");
    EXPECT_NE(mutex, nullptr);
    // A non-null handle shows that the CreateMutexW fault is gone; a last error of 0, not
    // ERROR_ALREADY_EXISTS, shows that the name is no longer held.
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(mutex);
    EXPECT_TRUE(Register());  // the class is gone too

    HWND hwnd = CreateOverlay();
    HMENU menu = CreatePopupMenu();
    // Uses the same id 7 that was chosen before Reset, so a choice that survived would find its
    // item here.
    AppendMenuW(menu, MF_STRING, 7, L"seven");
    TrackPopupMenu(menu, 0, 0, 0, 0, hwnd, nullptr);
    DestroyMenu(menu);
    EXPECT_TRUE(Drain().empty());  // the earlier choice did not survive
}

}  // namespace
}  // namespace porttest
