// The glowing body at the focus point, with its rings while it is dragged.
#pragma once

#include "scene/spider_app.h"

// The hub can be grabbed within this many pixels at 96 DPI, boundary included.
constexpr float kGrabRadius = 26.0f;

// Only the silk's hub, placed and not paused, can be grabbed at all.
bool HubGrabbable(const SpiderApp& app);

void DrawHubMarker(SpiderApp& app);

// A disc under the grab radius, one step above transparent: a layered window
// lets presses on fully transparent pixels through before the hit test is
// asked, so without it only the hub's few visible pixels could be grabbed.
void DrawGrabDisc(SpiderApp& app);
// Where the body sits on the surface: the focus point, lifted and swaying
// while dragged. The strands meet here too.
D2D1_POINT_2F HubEnd(const SpiderApp& app);
