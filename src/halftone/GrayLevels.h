// Gray levels beyond two: an output of L levels (2 to 256) holds level k as the gray
// round(255 k / (L - 1)), halves rounded up, so 0 is black, L - 1 white, and 4 and 16 levels
// are PNG's and TIFF's 2- and 4-bit grays exactly. And the strength of a method, in steps of
// 1/65536 so that every rule built on it is integer arithmetic.
#pragma once

#include <cstdint>
#include <string>

#include "GrayRules.h"
#include "KeptText.h"

namespace tbd {

constexpr uint32_t kMinLevels = 2, kMaxLevels = 256;

// From this many levels up the linear rule's rows hold luminance coded as sRGB
// (EGrayRule::LinearCoded): 4 levels lose a little in light that way (bench/quality.py: astronaut
// 0.039 to 0.045), 16 gain in both light and Oklab (the ramp's Oklab error 0.21 to 0.006).
constexpr uint32_t kCodedLightLevels = 8;

// The range as refusals write it.
inline std::string LevelsRange() { return LimitText(kMinLevels) + " to " + LimitText(kMaxLevels); }

inline uint8_t LevelGray(uint32_t level, uint32_t levels) {
    return static_cast<uint8_t>((510 * level + levels - 1) / (2 * (levels - 1)));
}

// The gray of every level, table[k] for k < levels.
inline void LevelGrayTable(uint32_t levels, uint8_t table[256]) {
    for (uint32_t k = 0; k < levels; ++k) table[k] = LevelGray(k, levels);
}

// Where each level lies in rows of gray made by `rule`: its gray, but for the linear rule,
// whose rows hold light, the light of its gray (GrayLevelTable). Rising, 0 to 255.
inline void LevelValueTable(EGrayRule rule, uint32_t levels, uint8_t table[256]) {
    uint8_t light[256];
    GrayLevelTable(rule, light);
    for (uint32_t k = 0; k < levels; ++k) table[k] = light[LevelGray(k, levels)];
}

// Strength 1: the whole error, or the map's whole spread.
constexpr uint32_t kFullStrength = 65536;
constexpr double kMinStrength = 0, kMaxStrength = 1;

// A strength from 0 to 1 in steps of 1/65536, rounded; out of range or not a number: clamped
// to the nearest end (not a number: 1).
inline uint32_t StrengthSteps(double strength) {
    if (!(strength < kMaxStrength)) return kFullStrength;
    if (!(strength > kMinStrength)) return 0;
    return static_cast<uint32_t>(strength * kFullStrength + 0.5);
}

}  // namespace tbd
