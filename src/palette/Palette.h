// A palette: up to 256 colours in the order the output numbers them (its native indices),
// each with the colour the output holds and the colour the device shows, which may differ:
// e-paper inks look darker and duller than their nominal colours. Matching and error use the
// measured colour; the output is the native index (and, where the format holds colours, the
// native colour).
#pragma once

#include <cstdint>

#include "Colour.h"

namespace tbd {

constexpr uint32_t kMinPaletteColours = 2, kMaxPaletteColours = 256;

struct SDevicePalette {
    uint32_t count = 0;
    SColour native[kMaxPaletteColours] = {};
    SColour measured[kMaxPaletteColours] = {};
};

// L when the palette is the L-level gray ramp of GrayLevels.h (native and measured alike, in
// order from black), else 0: such a palette is dithered as gray levels.
uint32_t GrayRampLevels(const SDevicePalette& palette);

}  // namespace tbd
