// The 50 ms heartbeat and the one way the effect changes.
#pragma once

#include "scene/spider_app.h"

void OnTick(SpiderApp& app);
void SetEffect(SpiderApp& app, Effect effect);
