#include "ThresholdMaps.h"

namespace tbd {
namespace {

// Stored row by row, pixel row y and column x at [y * N + x] = M[x][y]: the transpose of M,
// which is built by the same recursion with the +2 and +3 quadrants swapped.
template <uint32_t N>
struct SBayer {
    uint16_t values[N * N];
    constexpr SBayer() : values() {
        for (uint32_t n = 1; n < N; n *= 2) {
            for (uint32_t y = 0; y < n; ++y) {
                for (uint32_t x = 0; x < n; ++x) {
                    const uint16_t v = static_cast<uint16_t>(4 * values[y * N + x]);
                    values[y * N + x] = v;
                    values[y * N + x + n] = static_cast<uint16_t>(v + 3);
                    values[(y + n) * N + x] = static_cast<uint16_t>(v + 2);
                    values[(y + n) * N + x + n] = static_cast<uint16_t>(v + 1);
                }
            }
        }
    }
};

constexpr SBayer<2> kBayer2;
constexpr SBayer<4> kBayer4;
constexpr SBayer<8> kBayer8;
constexpr SBayer<16> kBayer16;
constexpr uint16_t kHalfway[1] = {0};

}  // namespace

constexpr SThresholdMap kBayerMap2 = {2, 2, 4, kBayer2.values};
constexpr SThresholdMap kBayerMap4 = {4, 4, 16, kBayer4.values};
constexpr SThresholdMap kBayerMap8 = {8, 8, 64, kBayer8.values};
constexpr SThresholdMap kBayerMap16 = {16, 16, 256, kBayer16.values};
constexpr SThresholdMap kHalfwayMap = {1, 1, 2, kHalfway};

uint8_t EightBitThreshold(uint32_t value, uint32_t levels) {
    // gray x levels / 256 > value  <=>  gray x levels >= 256 (value + 1)  <=>  gray > t with
    // t = ceil(256 (value + 1) / levels) - 1.
    const uint32_t t = (256 * (value + 1) + levels - 1) / levels - 1;
    return static_cast<uint8_t>(t > 255 ? 255 : t);
}

}  // namespace tbd
