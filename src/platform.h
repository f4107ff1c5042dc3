// The one place that decides where the platform comes from: the real Windows
// SDK when building zuvo.exe, our portable layer (a simulated desktop with a
// Cairo renderer) everywhere else. The rest of the code calls the platform by
// its Win32 and Direct2D names and never includes a system header itself.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>
#include <shellapi.h>
#include <objbase.h>
#include <d2d1.h>
// The shell reads the icon record by its size field: on x64 the full
// structure is 976 bytes.
static_assert(sizeof(void*) != 8 || sizeof(NOTIFYICONDATAW) == 976, "NOTIFYICONDATAW is not the full x64 record");
#else
#include "port/win32.h"
#include "port/d2d1.h"
#endif

// Entry points looked up at run time; declared here so both builds agree.
typedef HRESULT(WINAPI* GetDpiForMonitorFn)(HMONITOR monitor, int dpiType, UINT* dpiX, UINT* dpiY);
typedef HRESULT(WINAPI* SetProcessDpiAwarenessFn)(int awareness);
typedef BOOL(WINAPI* SetProcessDpiAwarenessContextFn)(DPI_AWARENESS_CONTEXT context);
