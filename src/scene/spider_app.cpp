/*
 * Defines the effect labels, the DPI function pointer and a random draw in steps of 0.0001, at
 * most 0.9999.
 */
#include "scene/spider_app.h"

#include <cstdlib>

const wchar_t* const kEffectLabels[kEffectCount] = {
    L"蛛丝", L"全息立方", L"星云", L"齿轮", L"战术锁定", L"萤火虫", L"六棱护盾", L"陀螺仪", L"气泡", L"全息行星",
};

GetDpiForMonitorFn g_getDpiForMonitor = nullptr;

float UniformDraw()
{
    return static_cast<float>(std::rand() % 10000) / 10000.0f;
}
