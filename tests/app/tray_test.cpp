/*
 * Checks the tray icon, its menu, the commands behind the menu and the ways the program ends.
 * TrayTest and its child act on a running overlay by sending it window messages from the
 * RunVirtually callback, while CommandTest calls OnCommand directly on a record with no loop
 * running. Shown menus and opened addresses can be read from port after a run, but windows and
 * icons are gone by then, so their state is checked or copied out inside the callback. The later
 * tests make the shell lose or refuse the icon, end the window from outside, and use a hook to act
 * while the menu is open.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/run_app.h"
#include "app/tray.h"
#include "support/fixture.h"

namespace {

class TrayTest : public DesktopTest {
protected:
    // Sent, not posted: the handler has finished when this returns, so a test can check the result
    // at once. The icon id goes in wParam and the mouse message in lParam, as the shell passes
    // them.
    static void Tray(SpiderApp* app, UINT mouseMessage)
    {
        SendMessageW(app->hwnd, kTrayMessage, kTrayIconId, mouseMessage);
    }
    static void Command(SpiderApp* app, UINT id) { SendMessageW(app->hwnd, WM_COMMAND, id, 0); }
};

// The menu as a person reads it: label, id and flags of each entry.
void ExpectItem(const port::MenuItem& item, UINT flags, UINT_PTR id, const std::wstring& label)
{
    // The narrowed label serves the failure text only; the comparison below uses the full wide
    // string.
    EXPECT_EQ(item.flags, flags) << std::string(label.begin(), label.end());
    EXPECT_EQ(item.id, id);
    EXPECT_EQ(item.label, label);
}

TEST_F(TrayTest, ShowTrayMenu_Running_BuildsMenuInOrderAtPointer)
{
    port::SetPointer(1800, 1070);
    HWND overlay = nullptr;
    RunVirtually(2, [&](SpiderApp* app, int period) {
        // Noted during the run, since the menu's owner is compared after the record is gone.
        overlay = app->hwnd;
        if (period == 1) {
            Tray(app, WM_RBUTTONUP);
        }
    });
    ASSERT_EQ(port::ShownMenus().size(), 1u);
    const port::ShownMenu& menu = port::ShownMenus()[0];
    EXPECT_EQ(menu.flags, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON);
    EXPECT_EQ(menu.x, 1800);
    EXPECT_EQ(menu.y, 1070);
    EXPECT_EQ(menu.owner, overlay);
    // The entries are read by index below, so a wrong count has to stop the test here.
    ASSERT_EQ(menu.items.size(), 7u);
    const port::MenuItem& effects = menu.items[0];
    EXPECT_EQ(effects.flags, MF_POPUP);
    EXPECT_EQ(effects.label, L"动效：蛛丝");
    ASSERT_EQ(effects.submenu.size(), 10u);
    for (int i = 0; i < kEffectCount; ++i) {
        // An effect's command id is 2000 plus its index, so the ten entries run from 2000 to 2009.
        // Flags are compared whole, which also rules out any extra flag; index 0 is Silk, the
        // effect at the start.
        ExpectItem(effects.submenu[i], i == 0 ? MF_CHECKED : MF_STRING, 2000 + i, kEffectLabels[i]);
    }
    ExpectItem(menu.items[1], MF_STRING, 1003, L"随机切换动效");
    EXPECT_EQ(menu.items[2].flags, MF_SEPARATOR);
    ExpectItem(menu.items[3], MF_STRING, 1001, L"暂停动效");
    EXPECT_EQ(menu.items[4].flags, MF_SEPARATOR);
    ExpectItem(menu.items[5], MF_STRING, 1004, websiteLabel);
    ExpectItem(menu.items[6], MF_STRING, 1002, L"退出");
    EXPECT_EQ(port::ForegroundWindow(), overlay);
    // Destroying a menu takes its attached submenus along, so both must be gone.
    EXPECT_EQ(port::Live().menus, 0);
}

TEST_F(TrayTest, ShowTrayMenu_PausedRandomGears_ReflectsState)
{
    RunVirtually(2, [&](SpiderApp* app, int period) {
        if (period == 1) {
            // All four steps run in one callback with no tick between them, so the random switch
            // has no chance to replace Gears before the menu is built. It is turned on after the
            // effect is chosen, because choosing an effect can end it.
            Command(app, 2000 + Gears);
            Command(app, CommandRandomSwitch);
            Command(app, CommandPause);
            Tray(app, WM_RBUTTONUP);
        }
    });
    ASSERT_EQ(port::ShownMenus().size(), 1u);
    const port::ShownMenu& menu = port::ShownMenus()[0];
    ASSERT_EQ(menu.items.size(), 7u);
    EXPECT_EQ(menu.items[0].label, L"动效：齿轮");
    // Counts the ticked entries, so an old tick left beside the new one would show.
    int checked = 0;
    for (const port::MenuItem& item : menu.items[0].submenu) {
        checked += (item.flags & MF_CHECKED) ? 1 : 0;
    }
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(menu.items[0].submenu[Gears].flags, MF_CHECKED);
    EXPECT_EQ(menu.items[1].flags, MF_CHECKED);
    EXPECT_EQ(menu.items[3].label, L"恢复动效");
}

TEST_F(TrayTest, ShowTrayMenu_NoMenu_ShowsNothing)
{
    port::Fail("CreatePopupMenu");
    RunVirtually(2, [&](SpiderApp* app, int period) {
        if (period == 1) {
            Tray(app, WM_RBUTTONUP);
        }
    });
    EXPECT_TRUE(port::ShownMenus().empty());
}

TEST_F(TrayTest, ShowTrayMenu_NoSubmenu_ShowsRestWithoutEffectEntry)
{
    port::Fail("CreatePopupMenu", 1, 1);  // the main menu comes first, the submenu second
    RunVirtually(2, [&](SpiderApp* app, int period) {
        if (period == 1) {
            Tray(app, WM_RBUTTONUP);
        }
    });
    ASSERT_EQ(port::ShownMenus().size(), 1u);
    const port::ShownMenu& menu = port::ShownMenus()[0];
    // One entry fewer than the full seven: the effect entry is dropped, and the random switch
    // moves up to the first place.
    ASSERT_EQ(menu.items.size(), 6u);
    EXPECT_EQ(menu.items[0].id, 1003u);
    EXPECT_EQ(port::Live().menus, 0);
}

TEST_F(TrayTest, ShowTrayMenu_ChosenItem_ArrivesAsCommand)
{
    Effect effect = Silk;
    RunVirtually(3, [&](SpiderApp* app, int period) {
        if (period == 1) {
            port::ChooseMenuItem(2000 + Bubbles);
            Tray(app, WM_RBUTTONUP);
        }
        // Read again in each period, so the value kept is from period 3, when a command that was
        // merely queued in period 1 has been handled as well.
        effect = app->effect;
    });
    EXPECT_EQ(effect, Bubbles);
}

TEST_F(TrayTest, OnTrayMessage_OnlyRightClickAndDoubleClickAct)
{
    RunVirtually(2, [&](SpiderApp* app, int period) {
        if (period != 1) {
            return;
        }
        // The menu opens when the right button is released, so the press before it must do
        // nothing, and neither may a single left click.
        const UINT ignored[] = {WM_LBUTTONUP, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_RBUTTONDOWN};
        for (const UINT message : ignored) {
            Tray(app, message);
        }
        EXPECT_FALSE(app->paused);
        EXPECT_TRUE(port::ShownMenus().empty());
        Tray(app, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(app->paused);
        Tray(app, WM_LBUTTONDBLCLK);
        EXPECT_FALSE(app->paused);
    });
}

// No message loop runs here, so no tick can change the record between a command and the checks.
class CommandTest : public RecordTest {};

// Choosing the effect already showing while the random switch is on means "stay with this one". A
// lockProgress still at 0.6 proves that the effect was not started again.
TEST_F(CommandTest, OnCommand_CurrentEffectWhileRandom_OnlyEndsRandom)
{
    app.effect = Cube;
    app.randomSwitch = true;
    app.lockProgress = 0.6f;
    OnCommand(app, 2000 + Cube);
    EXPECT_FALSE(app.randomSwitch);
    EXPECT_EQ(app.effect, Cube);
    EXPECT_EQ(app.lockProgress, 0.6f);
}

// The two values are treated differently on purpose in the checks: progress belongs to the effect
// and drops from 0.6 to 0, while the fade carries over unchanged.
TEST_F(CommandTest, OnCommand_OtherEffect_RestartsLockKeepsFade)
{
    app.effect = Cube;
    app.lockProgress = 0.6f;
    app.effectFade = 1.0f;
    OnCommand(app, 2000 + TacticalLock);
    EXPECT_EQ(app.effect, TacticalLock);
    EXPECT_EQ(app.lockProgress, 0.0f);
    EXPECT_EQ(app.effectFade, 1.0f);
}

TEST_F(CommandTest, OnCommand_SilkAfterEffect_HubConfinedFromRest)
{
    app.effect = Fireflies;
    // Beyond the right edge of the 1920 wide screen, where an effect other than Silk may have left
    // it.
    app.hubX = 2500.0f;
    app.hubY = 300.0f;
    app.velocityX = 80.0f;
    app.hasTarget = true;
    OnCommand(app, 2000 + Silk);
    EXPECT_EQ(app.effect, Silk);
    // Confined to 1920 minus an inset of 4. The y of 300 was already inside and stays. Speed and
    // target are dropped too, so that nothing left over from earlier moves the hub.
    EXPECT_EQ(app.hubX, 1916.0f);
    EXPECT_EQ(app.hubY, 300.0f);
    EXPECT_EQ(app.velocityX, 0.0f);
    EXPECT_FALSE(app.hasTarget);
}

TEST_F(CommandTest, OnCommand_RandomSwitch_OnClearsLatchOffKeepsEffect)
{
    app.effect = HexShield;
    // Set beforehand, so that turning the switch on has something to clear. Turning it off again
    // must leave the effect as it is.
    app.switchLatched = true;
    OnCommand(app, CommandRandomSwitch);
    EXPECT_TRUE(app.randomSwitch);
    EXPECT_FALSE(app.switchLatched);
    OnCommand(app, CommandRandomSwitch);
    EXPECT_FALSE(app.randomSwitch);
    EXPECT_EQ(app.effect, HexShield);
}

TEST_F(CommandTest, OnCommand_UnknownIds_DoNothing)
{
    // The ids sit just outside the valid ranges: 1000 and 1005 around 1001 to 1004, 1999 and 2010
    // around 2000 to 2009. The rest are the two ends of a 16-bit id.
    for (const UINT id : {0u, 1000u, 1005u, 1999u, 2010u, 65535u}) {
        OnCommand(app, id);
    }
    EXPECT_EQ(app.effect, Silk);
    EXPECT_FALSE(app.randomSwitch);
    EXPECT_FALSE(app.paused);
    EXPECT_TRUE(port::ShellExecuted().empty());
    EXPECT_NE(app.renderTarget, nullptr);
}

TEST_F(CommandTest, OnCommand_Website_OpensBuiltInHttpsAddress)
{
    OnCommand(app, CommandWebsite);
    ASSERT_EQ(port::ShellExecuted().size(), 1u);
    EXPECT_EQ(port::ShellExecuted()[0], std::wstring(L"open ") + websiteUrl);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(std::wstring(websiteUrl).rfind(L"https://", 0), 0u);
}

TEST_F(TrayTest, RandomSwitchOnAtRest_SwitchesOnNextTickThenHolds)
{
    std::vector<Effect> effects;
    RunVirtually(8, [&](SpiderApp* app, int period) {
        if (period == 4) {
            Command(app, 2000 + Nebula);
            Command(app, CommandRandomSwitch);
            // The command alone changes nothing on screen; the switch is made by the tick that
            // follows.
            EXPECT_EQ(app->effect, Nebula);
        }
        effects.push_back(app->effect);
    });
    ASSERT_EQ(effects.size(), 8u);
    EXPECT_NE(effects[4], Nebula);  // switched by period 4's tick, the pointer resting
    // Silk is not to be picked by the random switch either.
    EXPECT_NE(effects[4], Silk);
    // Here the variable is an index, one less than the period it belongs to: 5 to 7 are the
    // readings of periods 6 to 8.
    for (int period = 5; period < 8; ++period) {
        EXPECT_EQ(effects[period], effects[4]) << period;
    }
}

TEST_F(TrayTest, TogglePause_PauseAndResume_StopsClockAndRebuilds)
{
    std::vector<float> animTimes;
    int presentsWhenPaused = 0;
    RunVirtually(8, [&](SpiderApp* app, int period) {
        // Read before any command of this period, so animTimes[n] is the clock at the start of
        // period n + 1.
        animTimes.push_back(app->animTime);
        const port::WindowState* window = port::FindWindowByClass(kWindowClassName);
        if (period == 3) {
            Command(app, CommandPause);
            EXPECT_TRUE(app->paused);
            EXPECT_EQ(app->timerId, 0u);
            EXPECT_FALSE(window->visible);
            EXPECT_EQ(port::Live().timers, 0);
            EXPECT_NE(app->renderTarget, nullptr);  // kept while paused
            presentsWhenPaused = window->presents;
            // The layout changes with no WM_DISPLAYCHANGE sent, so the 2560 found later can come
            // only from the rebuild on resume.
            port::SetMonitors({{{0, 0, 2560, 1440}, 96}});
            port::SetClock(port::Now() + 60000);  // a long pause
        }
        if (period == 6) {
            Command(app, CommandPause);
            EXPECT_FALSE(app->paused);
            EXPECT_EQ(app->timerId, 1u);
            EXPECT_TRUE(window->visible);
            EXPECT_TRUE(window->topmost);
            // A pointer position remembered from before the pause must not be compared with the
            // one after it.
            EXPECT_FALSE(app->haveLastCursor);
            EXPECT_EQ(app->virtualWidth, 2560);  // a fresh layout
            EXPECT_NE(app->renderTarget, nullptr);
            // Shown with a frame of the fresh layout, before any tick.
            EXPECT_EQ(window->presents, presentsWhenPaused + 1);
            EXPECT_EQ(window->x, static_cast<int>(app->windowLeft));
            EXPECT_EQ(window->y, static_cast<int>(app->windowTop));
        }
    });
    ASSERT_EQ(animTimes.size(), 8u);
    EXPECT_FLOAT_EQ(animTimes[3], animTimes[2]);  // no tick while paused
    EXPECT_FLOAT_EQ(animTimes[5], animTimes[2]);
    // Index 5 was read just before the resume and index 6 after one tick. The clock jumped by
    // 60000 ms in between, yet the step is the usual 0.05.
    EXPECT_FLOAT_EQ(animTimes[6] - animTimes[5], 0.05f);  // the pause is not a step
    EXPECT_EQ(port::ForegroundWindow(), nullptr);
}

TEST_F(TrayTest, Exit_WithIcon_DeletesIconAndEnds)
{
    port::RecordCalls(true);
    EXPECT_EQ(RunVirtually(2, [&](SpiderApp* app, int period) {
                  if (period == 2) {
                      Command(app, CommandExit);
                  }
              }),
              0);
    EXPECT_TRUE(port::NotifyIcons().empty());
    EXPECT_TRUE(port::Windows().empty());
    EXPECT_EQ(port::Live().Total(), 0);
}

TEST_F(TrayTest, Exit_IconNeverAdded_SkipsDeletionAndEnds)
{
    // Uses up the add and its fallback. A run of two periods is too short for a retry.
    port::Fail("Shell_NotifyIconW", 2);
    port::RecordCalls(true);
    // Starts true, so the false below has to come from the record.
    bool trayAdded = true;
    EXPECT_EQ(RunVirtually(2, [&](SpiderApp* app, int) { trayAdded = app->trayAdded; }), 0);
    EXPECT_FALSE(trayAdded);
    const std::vector<std::string>& calls = port::Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Shell_NotifyIconW"), 2);  // the add and its fallback only
    EXPECT_TRUE(port::Windows().empty());
    EXPECT_EQ(port::Live().Total(), 0);
}

// ---- the icon survives the shell ------------------------------------------

TEST_F(TrayTest, TaskbarRestart_IconAddedAgain)
{
    std::vector<size_t> iconCounts;
    std::vector<bool> added;
    EXPECT_EQ(RunVirtually(4, [&](SpiderApp* app, int period) {
                  // Read before the restart below, so the entry for period 3 is the first to show
                  // what came of it.
                  iconCounts.push_back(port::NotifyIcons().size());
                  added.push_back(app->trayAdded);
                  if (period == 2) {
                      port::RestartTaskbar();
                  }
              }),
              0);
    EXPECT_EQ(iconCounts, (std::vector<size_t>{1, 1, 1, 1}));
    EXPECT_EQ(added, (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(port::NotifyIcons().empty());
    EXPECT_EQ(port::Live().Total(), 0);
}

// A broadcast without a real restart finds the icon still there: it is kept,
// and counted as shown.
TEST_F(TrayTest, TaskbarCreatedWithIconStillShown_KeepsOneIcon)
{
    bool added = false;
    RunVirtually(3, [&](SpiderApp* app, int period) {
        if (period == 2) {
            // RegisterWindowMessageW gives the same number for the same text, so this is the very
            // message the overlay listens for.
            SendMessageW(app->hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        } else if (period == 3) {
            added = app->trayAdded;
            EXPECT_EQ(port::NotifyIcons().size(), 1u);
        }
    });
    EXPECT_TRUE(added);
}

TEST_F(TrayTest, FirstAddFails_RetriedEveryFewSecondsUntilShown)
{
    port::Fail("Shell_NotifyIconW", 4);  // two adds, each with its fallback
    std::vector<int> periodsWithIcon;
    // Room for two retry waits and five periods more. With a retry each 3000 ms and a tick each 50
    // ms that is 120 + 5 = 125 periods.
    constexpr int kPeriods = 2 * kTrayRetryPeriodMs / kTickPeriodMs + 5;
    EXPECT_EQ(RunVirtually(kPeriods, [&](SpiderApp* app, int period) {
                  if (app->trayAdded) {
                      periodsWithIcon.push_back(period);
                  }
                  // The record and the shell must agree in each period, during the failures as
                  // well as after them.
                  EXPECT_EQ(app->trayAdded, !port::NotifyIcons().empty()) << period;
              }),
              0);
    ASSERT_FALSE(periodsWithIcon.empty());
    // Shown by the second retry, six seconds in; then no more retries.
    EXPECT_EQ(periodsWithIcon.front(), 2 * kTrayRetryPeriodMs / kTickPeriodMs + 1);
    // Counts to the end of the run without a gap. From 121 to 125 that is 125 - 121 + 1 = 5
    // periods.
    EXPECT_EQ(periodsWithIcon.size(), static_cast<size_t>(kPeriods - periodsWithIcon.front() + 1));
    EXPECT_EQ(port::Live().Total(), 0);
}

TEST_F(TrayTest, AddTrayIcon_GivesTheShellTheSmallImageForTheSystemDpi)
{
    struct Row {
        UINT primaryDpi;
        int size;
    };
    // The size follows 16 * dpi / 96, so 144 DPI gives 24 and 192 gives 32.
    for (const Row row : {Row{96, 16}, Row{144, 24}, Row{192, 32}}) {
        port::Reset();
        port::SetMonitors({{{0, 0, 1920, 1080}, row.primaryDpi}});
        int size = 0;
        // Measured inside the callback, while the shell still has the icon.
        RunVirtually(1, [&](SpiderApp*, int) { size = port::IconSize(port::NotifyIcons().at(0).icon); });
        EXPECT_EQ(size, row.size) << row.primaryDpi;
    }
}

TEST_F(TrayTest, AddTrayIcon_NoSmallImage_FallsBackToTheClassIcon)
{
    port::Fail("LoadImageW");
    HICON icon = nullptr;
    RunVirtually(1, [&](SpiderApp*, int) { icon = port::NotifyIcons().at(0).icon; });
    // The small image would be 16 pixels at 96 DPI, so 32 tells the class icon apart from it.
    EXPECT_EQ(port::IconSize(icon), 32);
}

// ---- no ghost icon ----------------------------------------------------------

TEST_F(TrayTest, WindowEndedFromOutside_RemovesIconAndExitsWithZero)
{
    struct Row {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    // None of these goes through CommandExit, yet the icon has to be removed all the same, or it
    // would linger in the tray with no window behind it.
    const Row rows[] = {{"WM_CLOSE", WM_CLOSE, 0},
                        {"session ending", WM_ENDSESSION, TRUE},
                        {"close from the window menu", WM_SYSCOMMAND, SC_CLOSE}};
    for (const Row& row : rows) {
        port::Reset();
        int periodsRun = 0;
        EXPECT_EQ(RunVirtually(6, [&](SpiderApp* app, int period) {
                      periodsRun = period;
                      if (period == 2) {
                          // Posted, so the window is destroyed from the program's own loop and not
                          // in the middle of the callback.
                          PostMessageW(app->hwnd, row.message, row.wParam, 0);
                      }
                  }),
                  0)
            << row.name;
        // Six periods were asked for. A last value of 2 shows that the message itself ended the
        // run, not the Exit at its end.
        EXPECT_EQ(periodsRun, 2) << row.name;
        EXPECT_TRUE(port::NotifyIcons().empty()) << row.name;
        EXPECT_EQ(port::Live().Total(), 0) << row.name;
    }
}

// Windows sends WM_ENDSESSION with FALSE when the session is not ending after all, so the message
// alone must not close the program.
TEST_F(TrayTest, SessionNotEnding_KeepsRunning)
{
    int periodsRun = 0;
    RunVirtually(4, [&](SpiderApp* app, int period) {
        periodsRun = period;
        if (period == 2) {
            SendMessageW(app->hwnd, WM_ENDSESSION, FALSE, 0);
        }
    });
    EXPECT_EQ(periodsRun, 4);
}

// ---- the front goes back after the menu --------------------------------------

class MenuFocusTest : public TrayTest {
protected:
    void SetUp() override
    {
        TrayTest::SetUp();
        user = CreateTestWindow();
        // Stands for the window the person was working in before opening the menu.
        ShowWindow(user, SW_SHOWNORMAL);
        SetForegroundWindow(user);
    }
    // Opens the menu in period 2 and runs `whileOpen` inside it; the
    // foreground window in period 3, after the menu has closed.
    HWND ForegroundAfterMenu(const std::function<void(SpiderApp*)>& whileOpen = {})
    {
        HWND after = nullptr;
        RunVirtually(3, [&](SpiderApp* app, int period) {
            if (period == 2) {
                // Runs while the menu is open, inside the Tray call below, so the locals it
                // captures by reference are still alive.
                port::SetMenuOpenHook([&] {
                    EXPECT_EQ(GetForegroundWindow(), app->hwnd);  // needed for the menu to close
                    if (whileOpen) {
                        whileOpen(app);
                    }
                });
                // Returns only after the menu has closed, as the message is sent.
                Tray(app, WM_RBUTTONUP);
                // Cleared before the callback ends, because the hook refers to its locals.
                port::SetMenuOpenHook({});
            } else if (period == 3) {
                // Looked at one period later, so that a chosen command has been handled as well.
                after = GetForegroundWindow();
            }
        });
        return after;
    }
    HWND user = nullptr;
};

TEST_F(MenuFocusTest, MenuClosedWithoutChoice_UserWindowInFrontAgain)
{
    EXPECT_EQ(ForegroundAfterMenu(), user);
}

TEST_F(MenuFocusTest, EffectChosen_UserWindowInFrontAgain)
{
    port::ChooseMenuItem(2003);
    EXPECT_EQ(ForegroundAfterMenu(), user);
}

TEST_F(MenuFocusTest, WebsiteChosen_FrontLeftToThePageOpened)
{
    port::ChooseMenuItem(CommandWebsite);
    // Pulling the old window forward would cover the page that was just opened.
    EXPECT_NE(ForegroundAfterMenu(), user);
    EXPECT_EQ(port::ShellExecuted().size(), 1u);
}

// Wine's menu may close leaving the desktop itself in front.
TEST_F(MenuFocusTest, MenuClosedLeavingDesktopInFront_UserWindowInFrontAgain)
{
    EXPECT_EQ(ForegroundAfterMenu([](SpiderApp*) { SetForegroundWindow(GetDesktopWindow()); }), user);
}

// The front is given back only if nobody else has taken it; a window the person clicked meanwhile
// keeps it.
TEST_F(MenuFocusTest, UserClickedAnotherWindowToCloseMenu_ThatWindowStays)
{
    HWND other = CreateTestWindow();
    EXPECT_EQ(ForegroundAfterMenu([&](SpiderApp*) { SetForegroundWindow(other); }), other);
}

// ---- exit always works --------------------------------------------------------

TEST_F(MenuFocusTest, SecondMenuRequestWhileOpen_Ignored)
{
    // The second request comes straight into the window procedure while the first menu is still
    // open, so opening another one would nest the two.
    ForegroundAfterMenu([](SpiderApp* app) { Tray(app, WM_RBUTTONUP); });
    EXPECT_EQ(port::ShownMenus().size(), 1u);
}

// Also when the menu loop takes the quit message for itself, as Wine's does:
// the program's loop ends as soon as the window is gone.
TEST_F(TrayTest, ExitWhileMenuOpen_EndsWithZeroLeavingNothing)
{
    for (const bool menuLoopTakesQuit : {false, true}) {
        port::Reset();
        int periodsRun = 0;
        EXPECT_EQ(RunVirtually(4, [&](SpiderApp* app, int period) {
                      periodsRun = period;
                      if (period != 2) {
                          return;
                      }
                      // Captures by value: the menu opens from the posted message below, after
                      // this callback has returned and its parameters are gone.
                      port::SetMenuOpenHook([app, menuLoopTakesQuit] {
                          Command(app, CommandExit);
                          MSG taken;
                          // Reads until GetMessageW returns 0, which removes WM_QUIT from the
                          // queue. The outer loop then never sees it and has to notice that the
                          // window is gone.
                          while (menuLoopTakesQuit && GetMessageW(&taken, nullptr, 0, 0) > 0) {
                          }
                      });
                      // Posted and not sent through Tray, so the menu runs under the program's own
                      // message loop, the one that has to end.
                      PostMessageW(app->hwnd, kTrayMessage, kTrayIconId, WM_RBUTTONUP);
                  }),
                  0);
        port::SetMenuOpenHook({});
        // No third callback may come: Exit takes effect in the period in which the menu was open.
        EXPECT_EQ(periodsRun, 2) << menuLoopTakesQuit;
        EXPECT_EQ(port::Live().Total(), 0) << menuLoopTakesQuit;
    }
}

}  // namespace
