// Ordered dithering over the full range, to two or more gray levels. With M the rank of a
// pixel's cell in its map (0 to T - 1, T the map's cells) and g its gray:
//   two levels: white exactly when 255 M + 127 < g T, so g whitens round(g T / 255) cells of
//   every tile: 0 none, 255 all;
//   L levels: s = g (L - 1), q = floor(s / 255), r = s - 255 q; the pixel is level q + 1 where
//   q < L - 1 and 255 M + 127 < r T, else level q (a gray that is exactly a level stays it).
// Strength pulls the map's thresholds towards the middle: the rule is r > X with
//   X = 127.5 + strength x ((255 M + 127) / T - 127.5),
// so strength 1 is the rule above and 0 the nearest level everywhere (r >= 128 rounds up).
// Two levels are the L = 2 case of the same rule. The pattern is anchored at the first row
// the object is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Buffer.h"
#include "Status.h"
#include "ThresholdMaps.h"

namespace tbd {

class CFullRangeOrdered {
public:
    // levels: 2 to 256; strength in 1/65536 (kFullStrength: the rule as written);
    // levelBytes: what each level is written as (levels entries), or null for the level
    // numbers 0 to levels - 1.
    CStatus Start(const SThresholdMap& map, size_t width, uint32_t levels, uint32_t strength,
                  const uint8_t* levelBytes);
    // The next `rows` rows of `width` gray levels (back to back) into as many output bytes;
    // `gray` and `out` may be the same plane.
    void Run(const uint8_t* gray, uint8_t* out, size_t rows);

private:
    ByteBuffer m_thresholds;  // per row phase of the map, one threshold of r per column
    size_t m_width = 0, m_phases = 1, m_row = 0;
    uint32_t m_levels = 2;
    bool m_levelNumbers = true;
    uint8_t m_bytes[256] = {};
};

// The threshold of r that a cell of rank `rank` of a `cells`-cell map sets at `strength`:
// the level goes up exactly when r > the threshold. From 0 to 254.
uint8_t FullRangeThreshold(uint32_t rank, uint32_t cells, uint32_t strength);

}  // namespace tbd
