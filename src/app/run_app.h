// Start-up, the message loop and shutdown, and the overlay's window procedure.
#pragma once

#include "platform.h"
#include "scene/spider_app.h"

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kRestoreFocusMessage = WM_APP + 2;  // posted after the menu closes
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTickPeriodMs = 50;
constexpr UINT_PTR kTrayRetryTimerId = 2;
constexpr UINT kTrayRetryPeriodMs = 3000;
constexpr UINT kTrayIconId = 1;
constexpr int kIconResourceId = 1;
constexpr int kTipLimit = 128;
extern const wchar_t* const kMutexName;
extern const wchar_t* const kWindowClassName;
extern const wchar_t* const kWindowTitle;
extern const wchar_t* const kTrayTip;
extern const wchar_t* const kTaskbarCreated;

// The effect the record starts with is Silk for the product; zuvo-preview
// starts a run in any effect, before the first layout is built.
int RunApp(HINSTANCE instance, Effect startEffect = Silk);
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
