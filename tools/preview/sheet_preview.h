// `zuvo-preview sheet`: all ten effects side by side in one labelled picture,
// on a dark background so the glow reads as it does on a desktop; and
// `compare`: the same frames by both painters, side by side.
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

// In `compare`, effect e's row is row e: its frame drawn by Cairo in column
// kCairoColumn and by our own rasteriser in kOwnColumn, each a tile as in
// the sheet with the painter's name leading its label.
constexpr int kCompareColumns = 2;
constexpr int kCompareRows = kEffectCount;
constexpr int kCairoColumn = 0;
constexpr int kOwnColumn = 1;

// Draw every tile and write the PNG. Throw RunError or Interrupted; nothing
// is written then.
void SheetPreview(const SheetOptions& options);
void ComparePreview(const CompareOptions& options);

}  // namespace preview
