// One frame into the surface, and the drawing helpers every effect shares.
//
// A screen point P is drawn at ((P.x - windowLeft) / scale, (P.y - windowTop)
// / scale) under a uniform scale transform: offsets added before that
// conversion are screen pixels, lengths added after it are surface units
// that grow with the monitor's DPI.
#pragma once

#include <cstdint>

#include "scene/spider_app.h"

void RenderFrame(SpiderApp& app);
// Whether the frame as the record stands is only the clear: a cursor effect
// faded out. RenderFrame draws nothing more then, and the tick need not show
// it again.
bool FrameIsEmpty(const SpiderApp& app);
void DrawPolyline(SpiderApp& app, const D2D1_POINT_2F* points, uint32_t count, D2D1_COLOR_F colour, float width);
void DrawGlow(SpiderApp& app, D2D1_POINT_2F centre, float radius, D2D1_COLOR_F colour, float intensity);

// v - floor(v): in [0, 1) also for negative v.
float Fract(float v);
// Per-item pseudo-random value in [0, 1), wholly in single precision.
float SinHash(float x, float k);
// Hash n (1 to 5) of item i: SinHash(step · i, factor) with the n-th of the
// (step, factor) pairs the effects share.
float ItemHash(int n, int i);
// The surface point of a screen point.
D2D1_POINT_2F SurfacePoint(const SpiderApp& app, float screenX, float screenY);
