// The rank of a cell of a threshold map for the pixel at column x of row y (the map holds its
// values row by row: SThresholdMap::At).
#pragma once

#include <cstdint>

#include "ThresholdMaps.h"

namespace tbd {

inline uint32_t MapRank(const SThresholdMap& map, uint32_t x, uint32_t y) {
    return map.At(x, y);
}

}  // namespace tbd
