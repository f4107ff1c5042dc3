// `zuvo-preview frame`: one RenderFrame from a record set up by hand.
#pragma once

#include "options.h"

namespace preview {

// Draws one frame on a fresh simulated desktop and writes the PNG and the
// trace the options ask for. Throws RunError; nothing is written then.
void FramePreview(const FrameOptions& options);

}  // namespace preview
