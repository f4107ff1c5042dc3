// Monitors, virtual-screen metrics, DPI and the pointer on the simulated
// desktop.

#include "port_fixture.h"

namespace porttest {
namespace {

// Left: 1920x1080 at the origin. Right: 1280x1024 starting 200 px higher.
const std::vector<port::MonitorSpec> kTwoMonitors = {
    {{0, 0, 1920, 1080}, 96},
    {{1920, -200, 3200, 824}, 144},
};

// Every test starts with the two monitors above, left at index 0 and right at index 1. A test that
// needs another layout calls SetMonitors again, after which the earlier handles are no longer
// valid.
class DisplayTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        port::SetMonitors(kTwoMonitors);
    }

    // Gives the handles in the order the monitors were passed to SetMonitors, which lets tests use
    // list positions. Call it again after each change of layout.
    static std::vector<HMONITOR> Enumerate() {
        std::vector<HMONITOR> handles;
        // The local vector travels through the LPARAM; this is sound because the callbacks all run
        // before EnumDisplayMonitors returns.
        EnumDisplayMonitors(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&handles));
        return handles;
    }

    // Static, as a plain function pointer carries no object. It returns TRUE to go on to the next
    // monitor; FALSE would end the list early.
    static BOOL CALLBACK Collect(HMONITOR monitor, HDC dc, RECT*, LPARAM data) {
        EXPECT_EQ(dc, nullptr);
        reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
        return TRUE;
    }

    static RECT MonitorRect(HMONITOR monitor) {
        MONITORINFO info{};
        // The size must be filled in before the call, and only 40 is accepted: 4 bytes of size,
        // two RECTs of 16 and 4 bytes of flags.
        info.cbSize = 40;
        EXPECT_TRUE(GetMonitorInfoW(monitor, &info));
        return info.rcMonitor;
    }
};

TEST_F(DisplayTest, MonitorFromPoint_Nearest_ContainingElseClosestElseFirst) {
    struct Case {
        POINT point;
        // Index into the handles from Enumerate, so 0 is the left monitor and 1 the right.
        int monitor;
    };
    // Distances run to the last pixel inside a monitor, not to its exclusive edge: y 1000 is 177
    // below the right one because its last row is 823. The final point is 50 left of and 3921
    // below the left monitor, but 1970 and 4177 from the right, so the left wins on both axes.
    const Case cases[] = {
        {{1919, 1079}, 0},   // last pixel of the left monitor
        {{1920, 0}, 1},      // right edge is exclusive
        {{2500, -150}, 1},   // above the left monitor, inside the right one
        {{1000, -150}, 0},   // 150 above the left, 920 left of the right
        {{1900, -1000}, 1},  // 800 above the right, 1000 above the left
        {{2500, 1000}, 1},   // 177 below the right, 581 right of the left
        {{1920, 1079}, 0},   // 1 right of the left, 256 below the right
        {{-50, 5000}, 0},
    };
    const std::vector<HMONITOR> handles = Enumerate();
    ASSERT_EQ(handles.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(MonitorFromPoint(c.point, MONITOR_DEFAULTTONEAREST), handles[c.monitor]);
    }
}

TEST_F(DisplayTest, MonitorFromPoint_EquallyNear_FirstInList) {
    // The first monitor's last column is 99 and the second starts at 200, so x 149 is 50 and 51
    // away. An even gap like this has no column at equal distance.
    port::SetMonitors({{{0, 0, 100, 100}, 96}, {{200, 0, 300, 100}, 96}});
    const std::vector<HMONITOR> handles = Enumerate();
    EXPECT_EQ(MonitorFromPoint(POINT{149, 50}, MONITOR_DEFAULTTONEAREST), handles[0]);  // 50 and 51 away
    EXPECT_EQ(MonitorFromPoint(POINT{150, 50}, MONITOR_DEFAULTTONEAREST), handles[1]);  // 51 and 50 away
    // Starting the second monitor at 201 creates the tie: 150 - 99 and 201 - 150 are both 51, and
    // the earlier entry wins.
    port::SetMonitors({{{0, 0, 100, 100}, 96}, {{201, 0, 300, 100}, 96}});
    EXPECT_EQ(MonitorFromPoint(POINT{150, 50}, MONITOR_DEFAULTTONEAREST), Enumerate()[0]);  // 51 both ways
}

