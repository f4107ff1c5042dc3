// The glowing body at the focus point, with its rings while it is dragged.
#pragma once

#include "scene/spider_app.h"

void DrawHubMarker(SpiderApp& app);
// Where the body sits on the surface: the focus point, lifted and swaying
// while dragged. The strands meet here too.
D2D1_POINT_2F HubEnd(const SpiderApp& app);
