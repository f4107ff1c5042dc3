// The shape of the desktop: virtual screen, monitors, DPI, scale and the
// overlay's size, and the rebuild of everything that depends on them.
#pragma once

#include "scene/spider_app.h"

struct SurfaceSize {
    int32_t width;
    int32_t height;
};

void RebuildLayout(SpiderApp& app);
void RefreshMonitors(SpiderApp& app);
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC dc, RECT* clip, LPARAM data);
int32_t DpiAt(float x, float y);
float ScaleForDpi(int32_t dpi);
SurfaceSize SurfaceSizeFor(const SpiderApp& app, float scale);
