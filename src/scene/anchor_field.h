// The invisible field of anchor dots the silk hangs from, and the query for
// the ones nearest the focus point.
#pragma once

#include "scene/spider_app.h"

void RebuildAnchorField(SpiderApp& app);
void UpdateNeighbours(SpiderApp& app);
