/*
 * Runs the whole program through 3000 virtual periods while a callback changes monitors, loses the
 * device, opens menus, pauses, switches effects and drags the hub. The intervals are different
 * primes, so the events meet in changing combinations instead of one fixed order. Once
 * RunVirtually has returned, the live object counters must be back at zero. Further counts prove
 * that menus were opened and drags took place, so the run cannot pass by doing nothing.
 */
#include <gtest/gtest.h>

#include "app/run_app.h"
#include "app/tray.h"
#include "support/fixture.h"

namespace {

const std::vector<port::MonitorSpec> kLayouts[] = {
    {{{0, 0, 1920, 1080}, 96}},
    {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 4480, 1440}, 144}},
    {{{-1280, -300, 0, 724}, 120}, {{0, 0, 3840, 2160}, 192}},
};

// Thousands of ticks with everything that creates or drops platform objects,
// then Exit: every live object must be gone.
TEST_F(DesktopTest, RunApp_LongBusyRun_LeavesNoLiveObjects)
{
    UINT commandCycle = 0;
    int dragsSeen = 0;
    const int periods = 3000;
    const int code = RunVirtually(periods, [&](SpiderApp* app, int period) {
        HWND hwnd = app->hwnd;
        dragsSeen += app->dragging ? 1 : 0;
        // The pointer rests and moves in turns, across monitors of other DPIs.
        if (period % 7 == 0) {
            // x stays within -1000 to 2999 and y within -200 to 1299, so the pointer also reaches
            // the monitor left of the origin in the third layout.
            port::SetPointer((period * 37) % 4000 - 1000, (period * 11) % 1500 - 200);
        }
        if (period % 97 == 0) {
            port::SetMonitors(kLayouts[(period / 97) % 3]);
            PostMessageW(hwnd, WM_DISPLAYCHANGE, 32, 0);
        }
        if (period % 53 == 0) {
            port::LoseDevice();
        }
        if (period % 61 == 0) {
            port::ChooseMenuItem(2000 + (period / 61) % kEffectCount);
            PostMessageW(hwnd, kTrayMessage, kTrayIconId, WM_RBUTTONUP);
        }
        if (period % 89 == 0) {
            PostMessageW(hwnd, kTrayMessage, kTrayIconId, WM_LBUTTONDBLCLK);  // pause, then resume next time
        }
        if (period % 41 == 0) {
            const UINT commands[] = {CommandRandomSwitch, 2000 + Silk, 2000 + Planet, CommandRandomSwitch,
                                     CommandWebsite};
            PostMessageW(hwnd, WM_COMMAND, commands[commandCycle++ % 5], 0);
        }
        // A drag of the hub whenever the silk is showing.
        if (app->effect == Silk && !app->paused) {
            // The hover comes one period before the press, because a tick has to see the pointer
            // on the hub before the overlay takes the mouse. The release at step 14 leaves time
            // for ticks during the drag.
            const int step = period % 150;
            if (step == 10) {
                port::MovePointer(static_cast<int>(app->hubX), static_cast<int>(app->hubY));
            } else if (step == 11) {
                port::PressButton();
            } else if (step == 12) {
                port::MovePointer(static_cast<int>(app->hubX) + 150, static_cast<int>(app->hubY) - 80);
            } else if (step == 14) {
                port::ReleaseButton();
            }
        }
        // A pause left over from the double clicks is lifted shortly before the end.
        if (period == periods - 5 && app->paused) {
            PostMessageW(hwnd, WM_COMMAND, CommandPause, 0);
        }
    });
    EXPECT_EQ(code, 0);
    const port::Counters& live = port::Live();
    EXPECT_EQ(live.Total(), 0) << "render targets " << live.renderTargets << ", brushes " << live.brushes
                               << ", layers " << live.layers << ", dcs " << live.dcs << ", bitmaps " << live.bitmaps
                               << ", menus " << live.menus << ", windows " << live.windows << ", timers "
                               << live.timers << ", icons " << live.notifyIcons;
    EXPECT_TRUE(port::NotifyIcons().empty());
    // The right click is posted at least 49 times in 3000 periods, so 40 leaves some slack.
    EXPECT_GT(port::ShownMenus().size(), 40u);
    EXPECT_GT(dragsSeen, 0);
}

}  // namespace
