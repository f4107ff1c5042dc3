#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/run_app.h"
#include "app/tray.h"
#include "support/fixture.h"

namespace {

// What the user sees of the overlay after one period.
struct Screen {
    bool visible = false;
    bool showsSomething = false;  // any presented pixel not fully transparent
    uint64_t pixelHash = 0;
    int x = 0;  // compared only while the window shows something
    int y = 0;
    int presents = 0;
};

// FNV-1a over the presented pixels: two whole frames per period and effect
// would not fit in memory, and a collision could only hide a difference.
uint64_t HashPixels(const std::vector<uint32_t>& pixels)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t pixel : pixels) {
        hash = (hash ^ pixel) * 1099511628211ull;
    }
    return hash;
}

Screen Look()
{
    Screen screen;
    const port::WindowState* window = port::FindWindowByClass(kWindowClassName);
    if (!window) {
        return screen;
    }
    screen.visible = window->visible;
    screen.showsSomething =
        std::any_of(window->pixels.begin(), window->pixels.end(), [](uint32_t pixel) { return pixel != 0; });
    screen.pixelHash = HashPixels(window->pixels);
    screen.x = window->x;
    screen.y = window->y;
    screen.presents = window->presents;
    return screen;
}

const std::vector<port::MonitorSpec> kTwoDpis = {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 144}};
const std::vector<port::MonitorSpec> kRearranged = {{{0, 0, 2560, 1440}, 120}, {{2560, 0, 4480, 1080}, 96}};
constexpr int kPeriods = 96;

// Pointer position of each period: rests, steady moves (fast enough to fade a
// cursor effect out) and a crossing onto the 144 DPI monitor and back.
POINT PointerAt(int period)
{
    if (period <= 8) {
        return {600, 500};
    }
    if (period <= 20) {
        return {600 + 40 * (period - 8), 500};  // to 1080
    }
    if (period <= 34) {
        return {1080, 500};
    }
    if (period <= 58) {
        return {1080 + 50 * (period - 34), 500};  // onto the second monitor, up to 2280
    }
    if (period <= 70) {
        return {2280, 500};
    }
    if (period <= 84) {
        return {2280 - 60 * (period - 70), 600};  // back to 1440
    }
    return {1440, 600};
}

// Everything but the pointer, applied before the period's tick.
void ApplyEvents(SpiderApp* app, int period, Effect effect)
{
    switch (period) {
    case 14:  // another effect while faded out, then back
        PostMessageW(app->hwnd, WM_COMMAND, CommandFirstEffect + (effect + 1) % kEffectCount, 0);
        break;
    case 17:
        PostMessageW(app->hwnd, WM_COMMAND, CommandFirstEffect + effect, 0);
        break;
    case 40:  // pause and resume while moving
    case 44:
        PostMessageW(app->hwnd, WM_COMMAND, CommandPause, 0);
        break;
    case 48:
    case 73:  // the frame that first shows the window empty is lost
        port::LoseDevice();
        break;
    case 54:  // a new layout while faded out
        port::SetMonitors(kRearranged);
        SendMessageW(app->hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(2560, 1440));
        break;
    case 62:
        port::SetMonitors(kTwoDpis);
        SendMessageW(app->hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
        break;
    default:
        break;
    }
}

// One whole run of the script; screens[n] is what period n + 1 left on screen.
// With `skipEmpty` off the record is made to forget, before every period,
// that its window shows an empty frame: that flag is the only thing that lets
// a tick skip its frame, so the run then draws and presents every frame as
// the program did before frames were skipped.
std::vector<Screen> RunScript(Effect effect, bool skipEmpty)
{
    port::Reset();
    port::SetMonitors(kTwoDpis);
    port::SetPointer(600, 500);
    std::vector<Screen> screens;
    const int code = RunVirtually(
        kPeriods + 1,
        [&](SpiderApp* app, int period) {
            if (period > 1) {
                screens.push_back(Look());
            }
            if (!app || period > kPeriods) {
                return;
            }
            if (!skipEmpty) {
                app->windowShowsEmpty = false;
            }
            const POINT pointer = PointerAt(period);
            port::SetPointer(pointer.x, pointer.y);
            ApplyEvents(app, period, effect);
        },
        effect);
    EXPECT_EQ(code, 0);
    return screens;
}

class QuietFrames : public DesktopTest, public ::testing::WithParamInterface<int> {};

TEST_P(QuietFrames, ScriptedRun_SkippingEmptyFrames_ScreenUnchangedEveryPeriod)
{
    const Effect effect = static_cast<Effect>(GetParam());
    const std::vector<Screen> everyFrame = RunScript(effect, false);
    const std::vector<Screen> quiet = RunScript(effect, true);
    ASSERT_EQ(everyFrame.size(), static_cast<size_t>(kPeriods));
    ASSERT_EQ(quiet.size(), everyFrame.size());
    for (size_t n = 0; n < quiet.size(); ++n) {
        const Screen& want = everyFrame[n];
        const Screen& got = quiet[n];
        const std::string where = "after period " + std::to_string(n + 1);
        EXPECT_EQ(got.visible, want.visible) << where;
        EXPECT_EQ(got.showsSomething, want.showsSomething) << where;
        EXPECT_EQ(got.pixelHash, want.pixelHash) << where;
        if (want.showsSomething) {
            EXPECT_EQ(got.x, want.x) << where;
            EXPECT_EQ(got.y, want.y) << where;
        }
    }
    // The script has to reach the skip for the comparison to mean anything
    // (the silk run passes through another effect while faded out).
    EXPECT_GT(everyFrame.back().presents, quiet.back().presents);
}

INSTANTIATE_TEST_SUITE_P(Effects, QuietFrames, ::testing::Range(0, kEffectCount),
                         [](const auto& info) { return std::string("Effect") + std::to_string(info.param); });

}  // namespace
