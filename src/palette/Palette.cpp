/*
 * Compares each palette entry, native and measured, with the gray LevelGray gives for its index,
 * so a single differing entry makes the answer 0.
 */
#include "Palette.h"

#include "GrayLevels.h"

namespace tbd {

uint32_t GrayRampLevels(const SDevicePalette& palette) {
    const uint32_t n = palette.count;
    if (n < kMinLevels || n > kMaxLevels) return 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t v = LevelGray(k, n);
        const SColour level{v, v, v};
        if (palette.native[k] != level || palette.measured[k] != level) return 0;
    }
    return n;
}

}  // namespace tbd
