// Windows, the message queue and the layered window's presentation on the
// simulated desktop.

#include <sstream>

#include "port_fixture.h"

namespace porttest {
namespace {

using WindowTest = PortTest;

// A window procedure that keeps its object in GWLP_USERDATA must cope with 0 during these three
// messages, because the caller can store the pointer only after it has the handle.
TEST_F(WindowTest, CreateWindowExW_CreationMessages_ArriveBeforeUserDataIsSet) {
    HWND hwnd = CreateOverlay();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
    for (const Received& received : Log()) {
        EXPECT_EQ(received.hwnd, hwnd);
        EXPECT_EQ(received.userData, 0);
    }

    int record = 0;
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&record)), 0);
    SendMessageW(hwnd, WM_NULL, 0, 0);
    EXPECT_EQ(Log().back().userData, reinterpret_cast<LONG_PTR>(&record));
    // The return value is the value being replaced, so the pointer stored above comes back here.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 7), reinterpret_cast<LONG_PTR>(&record));
}

// The two refusals differ in value and in clean-up: FALSE from WM_NCCREATE is followed by
// WM_NCDESTROY alone, while -1 from WM_CREATE gets WM_DESTROY first, since the window was further
// along.
TEST_F(WindowTest, CreateWindowExW_ProcedureRefuses_NoWindowIsLeft) {
    struct Case {
        UINT message;
        LRESULT refusal;
        std::vector<UINT> expected;
    };
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts with no windows and an empty log, so the exact message list and the
        // window count belong to this case alone.
        port::Reset();
        Log().clear();
        Forced() = ForcedResult{c.message, c.refusal};
        EXPECT_EQ(CreateOverlay(), nullptr);
        EXPECT_EQ(Messages(), c.expected);
        EXPECT_EQ(port::Live().windows, 0);
    }
}

TEST_F(WindowTest, RegisterClassExW_InvalidOrDuplicate_Fails) {
    ASSERT_NE(Register(L"Taken"), 0);
    WNDCLASSEXW valid{};
    valid.cbSize = sizeof(valid);
    valid.lpfnWndProc = LoggingProc;
    valid.lpszClassName = L"Fresh";

    WNDCLASSEXW wrongSize = valid;
    wrongSize.cbSize = sizeof(valid) - 8;
    WNDCLASSEXW noProcedure = valid;
    noProcedure.lpfnWndProc = nullptr;
    WNDCLASSEXW duplicate = valid;
    duplicate.lpszClassName = L"Taken";
    // Each bad class differs from the valid one in a single field. Two of them share the name
    // Fresh, so the valid registration that follows also shows that neither failure left a class
    // behind: it would be refused as a duplicate.
    for (const WNDCLASSEXW* bad : {&wrongSize, &noProcedure, &duplicate}) EXPECT_EQ(RegisterClassExW(bad), 0);
    EXPECT_NE(RegisterClassExW(&valid), 0);

    EXPECT_EQ(CreateWindowExW(0, L"Unknown", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(WindowTest, DestroyWindow_LiveWindow_SendsDestroyMessagesAndDropsItsTimers) {
    HWND hwnd = CreateOverlay();
    ASSERT_EQ(SetTimer(hwnd, 1, 50, nullptr), 1u);
    port::Advance(50);  // a tick is waiting in the queue
    Log().clear();

    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(port::Live().windows, 0);
    EXPECT_EQ(port::Live().timers, 0);
    EXPECT_FALSE(KillTimer(hwnd, 1));
    // The tick that was already queued goes with the window and is not delivered to a dead handle.
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST_F(WindowTest, ShowAndSetWindowPos_NoActivateWindow_KeepsForegroundAndPosition) {
    HWND other = CreateOverlay();
    ASSERT_TRUE(SetForegroundWindow(other));
    HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED, L"PortTestClass", L"", WS_POPUP, 5, 6, 70, 80,
                                nullptr, nullptr, nullptr, nullptr);
    Log().clear();

    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNOACTIVATE));  // was hidden
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the
    // z-order changes, which the checks for 5, 6, 70 and 80 below confirm.
    EXPECT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    // This is a reference to the live state, not a snapshot: the checks after the later
    // SetWindowPos and ShowWindow calls read the new values through it.
    const port::WindowState& state = State(hwnd);
    EXPECT_TRUE(state.visible);
    EXPECT_TRUE(state.topmost);
    EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(state.x, 5);
    EXPECT_EQ(state.y, 6);
    EXPECT_EQ(state.width, 70);
    EXPECT_EQ(state.height, 80);
    EXPECT_EQ(port::ForegroundWindow(), other);

    EXPECT_TRUE(SetWindowPos(hwnd, nullptr, -3, 4, 10, 11, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(state.x, -3);
    EXPECT_EQ(state.width, 10);
    // ShowWindow reports whether the window was visible before the call, hence TRUE here and FALSE
    // for the first show.
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(state.visible);
    EXPECT_EQ(port::ForegroundWindow(), other);
}

TEST_F(WindowTest, SetWindowLongPtrW_ExStyleThenFrameChanged_StyleReadBackAndFrameMeasuredAgain) {
    HWND hwnd = CreateOverlay();
    const LONG_PTR before = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    // The top-most bit follows the z-order, not this call.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWL_EXSTYLE, (before | WS_EX_TRANSPARENT) & ~WS_EX_TOPMOST), before);
    // The call asked for the top-most bit to be cleared, yet it reads back as set; only the
    // transparent bit has changed.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE), before | WS_EX_TRANSPARENT);
    Log().clear();

    EXPECT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED));
    // SWP_FRAMECHANGED puts WM_NCCALCSIZE between the two position messages, even though nothing
    // moves or resizes.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED}));
    EXPECT_TRUE(State(hwnd).topmost);
}

TEST_F(WindowTest, GetMessageW_QueueInOrder_QuitEndsAndEmptyQueueAsksIdleHookOnce) {
    HWND hwnd = CreateOverlay();
    PostMessageW(hwnd, WM_APP, 1, 0);
    // The quit keeps its place among the posted messages: it is retrieved after 1 and before 2,
    // and the queue goes on working afterwards.
    PostQuitMessage(3);
    PostMessageW(hwnd, WM_APP, 2, 0);
    int idleCalls = 0;
    port::SetIdleHook([&] {
        // Only the first call posts something. That lets the test see both outcomes of an empty
        // queue: a hook that supplies a message, and one that does not.
        if (++idleCalls == 1) PostMessageW(hwnd, WM_APP, 9, 0);
    });

    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(idleCalls, 0);

    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);  // posted by the idle hook
    EXPECT_EQ(msg.wParam, 9u);
    // The hook runs a second time, posts nothing, and GetMessageW gives up with -1 instead of
    // asking again. That makes two hook calls in all.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), -1);
    EXPECT_EQ(idleCalls, 2);
}

