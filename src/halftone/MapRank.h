// The rank of a cell of a threshold map, the one place that knows how a map's values are
// stored: cell [x mod width][y mod height] for the pixel at column x of row y.
#pragma once

#include <cstdint>

#include "ThresholdMaps.h"

namespace tbd {

inline uint32_t MapRank(const SThresholdMap& map, uint32_t x, uint32_t y) {
    return map.values[(x % map.width) * map.height + y % map.height];
}

}  // namespace tbd
