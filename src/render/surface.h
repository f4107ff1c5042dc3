// The off-screen surface: a DIB section in a memory DC with a Direct2D DC
// render target and every brush, stroke style and layer drawn with. All of
// it is created together and released together.
#pragma once

#include "scene/spider_app.h"

void CreateSurface(SpiderApp& app);
void ReleaseSurface(SpiderApp& app);
// Whether the window took the surface.
bool Present(SpiderApp& app);
// Presents only a surface that holds a finished frame: a surface just built
// is still empty, and showing it would flash the window blank. Remembers
// whether the window now shows an empty frame.
void PresentDrawn(SpiderApp& app);
