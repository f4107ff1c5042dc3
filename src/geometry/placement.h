// Where the overlay sits around the point it follows, and keeping the hub on
// a monitor.
#pragma once

#include "scene/spider_app.h"

void PlaceWindow(SpiderApp& app, float x, float y, bool force);
void ConfineHub(SpiderApp& app);
