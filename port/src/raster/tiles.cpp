// The grid of changed squares of a canvas.
#include <algorithm>

#include "raster/raster.h"

namespace port::raster {

void SizeTiles(Tiles& tiles, int width, int height)
{
    constexpr int kTile = 1 << kTileShift;
    tiles.width = std::max(width, 0);
    tiles.height = std::max(height, 0);
    tiles.columns = (tiles.width + kTile - 1) >> kTileShift;
    tiles.rows = (tiles.height + kTile - 1) >> kTileShift;
    tiles.marks.assign(static_cast<size_t>(tiles.columns) * static_cast<size_t>(tiles.rows), 0);
}

void ClearTiles(Tiles& tiles)
{
    std::fill(tiles.marks.begin(), tiles.marks.end(), 0);
}

void MarkTiles(Tiles& tiles, const Box& box)
{
    const Box inside = Intersect(box, {0, 0, tiles.width, tiles.height});
    if (IsEmpty(inside)) {
        return;
    }
    const int first = inside.left >> kTileShift, last = (inside.right - 1) >> kTileShift;
    for (int row = inside.top >> kTileShift; row <= (inside.bottom - 1) >> kTileShift; ++row) {
        uint8_t* marks = tiles.marks.data() + static_cast<size_t>(row) * static_cast<size_t>(tiles.columns);
        std::fill(marks + first, marks + last + 1, 1);
    }
}

void MarkAllTiles(Tiles& tiles)
{
    std::fill(tiles.marks.begin(), tiles.marks.end(), 1);
}

void AddTiles(Tiles& tiles, const Tiles& from)
{
    if (from.marks.size() != tiles.marks.size()) {
        MarkAllTiles(tiles);
        return;
    }
    for (size_t k = 0; k < tiles.marks.size(); ++k) {
        tiles.marks[k] |= from.marks[k];
    }
}

void TileBoxes(const Tiles& tiles, std::vector<Box>& boxes)
{
    boxes.clear();
    for (int row = 0; row < tiles.rows; ++row) {
        const uint8_t* marks = tiles.marks.data() + static_cast<size_t>(row) * static_cast<size_t>(tiles.columns);
        const int top = row << kTileShift, bottom = std::min(tiles.height, (row + 1) << kTileShift);
        int column = 0;
        while (column < tiles.columns) {
            if (marks[column] == 0) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < tiles.columns && marks[column] != 0) {
                ++column;
            }
            boxes.push_back({first << kTileShift, top, std::min(tiles.width, column << kTileShift), bottom});
        }
    }
}

}  // namespace port::raster
