// The 8x8 ordered-dither (Bayer) threshold matrix, values 0..63, each once.
#pragma once

#include <cstdint>

namespace tbd {

// Fills m by the recursive construction: M1 = [0]; M2n has the quadrants
// 4Mn (top left), 4Mn + 2 (top right), 4Mn + 3 (bottom left), 4Mn + 1 (bottom right).
void BuildThresholdMatrix(uint8_t m[8][8]);

}  // namespace tbd
