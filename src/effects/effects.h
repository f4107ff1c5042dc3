// The nine effects drawn around the pointer, one file each. Every one is a
// stateless function of the record: time, focus point, window origin and
// scale. Frame composition calls them inside the fade layer.
#pragma once

#include "scene/spider_app.h"

void DrawCube(SpiderApp& app);
void DrawNebula(SpiderApp& app);
void DrawGears(SpiderApp& app);
void DrawTacticalLock(SpiderApp& app);
void DrawFireflies(SpiderApp& app);
void DrawHexShield(SpiderApp& app);
void DrawGyroscope(SpiderApp& app);
void DrawBubbles(SpiderApp& app);
void DrawPlanet(SpiderApp& app);
