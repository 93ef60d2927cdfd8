// Ordered dithering of a gray plane against a threshold map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Status.h"
#include "ThresholdMaps.h"

namespace tbd {

// Writes 255 (white) where the map whitens the gray level and 0 elsewhere, or the reverse
// when `invert`, for `rows` rows of `width` pixels. Rows are counted from the plane's first
// row, so the pattern is anchored there. `gray` and `out` may be the same plane.
CStatus DitherOrdered(const SThresholdMap& map, const uint8_t* gray, uint8_t* out, size_t width, size_t rows,
                      bool invert);

}  // namespace tbd
