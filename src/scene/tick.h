// The 50 ms heartbeat and the one way the effect changes.
#pragma once

#include "scene/spider_app.h"

void OnTick(SpiderApp& app);
// The frame as the record stands, drawn and shown: by the tick, every pointer
// move of a drag, and on resume.
void DrawAndPresent(SpiderApp& app);
void SetEffect(SpiderApp& app, Effect effect);
