// The hub's own life in the silk effect: it picks targets, preferably on
// another monitor, and steers toward them along a gently wobbling path.
#pragma once

#include "scene/spider_app.h"

void PickWanderTarget(SpiderApp& app);
void SteerHub(SpiderApp& app, float dt);
