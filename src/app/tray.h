// The notification icon's menu and the commands it sends.
#pragma once

#include "scene/spider_app.h"

enum Command : UINT {
    CommandPause = 1001,
    CommandExit = 1002,
    CommandRandomSwitch = 1003,
    CommandWebsite = 1004,
    CommandFirstEffect = 2000,
};

// Fixed when zuvo is built.
extern const wchar_t* const websiteLabel;
extern const wchar_t* const websiteUrl;

// Shows the icon, or keeps the shell's one if it already shows it; while
// neither works, a timer tries again every few seconds.
void AddTrayIcon(SpiderApp& app);
// Stops the retries and takes the icon away; safe to repeat.
void StopTray(SpiderApp& app);
// A restarted shell has forgotten every icon.
void OnTaskbarCreated(SpiderApp& app);
// Gives the front back to the window that had it before the menu opened,
// while the overlay still holds it.
void RestoreFocus(SpiderApp& app);

void OnTrayMessage(SpiderApp& app, LPARAM lParam);
void ShowTrayMenu(SpiderApp& app);
void OnCommand(SpiderApp& app, UINT id);
void TogglePause(SpiderApp& app);
