#include "ThresholdMatrix.h"

namespace tbd {

void BuildThresholdMatrix(uint8_t m[8][8]) {
    m[0][0] = 0;
    for (int n = 1; n < 8; n *= 2) {
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                const uint8_t v = static_cast<uint8_t>(4 * m[r][c]);
                m[r][c] = v;
                m[r][c + n] = static_cast<uint8_t>(v + 2);
                m[r + n][c] = static_cast<uint8_t>(v + 3);
                m[r + n][c + n] = static_cast<uint8_t>(v + 1);
            }
        }
    }
}

}  // namespace tbd
