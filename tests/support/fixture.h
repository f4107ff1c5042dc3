// Test support: a fresh simulated desktop per test, and records prepared the
// way start-up prepares them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "port/desktop.h"
#include "scene/spider_app.h"

// Each test starts on a fresh desktop and without the DPI entry point, which
// start-up would otherwise leave behind in its global.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port::Reset();
        g_getDpiForMonitor = nullptr;
    }
    void TearDown() override
    {
        g_getDpiForMonitor = nullptr;
        port::Reset();
    }

    // Looks the DPI entry point up as start-up does.
    static void UseShcore();
    static void SetMonitors(const std::vector<port::MonitorSpec>& monitors) { port::SetMonitors(monitors); }
};

// A record with a factory, laid out and with its surface, but no window:
// what the tick and the frame need.
class RecordTest : public DesktopTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Drops the surface and the factory; safe to call twice.
    void ReleaseRecord();

    SpiderApp app;
};

// Runs the real RunApp on the simulated desktop. Before each 50 ms period
// `beforePeriod(record, n)` runs (n from 1; the record is null until the
// window exists); after `periods` periods the Exit command is posted.
// Returns RunApp's exit code.
int RunVirtually(int periods, const std::function<void(SpiderApp*, int)>& beforePeriod = {},
                 Effect startEffect = Silk);

// A plain layered window of a class of the tests' own, for code that needs
// a window handle but not the overlay's procedure.
constexpr const wchar_t* kTestWindowClass = L"ZuvoTestWindow";
HWND CreateTestWindow();

// A small window of the overlay's class and procedure with no record
// attached, for feeding WindowProc messages directly; null on failure.
HWND CreateOverlayClassWindow();

// The record attached to the overlay window, or null.
SpiderApp* OverlayRecord();
