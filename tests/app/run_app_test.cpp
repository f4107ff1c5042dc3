/*
 * Runs the whole program on the port layer and checks how it starts, keeps going and ends, with
 * system calls working or made to fail. Faults, monitors and call recording are set on port before
 * RunVirtually, whose callback sees the record once per period, ahead of that period's tick.
 * Period n thus shows the work of n - 1 ticks, each adding 0.05 to animTime. What a run left
 * behind is read from port afterwards. One fixture sends messages to a window that has no record
 * yet, and the last tests flood the running overlay with stray ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/run_app.h"
#include "app/tray.h"
#include "support/fixture.h"

namespace {

class RunAppTest : public DesktopTest {};

// True when `expected` occurs in `calls` in this order, other calls between.
::testing::AssertionResult InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected)
{
    // The search only moves forward. With calls A, C, B the list A, B passes, while B, A fails at
    // A, because the search for it starts behind B.
    auto at = calls.begin();
    for (const std::string& call : expected) {
        at = std::find(at, calls.end(), call);
        if (at == calls.end()) {
            return ::testing::AssertionFailure() << call << " missing or out of order";
        }
        // Steps past the hit, so a name listed twice needs two calls instead of matching the same
        // one again.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(RunAppTest, RunApp_StartsInOrderAndEndsWithZero)
{
    // Recording has to be on before the run, as the very first call is checked too.
    port::RecordCalls(true);
    EXPECT_EQ(RunVirtually(2), 0);
    const std::vector<std::string>& calls = port::Calls();
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "GetTickCount");
    EXPECT_TRUE(InOrder(calls, {"GetTickCount", "CreateMutexW", "CoInitializeEx", "LoadLibraryExW",
                                "GetModuleHandleW", "SetProcessDpiAwarenessContext", "D2D1CreateFactory",
                                "RegisterClassExW", "GetSystemMetrics", "EnumDisplayMonitors", "CreateWindowExW",
                                "SetWindowLongPtrW", "CreateDIBSection", "CreateDCRenderTarget", "Shell_NotifyIconW",
                                "ShowWindow", "SetWindowPos", "SetTimer", "GetTickCount64", "GetMessageW"}));
    // The two older awareness calls are fallbacks; when the context call succeeds, neither may be
    // made.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetProcessDpiAwareness"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetProcessDPIAware"), 0);
}

TEST_F(RunAppTest, RunApp_Running_ShowsTopmostLayeredToolWindowWhereLayoutSays)
{
    port::SetPointer(100, 100);  // away from the hub
    RunVirtually(2, [](SpiderApp* app, int period) {
        // An ASSERT inside the callback leaves only the callback, not the test; the run goes on to
        // its end.
        ASSERT_NE(app, nullptr);
        if (period != 2) {
            return;
        }
        const port::WindowState* window = port::FindWindowByClass(kWindowClassName);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->title, L"zuvo");
        EXPECT_EQ(window->exStyle,
                  WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_TRANSPARENT);
        // Showing a window sets WS_VISIBLE in its style, so that bit is masked out here and
        // visibility is checked on its own.
        EXPECT_EQ(window->style & ~WS_VISIBLE, WS_POPUP);
        EXPECT_TRUE(window->visible);
        EXPECT_TRUE(window->topmost);
        // The hub starts at the screen centre; the first present puts the window around it.
        EXPECT_EQ(window->x, 680);
        // On a 1920 x 1080 screen the hub is at 960, 540. The left edge is 960 - 560 / 2 = 680;
        // the top is 540 - 427 / 2 = 326.5, which ends up on pixel 326.
        EXPECT_EQ(window->y, 326);
        EXPECT_EQ(window->width, 560);
        EXPECT_EQ(window->height, 427);
        EXPECT_EQ(window->presents, 1);
        EXPECT_EQ(port::ForegroundWindow(), nullptr);  // never activated

        ASSERT_EQ(port::NotifyIcons().size(), 1u);
        const port::NotifyIcon& icon = port::NotifyIcons()[0];
        EXPECT_EQ(icon.hwnd, window->hwnd);
        EXPECT_EQ(icon.id, 1u);
        EXPECT_EQ(icon.callbackMessage, static_cast<UINT>(WM_APP + 1));
        EXPECT_EQ(icon.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
        EXPECT_EQ(icon.tip, L"zuvo：桌面动效（蛛丝可按住拖动）");
        EXPECT_TRUE(app->trayAdded);
        EXPECT_EQ(app->timerId, 1u);
    });
    // Read after RunVirtually has returned, so this covers the clean-up at exit.
    EXPECT_TRUE(port::NotifyIcons().empty());
    EXPECT_TRUE(port::Windows().empty());
}

struct FailureCase {
    const char* call;
    int exitCode;
};

class RunAppFailure : public RunAppTest, public ::testing::WithParamInterface<FailureCase> {};

// In the start order these calls come after CreateMutexW and CoInitializeEx, so a failed start
// already has earlier steps behind it when it gives up.
TEST_P(RunAppFailure, FatalStepsEndWithOneAndLeaveNothing)
{
    port::Fail(GetParam().call);
    EXPECT_EQ(RunVirtually(3), GetParam().exitCode);
    EXPECT_TRUE(port::Windows().empty());
    EXPECT_TRUE(port::NotifyIcons().empty());
    EXPECT_EQ(port::Live().Total(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, RunAppFailure,
                         ::testing::Values(FailureCase{"D2D1CreateFactory", 1}, FailureCase{"RegisterClassExW", 1},
                                           FailureCase{"CreateWindowExW", 1}),
                         [](const auto& info) { return std::string(info.param.call); });

TEST_F(RunAppTest, RunApp_AnotherInstanceRunning_ReturnsZeroCreatingNothing)
{
    // Holding the mutex under the program's own name plays the part of the first instance.
    port::HoldMutex(kMutexName);
    port::RecordCalls(true);
    EXPECT_EQ(RunVirtually(3), 0);
    const std::vector<std::string>& calls = port::Calls();
    // CoInitializeEx is the next step after the mutex in the start order, so its absence shows
    // that the second instance stops right at the guard. Finding another instance is not an error,
    // hence exit code 0.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CoInitializeEx"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "RegisterClassExW"), 0);
    EXPECT_TRUE(port::NotifyIcons().empty());
    EXPECT_EQ(port::Live().Total(), 0);
}

TEST_F(RunAppTest, RunApp_MutexUnavailable_RunsWithoutGuard)
{
    port::Fail("CreateMutexW");
    int ticks = 0;
    // Adding 0.5 before the cast rounds to the nearest whole tick; a float quotient of 1.9999
    // would otherwise be cut to 1. Each period overwrites the value, so the one from period 3
    // remains.
    EXPECT_EQ(RunVirtually(3, [&](SpiderApp* app, int) { ticks = static_cast<int>(app->animTime / 0.05f + 0.5f); }), 0);
    EXPECT_EQ(ticks, 2);  // seen before the third period's tick
}

struct AwarenessCase {
    const char* name;
    // Passed to port::Fail one by one. A bare function name makes the call itself fail, while the
    // GetProcAddress: form makes the function impossible to look up, as on a system that lacks it.
    std::vector<std::string> faults;
    std::string mechanism;
    int32_t dpi;  // on a 144 DPI monitor
};

class RunAppDpiAwareness : public RunAppTest, public ::testing::WithParamInterface<AwarenessCase> {};

// The order tried is context, shcore, legacy. Awareness and the DPI query can fail separately:
// without the shcore library the context call still works, but GetDpiForMonitor cannot be found
// and the DPI falls back to 96. If the context call refuses as well, the middle step is skipped
// and legacy is used.
TEST_P(RunAppDpiAwareness, FallsBackNewestFirst)
{
    const AwarenessCase& c = GetParam();
    // The monitor must not be at 96 DPI, since 96 is also the fallback and a failed query would
    // then look like a good one.
    port::SetMonitors({{{0, 0, 2560, 1440}, 144}});
    for (const std::string& fault : c.faults) {
        port::Fail(fault);
    }
    int32_t dpi = 0;
    EXPECT_EQ(RunVirtually(1, [&](SpiderApp* app, int) { dpi = app->dpi; }), 0);
    EXPECT_EQ(port::DpiAwareness(), c.mechanism);
    EXPECT_EQ(dpi, c.dpi);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RunAppDpiAwareness,
    ::testing::Values(
        AwarenessCase{"Context", {}, "context", 144},
        AwarenessCase{"ContextRefuses", {"SetProcessDpiAwarenessContext"}, "shcore", 144},
        AwarenessCase{"ContextMissing", {"GetProcAddress:SetProcessDpiAwarenessContext"}, "shcore", 144},
        AwarenessCase{"BothRefuse", {"SetProcessDpiAwarenessContext", "SetProcessDpiAwareness"}, "legacy", 144},
        AwarenessCase{"NoShcore", {"LoadLibraryExW"}, "context", 96},
        AwarenessCase{"NoShcoreContextRefuses", {"LoadLibraryExW", "SetProcessDpiAwarenessContext"}, "legacy", 96},
        AwarenessCase{"NoDpiQuery", {"GetProcAddress:GetDpiForMonitor"}, "context", 96}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunAppTest, RunApp_SurfaceFails_KeepsRunningWithoutPresenting)
{
    port::Fail("CreateDIBSection");
    float animTime = 0;
    EXPECT_EQ(RunVirtually(4, [&](SpiderApp* app, int) { animTime = app->animTime; }), 0);
    // Three ticks of 0.05 come before the fourth callback, so the clock runs on although there is
    // nothing to draw on.
    EXPECT_FLOAT_EQ(animTime, 0.15f);
    EXPECT_EQ(port::Live().Total(), 0);
}

TEST_F(RunAppTest, RunApp_SurfaceFails_NothingPresented)
{
    port::Fail("CreateDIBSection");
    // Starts at -1, a count no window can have, so the 0 below also proves that the callback ran.
    int presents = -1;
    RunVirtually(3, [&](SpiderApp*, int) { presents = port::FindWindowByClass(kWindowClassName)->presents; });
    EXPECT_EQ(presents, 0);
}

TEST_F(RunAppTest, RunApp_TimerFails_NoTicksButExitWorks)
{
    port::Fail("SetTimer");
    // Holds copies of the two fields, because the program's own record is not to be used once the
    // run is over.
    SpiderApp seen;
    EXPECT_EQ(RunVirtually(4, [&](SpiderApp* app, int) {
                  seen.timerId = app->timerId;
                  seen.animTime = app->animTime;
              }),
              0);
    EXPECT_EQ(seen.timerId, 0u);
    EXPECT_EQ(seen.animTime, 0.0f);
    EXPECT_TRUE(port::Windows().empty());
}

// Messages that reach the window before the record is attached.
class WindowProcWithoutRecord : public RunAppTest {
protected:
    void SetUp() override
    {
        RunAppTest::SetUp();
        hwnd = CreateOverlayClassWindow();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use hwnd
        // without checking it.
        ASSERT_NE(hwnd, nullptr);
    }
    HWND hwnd = nullptr;
};

TEST_F(WindowProcWithoutRecord, Rows_TouchNothingAndAnswerTheTable)
{
    // Two answers are not zero: 1 for WM_ERASEBKGND tells Windows the background is dealt with,
    // and MA_NOACTIVATE keeps a click from activating the window.
    struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
    } const rows[] = {
        {WM_TIMER, 1, 0, 0},
        {WM_COMMAND, CommandExit, 0, 0},
        {WM_COMMAND, CommandPause, 0, 0},
        {kTrayMessage, 0, WM_RBUTTONUP, 0},
        {WM_ERASEBKGND, 0, 0, 1},
        {WM_MOUSEACTIVATE, 0, 0, MA_NOACTIVATE},
        {WM_DISPLAYCHANGE, 32, 0, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SendMessageW(hwnd, row.message, row.wParam, row.lParam), row.result) << row.message;
    }
    // CommandExit is among the rows, so this shows that without a record it does not destroy the
    // window.
    EXPECT_NE(port::FindWindowByClass(kWindowClassName), nullptr);
    EXPECT_TRUE(port::ShownMenus().empty());
    // With no record there is no hub to catch, so the window lets the pointer through.
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

TEST_F(WindowProcWithoutRecord, Destroy_PostsQuit)
{
    DestroyWindow(hwnd);
    MSG message;
    // GetMessageW returns 0 for WM_QUIT alone, so this shows that destroying the window posted it.
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
}

// ---- no modal loop from stray messages; Exit from any state ---------------------

// What another program can post that starts a modal loop in the default
// window procedure: a press on a frame part, Alt and F10, a context menu,
// and the system commands themselves.
TEST_F(RunAppTest, StrayModalLoopMessages_EnterNoLoopAndExitStillEnds)
{
    struct Row {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself. SC_MOVE + HTCAPTION and
    // SC_SIZE + 6 carry such bits, so a handler that compares without masking them would miss both
    // rows.
    const Row rows[] = {
        {"press on the bottom border", WM_NCLBUTTONDOWN, 15},
        {"press on the caption", WM_NCLBUTTONDOWN, HTCAPTION},
        {"right release on the frame", WM_NCRBUTTONUP, HTCAPTION},
        {"context menu", WM_CONTEXTMENU, 0},
        {"Alt released", WM_SYSKEYUP, 0x12},
        {"Alt with a letter", WM_SYSCHAR, 'f'},
        {"keyboard menu", WM_SYSCOMMAND, SC_KEYMENU},
        {"window move", WM_SYSCOMMAND, SC_MOVE + HTCAPTION},
        {"window size", WM_SYSCOMMAND, SC_SIZE + 6},
    };
    for (const Row& row : rows) {
        // Clears the port for each row, so that a modal loop or leftover is blamed on the row that
        // caused it.
        port::Reset();
        EXPECT_EQ(RunVirtually(3, [&](SpiderApp* app, int period) {
                      if (period == 2) {
                          // Posted, as another program would do it: the message goes through the
                          // program's own loop after the callback has returned.
                          PostMessageW(app->hwnd, row.message, row.wParam, 0);
                      }
                  }),
                  0)
            << row.name;
        EXPECT_EQ(port::ModalLoopsEntered(), 0) << row.name;
        EXPECT_EQ(port::Live().Total(), 0) << row.name;
    }
}

// A seeded storm of what any program may post to the overlay: every message
// below WM_USER with random parameters, leaving out only those that are
// meant to end zuvo and the website command. Afterwards zuvo still ticks, has
// entered no modal loop, and Exit ends it with nothing left behind.
TEST_F(RunAppTest, MessageStorm_ThenExit_EndsWithZeroLeavingNothing)
{
    constexpr UINT kUser = 0x0400;
    constexpr int kStormPeriods = 40;
    constexpr int kMessagesPerPeriod = 100;
    // A fixed seed makes a failure repeatable; the standard prescribes the numbers mt19937 yields.
    std::mt19937 random(20261216);
    // True for a message that may be posted.
    auto storming = [&](UINT message, WPARAM wParam) {
        switch (message) {
        case WM_CLOSE:
        case WM_DESTROY:
        case WM_NCDESTROY:
        case WM_QUIT:
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION:
            return false;
        case WM_SYSCOMMAND:
            // Masks the low four bits, which may hold anything, so that no variant of SC_CLOSE
            // slips through.
            return (wParam & 0xFFF0) != SC_CLOSE;
        case WM_COMMAND:
            // The command id is the low word only. A wParam of 0x103EA has the low word 0x3EA,
            // which is 1002, and would act just like the bare id.
            return LOWORD(wParam) != CommandExit && LOWORD(wParam) != CommandWebsite;
        default:
            return true;
        }
    };
    float animTimeAfterStorm = 0.0f;
    float animTimeAtEnd = 0.0f;
    EXPECT_EQ(RunVirtually(kStormPeriods + 4, [&](SpiderApp* app, int period) {
                  if (period <= kStormPeriods) {
                      for (int n = 0; n < kMessagesPerPeriod; ++n) {
                          const UINT message = random() % kUser;
                          // About one wParam in four is kept to 16 bits, so that small values such
                          // as command ids and key codes turn up more often than in plain 32-bit
                          // numbers.
                          const WPARAM wParam = random() % 4 == 0 ? random() % 0x10000 : random();
                          const LPARAM lParam = static_cast<LPARAM>(random());
                          if (storming(message, wParam)) {
                              PostMessageW(app->hwnd, message, wParam, lParam);
                          }
                      }
                  } else if (period == kStormPeriods + 1) {
                      // The storm may have paused the program with a stray CommandPause. A paused
                      // clock stands still, so it is resumed before the clock is compared.
                      if (app->paused) {
                          SendMessageW(app->hwnd, WM_COMMAND, CommandPause, 0);
                      }
                      animTimeAfterStorm = app->animTime;
                  } else {
                      // Overwritten in periods 42 to 44; the last value has the ticks since period
                      // 41 behind it.
                      animTimeAtEnd = app->animTime;
                  }
              }),
              0);
    EXPECT_EQ(port::ModalLoopsEntered(), 0);
    EXPECT_GT(animTimeAtEnd, animTimeAfterStorm);  // still ticking after the storm
    EXPECT_EQ(port::Live().Total(), 0);
}

}  // namespace
