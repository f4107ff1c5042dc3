// The grid of changed squares of a canvas.
#include <algorithm>

#include "raster/raster.h"

namespace port::raster {

// A negative size counts as 0 and leaves an empty grid. The column and row counts round up, so a
// partly filled last square still gets a mark: were kTile 16, a width of 33 would give (33 + 15) /
// 16 = 3 columns. The marks start out at 0, whatever they held before.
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
    // The box is clipped to the canvas before any shift, which keeps the row and column indexes
    // below inside the marks.
    const int left = std::max(box.left, 0), right = std::min(box.right, tiles.width);
    const int top = std::max(box.top, 0), bottom = std::min(box.bottom, tiles.height);
    if (left >= right || top >= bottom) {
        return;
    }
    // The right and bottom edges are exclusive, so a box that ends exactly on a square's border
    // leaves the next square unmarked.
    const int first = left >> kTileShift, last = (right - 1) >> kTileShift;
    for (int row = top >> kTileShift; row <= (bottom - 1) >> kTileShift; ++row) {
        uint8_t* marks = tiles.marks.data() + static_cast<size_t>(row) * static_cast<size_t>(tiles.columns);
        for (int column = first; column <= last; ++column) {
            marks[column] = 1;
        }
    }
}

void MarkAllTiles(Tiles& tiles)
{
    std::fill(tiles.marks.begin(), tiles.marks.end(), 1);
}

void AddTiles(Tiles& tiles, const Tiles& from)
{
    // Grids with different numbers of marks can't be paired square by square, so the whole target
    // counts as changed.
    if (from.marks.size() != tiles.marks.size()) {
        MarkAllTiles(tiles);
        return;
    }
    for (size_t k = 0; k < tiles.marks.size(); ++k) {
        tiles.marks[k] |= from.marks[k];
    }
}

// Joins each run of neighbouring marked squares in a row into one box, but never joins rows: marks
// 0 1 1 0 give a single box from column 1 up to column 3.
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
            // Here column is one past the run. The last square may reach beyond the canvas, hence
            // the cut to its width.
            boxes.push_back({first << kTileShift, top, std::min(tiles.width, column << kTileShift), bottom});
        }
    }
}

}  // namespace port::raster
