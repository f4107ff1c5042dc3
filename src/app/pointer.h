// The pointer on the overlay: the hub can be grabbed and dragged; everywhere
// else, and in the effects around the pointer, clicks pass through.
#pragma once

#include "scene/spider_app.h"

bool HitsHub(const SpiderApp& app, int x, int y);
void EndDrag(SpiderApp& app);
void StartDrag(SpiderApp& app);
void MoveDrag(SpiderApp& app);
void ReleaseDrag(SpiderApp& app);
// Keeps the window transparent to the mouse unless the pointer is over the
// hub or the hub is being dragged; touches the style only on a change.
void UpdateMouseTransparency(SpiderApp& app);
