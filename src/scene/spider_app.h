// The one application record. Every function of the program takes it first;
// RunApp owns the single instance for the life of the message loop.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

enum Effect : int32_t {
    Silk = 0,
    Cube,
    Nebula,
    Gears,
    TacticalLock,
    Fireflies,
    HexShield,
    Gyroscope,
    Bubbles,
    Planet,
};
constexpr int kEffectCount = 10;

// Menu labels, indexed by effect value.
extern const wchar_t* const kEffectLabels[kEffectCount];

struct MonitorRect {
    int32_t left;
    int32_t top;
    int32_t right;   // exclusive
    int32_t bottom;  // exclusive
};

struct Anchor {
    float x;
    float y;
    float size;
    float phase;
    float weight;
};

constexpr int kStrandGradientCount = 10;

struct SpiderApp {
    // Window and timer
    HWND hwnd = nullptr;                      // RunApp
    uint32_t timerId = 0;                     // RunApp, TogglePause, OnCommand

    // Geometry
    int32_t surfaceWidth = 0;                 // RebuildLayout, OnTick
    int32_t surfaceHeight = 0;                // RebuildLayout, OnTick
    int32_t virtualWidth = 0;                 // RebuildLayout
    int32_t virtualHeight = 0;                // RebuildLayout
    float windowLeft = 0;                     // PlaceWindow
    float windowTop = 0;                      // PlaceWindow
    float focusX = 0;                         // OnTick, drag
    float focusY = 0;                         // OnTick, drag

    // Hub motion
    float hubX = 0;                           // RebuildLayout, ConfineHub, wandering, drag
    float hubY = 0;                           // RebuildLayout, ConfineHub, wandering, drag
    float targetX = 0;                        // PickWanderTarget
    float targetY = 0;                        // PickWanderTarget
    float wanderSpeed = 0;                    // PickWanderTarget
    float velocityX = 0;                      // SteerHub; zeroed by drag and SetEffect
    float velocityY = 0;                      // SteerHub; zeroed by drag and SetEffect
    float wanderPhase = 0;                    // PickWanderTarget
    float targetAge = 0;                      // SteerHub
    bool hasTarget = false;                   // PickWanderTarget; cleared by drag and SetEffect
    bool hubPlaced = false;                   // RebuildLayout
    bool dragging = false;                    // drag
    float dragOffsetX = 0;                    // drag start
    float dragOffsetY = 0;                    // drag start
    float dragTension = 0;                    // OnTick

    // Pointer, mode and time
    float cursorX = 0;                        // OnTick
    float cursorY = 0;                        // OnTick
    bool cursorSeen = false;                  // OnTick
    bool paused = false;                      // TogglePause
    Effect effect = Silk;                     // SetEffect
    float animTime = 0;                       // OnTick
    uint64_t lastTickMs = 0;                  // RunApp, TogglePause, OnTick
    float scale = 0;                          // RebuildLayout, OnTick
    int32_t dpi = 0;                          // RebuildLayout, OnTick

    // Desktop and rendering
    std::vector<MonitorRect> monitors;        // RefreshMonitors
    ID2D1Factory* factory = nullptr;          // RunApp
    ID2D1DCRenderTarget* renderTarget = nullptr;  // CreateSurface
    HDC memoryDC = nullptr;                   // CreateSurface
    HBITMAP dibSection = nullptr;             // CreateSurface
    void* dibBits = nullptr;                  // CreateSurface
    ID2D1SolidColorBrush* brush = nullptr;    // CreateSurface; recoloured before every use
    ID2D1SolidColorBrush* strandBrush = nullptr;  // CreateSurface
    ID2D1SolidColorBrush* coreBrush = nullptr;    // CreateSurface
    ID2D1SolidColorBrush* haloBrush = nullptr;    // CreateSurface
    ID2D1StrokeStyle* roundStroke = nullptr;  // CreateSurface
    ID2D1Layer* fadeLayer = nullptr;          // CreateSurface
    ID2D1LinearGradientBrush* strandGradients[kStrandGradientCount] = {};  // CreateSurface
    bool surfaceDrawn = false;                // RenderFrame; cleared by CreateSurface, ReleaseSurface
    bool windowShowsEmpty = false;            // PresentDrawn; cleared by CreateSurface, ReleaseSurface
    std::vector<Anchor> anchors;              // anchor field
    std::vector<int32_t> neighbours;          // neighbour query
    float neighbourOriginX = 0;               // RebuildLayout, neighbour query
    float neighbourOriginY = 0;               // RebuildLayout, neighbour query

    // Idle ramps and random switching
    float lockProgress = 0;                   // OnTick, SetEffect
    float cursorSpeed = 0;                    // OnTick
    float lastCursorX = 0;                    // OnTick
    float lastCursorY = 0;                    // OnTick
    bool haveLastCursor = false;              // OnTick; cleared by TogglePause
    float effectFade = 0;                     // OnTick
    bool randomSwitch = false;                // OnCommand
    bool switchLatched = true;                // OnTick, OnCommand

    // Pointer input
    bool mouseTransparent = false;            // RunApp, UpdateMouseTransparency: WS_EX_TRANSPARENT is set

    // Notification area and menu
    NOTIFYICONDATAW trayIcon = {};            // AddTrayIcon
    bool trayAdded = false;                   // AddTrayIcon, RemoveTrayIcon, OnTaskbarCreated: an icon is shown
    bool trayRetrying = false;                // AddTrayIcon, RemoveTrayIcon: the retry timer runs
    UINT taskbarCreatedMessage = 0;           // RunApp: the shell's broadcast after it restarts, 0 if unknown
    bool menuOpen = false;                    // ShowTrayMenu
    HWND focusToRestore = nullptr;            // ShowTrayMenu, OnCommand: who gets the front back after the menu
};

// The shcore entry point found at start-up; null when the system lacks it.
extern GetDpiForMonitorFn g_getDpiForMonitor;

// A uniform draw in [0, 1) from the C library generator.
float UniformDraw();
