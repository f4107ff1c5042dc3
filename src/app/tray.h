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

void OnTrayMessage(SpiderApp& app, LPARAM lParam);
void ShowTrayMenu(SpiderApp& app);
void OnCommand(SpiderApp& app, UINT id);
void TogglePause(SpiderApp& app);
