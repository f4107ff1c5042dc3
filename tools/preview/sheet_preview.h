// `zuvo-preview sheet`: all ten effects side by side in one labelled picture,
// on a dark background so the glow reads as it does on a desktop.
#pragma once

#include <cstdint>

#include "options.h"

namespace preview {

// Effect e's tile is at column e % kSheetColumns, row e / kSheetColumns: the
// frame, and under it a band with the effect's menu label.
constexpr int kSheetColumns = 5;
constexpr int kSheetRows = 2;
constexpr int kTileWidth = 560;
constexpr int kTileHeight = 427;
constexpr int kLabelHeight = 48;
constexpr uint32_t kSheetBackground = 0xFF0D1424u;  // opaque, 0xAARRGGBB

// Draws every tile and writes the PNG. Throws RunError or Interrupted;
// nothing is written then.
void SheetPreview(const SheetOptions& options);

}  // namespace preview
