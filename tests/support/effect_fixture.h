// A recorded surface for drawing one cursor effect on its own.
#pragma once

#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/trace.h"

// At scale 1, with the window's corner at desktop (100, 50) and the pointer
// resting at (400, 250): the focus is surface point (300, 200) unless the
// test places it elsewhere.
template <void (*DrawEffect)(SpiderApp&)>
class EffectTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        Place({100.0f, 50.0f}, {400.0f, 250.0f});
    }
    void Place(D2D1_POINT_2F windowCorner, D2D1_POINT_2F focus)
    {
        app.windowLeft = windowCorner.x;
        app.windowTop = windowCorner.y;
        app.focusX = focus.x;
        app.focusY = focus.y;
        app.scale = 1.0f;
    }
    // The calls of one pass of the effect, without BeginDraw and EndDraw.
    std::vector<std::string> Draw()
    {
        return TraceOf(app, DrawEffect);
    }
    std::vector<std::string> Draw(float t)
    {
        app.animTime = t;
        return Draw();
    }
    // The focus on the surface.
    D2D1_POINT_2F Centre() const
    {
        return {(app.focusX - app.windowLeft) / app.scale, (app.focusY - app.windowTop) / app.scale};
    }
};