TEST_F(DisplayTest, EnumDisplayMonitors_InOrder_StopsWhenCallbackRefuses) {
    const std::vector<HMONITOR> handles = Enumerate();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(MonitorRect(handles[0]).right, 1920);
    EXPECT_EQ(MonitorRect(handles[1]).top, -200);

    int calls = 0;
    // The first call raises the count to 1, and 1 > 5 is FALSE, so the enumeration must stop
    // there; were the result ignored, the count would reach 2.
    EnumDisplayMonitors(
        nullptr, nullptr, [](HMONITOR, HDC, RECT*, LPARAM data) -> BOOL { return ++*reinterpret_cast<int*>(data) > 5; },
        reinterpret_cast<LPARAM>(&calls));
    EXPECT_EQ(calls, 1);

    port::Fail("EnumDisplayMonitors", 1);
    EXPECT_TRUE(Enumerate().empty());
}

TEST_F(DisplayTest, GetMonitorInfoW_SizeOtherThan40_Fails) {
    HMONITOR monitor = Enumerate()[0];
    MONITORINFO info{};
    for (DWORD size : {0u, 39u, 41u, 104u}) {
        info.cbSize = size;
        EXPECT_FALSE(GetMonitorInfoW(monitor, &info)) << size;
    }
    info.cbSize = 40;
    EXPECT_TRUE(GetMonitorInfoW(monitor, &info));
}

TEST_F(DisplayTest, GetSystemMetrics_VirtualScreen_BoundingBoxUnlessOverridden) {
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), -200);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    // From the right monitor's top at -200 to the left one's bottom at 1080, so neither monitor
    // alone gives this height.
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1280);

    // An override is reported as it stands, even with an empty size, until it is cleared.
    port::SetVirtualScreen(-7, 0, 0, 0);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -7);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 0);
    port::ClearVirtualScreenOverride();
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
}

TEST_F(DisplayTest, GetDpiForMonitor_EachMonitor_ItsDpiOrFailureWithOutputsUntouched) {
    auto getDpi = Export<DpiForMonitorFn>(LoadShcore(), "GetDpiForMonitor");
    ASSERT_NE(getDpi, nullptr);
    const std::vector<HMONITOR> handles = Enumerate();
    UINT x = 0, y = 0;
    EXPECT_EQ(getDpi(handles[1], 0, &x, &y), S_OK);
    EXPECT_EQ(x, 144u);
    EXPECT_EQ(y, 144u);

    port::SetMonitors({{{0, 0, 10, 10}, 0}});
    // Starting from 96 proves that the 0 is really written: a monitor's DPI of 0 is passed on with
    // S_OK, not replaced or refused.
    x = y = 96;
    EXPECT_EQ(getDpi(Enumerate()[0], 0, &x, &y), S_OK);
    EXPECT_EQ(x, 0u);

    x = y = 96;
    // The single fault waits through Enumerate, which makes other calls, and is spent by the
    // getDpi call.
    port::Fail("GetDpiForMonitor", 1);
    EXPECT_EQ(getDpi(Enumerate()[0], 0, &x, &y), E_FAIL);
    EXPECT_EQ(x, 96u);
    EXPECT_EQ(y, 96u);
    // The fault is already spent, so this failure comes from the handle alone, which SetMonitors
    // made stale.
    EXPECT_TRUE(FAILED(getDpi(handles[1], 0, &x, &y)));  // a handle of the old layout
}

TEST_F(DisplayTest, GetCursorPos_Failing_LeavesPointUntouched) {
    // Lies left of both monitors; the position is reported without being clamped to them.
    port::SetPointer(-300, 40);
    POINT point{1, 2};
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, -300);
    EXPECT_EQ(point.y, 40);
    port::Fail("GetCursorPos", 1);
    point = POINT{1, 2};
    EXPECT_FALSE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 1);
}

}  // namespace
}  // namespace porttest
