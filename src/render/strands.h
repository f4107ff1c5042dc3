// The silk: a dot at each neighbouring anchor and a quivering strand from it
// to the hub.
#pragma once

#include "scene/spider_app.h"

void DrawStrands(SpiderApp& app);