TEST_F(WindowTest, DispatchMessageW_WindowGone_IsIgnored) {
    HWND hwnd = CreateOverlay();
    // Built by hand, standing for a message retrieved before its window was destroyed.
    MSG msg{hwnd, WM_APP, 0, 0, 0, {0, 0}};
    DestroyWindow(hwnd);
    Log().clear();
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(PostMessageW(hwnd, WM_APP, 0, 0));
}

TEST_F(WindowTest, PumpMessages_QueuedMessages_DeliveredWithoutIdleHookUpToQuit) {
    HWND hwnd = CreateOverlay();
    bool idleCalled = false;
    port::SetIdleHook([&] { idleCalled = true; });
    PostMessageW(hwnd, WM_APP, 1, 0);
    PostMessageW(hwnd, WM_APP, 2, 0);
    PostQuitMessage(0);
    Log().clear();

    // Pumping stops at the quit without removing it, so the caller's own message loop can still
    // see it and end.
    port::PumpMessages();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_APP, WM_APP}));
    EXPECT_FALSE(idleCalled);
    MSG msg;
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);  // the quit is still there
}

TEST_F(WindowTest, UpdateLayeredWindow_SourceRegion_CopiedMovedCountedAndTraced) {
    HWND hwnd = CreateOverlay(4, 3);
    BITMAPINFO info{};
    // The negative height makes the DIB top-down, so the pixel at x, y is at index y * 4 + x in
    // memory.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    auto* pixels = static_cast<uint32_t*>(bits);
    // Each opaque pixel carries its own index, which shows where every copied pixel came from.
    for (uint32_t i = 0; i < 12; ++i) pixels[i] = 0xFF000000u | i;
    HDC memoryDC = CreateCompatibleDC(nullptr);
    SelectObject(memoryDC, dib);

    std::ostringstream trace;
    port::SetTrace(&trace);
    std::vector<int> presentedAt;
    port::SetPresentHook([&](const port::WindowState& state) { presentedAt.push_back(state.x); });
    POINT destination{-10, 20};
    SIZE size{2, 2};
    POINT source{1, 1};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(hwnd, nullptr, &destination, &size, memoryDC, &source, 0, &blend, ULW_ALPHA));

    const port::WindowState& state = State(hwnd);
    // From source point 1, 1 in rows of 4, the first row starts at index 1 * 4 + 1 = 5 and gives 5
    // and 6; the next gives 9 and 10.
    EXPECT_EQ(state.pixels, (std::vector<uint32_t>{0xFF000005u, 0xFF000006u, 0xFF000009u, 0xFF00000Au}));
    EXPECT_EQ(state.x, -10);
    EXPECT_EQ(state.y, 20);
    EXPECT_EQ(state.width, 2);
    EXPECT_EQ(state.height, 2);
    EXPECT_EQ(state.presents, 1);
    EXPECT_EQ(trace.str(), "Present -10 20 2 2\n");
    EXPECT_EQ(presentedAt, std::vector<int>{-10});

    // From 1, 1 this needs 5 columns and 4 rows, but the DIB has 4 and 3.
    SIZE tooLarge{4, 3};  // reaches past the DIB from the source point
    EXPECT_FALSE(UpdateLayeredWindow(hwnd, nullptr, &destination, &tooLarge, memoryDC, &source, 0, &blend, ULW_ALPHA));
    // A refused update does not count as a presentation.
    EXPECT_EQ(state.presents, 1);

    // The stream is a local variable, so the port must let go of it before the test returns.
    port::SetTrace(nullptr);
    // The DIB is still selected into this DC, so the DC is deleted first.
    DeleteDC(memoryDC);
    DeleteObject(dib);
}

}  // namespace
}  // namespace porttest
