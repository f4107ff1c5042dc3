// `zuvo-preview frame`: one RenderFrame from a record set up by hand.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "options.h"

namespace preview {

// One RenderFrame of a record whose fields are set, on a fresh surface of
// its surfaceWidth x surfaceHeight, the drawing calls traced to `trace` when
// given. Returns the premultiplied pixels; the record's factory and surface
// are released again. Throws RunError.
std::vector<uint32_t> DrawFrame(SpiderApp& app, std::ostream* trace);

// Draws one frame on a fresh simulated desktop and writes the PNG and the
// trace the options ask for. Throws RunError or Interrupted; nothing is
// written then.
void FramePreview(const FrameOptions& options);

}  // namespace preview
