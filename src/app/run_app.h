// Start-up, the message loop and shutdown, and the overlay's window procedure.
#pragma once

#include "platform.h"

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTickPeriodMs = 50;
constexpr UINT kTrayIconId = 1;
constexpr int kIconResourceId = 1;
constexpr DWORD kTrayIconDataSize = 976;
constexpr int kTipLimit = 128;
extern const wchar_t* const kMutexName;
extern const wchar_t* const kWindowClassName;
extern const wchar_t* const kWindowTitle;
extern const wchar_t* const kTrayTip;

int RunApp(HINSTANCE instance);
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
