// A colour as the pictures and palettes store it: 8-bit sRGB-coded red, green and blue.
#pragma once

#include <cstdint>

namespace tbd {

struct SColour {
    uint8_t r, g, b;
};

inline bool operator==(SColour a, SColour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(SColour a, SColour b) { return !(a == b); }

}  // namespace tbd
