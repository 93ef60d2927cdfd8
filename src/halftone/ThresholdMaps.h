// Threshold maps for ordered dithering, held as data: a pixel at column x of row y is white
// exactly when gray x levels / 256 (integer division) > the map's value at (x mod width,
// y mod height). Each map holds every value from 0 to levels - 1 once, so a flat gray g
// whitens (g x levels) / 256 pixels of every tile.
#pragma once

#include <cstdint>

namespace tbd {

struct SThresholdMap {
    uint32_t width;   // the tile's extent along x (columns)
    uint32_t height;  // along y (rows)
    uint32_t levels;
    const uint16_t* values;  // row by row: the value for column x of row y at values[y * width + x]

    uint32_t At(uint32_t x, uint32_t y) const { return values[(y % height) * width + x % width]; }
};

// The recursive ordered-dither (Bayer) matrices: M1 = [0]; M2n has the quadrants 4Mn (top
// left), 4Mn + 2 (top right), 4Mn + 3 (bottom left), 4Mn + 1 (bottom right), and the pixel at
// (x, y) takes M[x][y]: the matrix's row is chosen by the column, its column by the row (so
// the first column of pixels reads the matrix's first row, 0 32 8 40 2 34 10 42 for M8).
extern const SThresholdMap kBayerMap2;
extern const SThresholdMap kBayerMap4;
extern const SThresholdMap kBayerMap8;
extern const SThresholdMap kBayerMap16;
// One threshold for every pixel: white from gray 128 up.
extern const SThresholdMap kHalfwayMap;

// The gray level a pixel must exceed to be white under entry `value` of a map with `levels`
// levels: gray > t exactly when gray x levels / 256 > value (255 where no gray is enough).
uint8_t EightBitThreshold(uint32_t value, uint32_t levels);

}  // namespace tbd
