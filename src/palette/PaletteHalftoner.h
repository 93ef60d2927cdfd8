// One picture's halftone of colour rows (red, green, blue) to a palette's indices, as a
// halftoner of the chain: colour error diffusion for the diffusion methods, the pattern dither
// for the ordered ones (threshold's one-cell map makes it the nearest colour everywhere).
#pragma once

#include <memory>

#include "ColourSpaces.h"
#include "GamutMap.h"
#include "GrayRules.h"
#include "Methods.h"
#include "Palette.h"
#include "Status.h"

namespace tbd {

struct SColourHalftone {
    const SDevicePalette* palette = nullptr;
    EMatchSpace space = EMatchSpace::Linear;
    EChannelOrder order = EChannelOrder::Rgb;  // of the rows' three bytes
    // Map: colours are moved into the inks' hull before halftoning (GamutMap.h); Clip: each
    // channel is only clamped to 0..1.
    EGamut gamut = EGamut::Map;
};

// The method, strength, serpentine rows and threads are `how`'s; its levels are the palette's.
// The module's method and inversion are refused: they are for black and white and gray levels.
CStatus StartColourHalftoner(const SHalftone& how, const SColourHalftone& colours, size_t width, size_t height,
                             std::unique_ptr<CHalftoner>& out);

}  // namespace tbd
