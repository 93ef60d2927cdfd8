// The one row layout: how the pixels of a row of 8-bit samples are laid out, from the decoders'
// variants to the canonical rows the stages pass on (Gray, Rgb).
#pragma once

#include <cstdint>

namespace tbd {

// Alpha is straight (the colour as it is, to be weighed by alpha) unless the layout says
// premultiplied (the colour already weighed, as TIFF's associated alpha stores it). CMYK is ink:
// 0 is none of it. Index: one palette index a pixel (the stage that turns rows gray maps it
// through its palette; GrayRow takes it as a gray level).
enum class ERowLayout { Gray, GrayAlpha, Rgb, Rgba, Bgr, Bgra, GrayAlphaPremultiplied, RgbaPremultiplied, Cmyk, Index };

// Bytes a pixel takes in a layout (8 bits a sample; Index: one palette index).
constexpr uint32_t BytesPerPixel(ERowLayout layout) {
    switch (layout) {
        case ERowLayout::Gray:
        case ERowLayout::Index: return 1;
        case ERowLayout::GrayAlpha:
        case ERowLayout::GrayAlphaPremultiplied: return 2;
        case ERowLayout::Rgb:
        case ERowLayout::Bgr: return 3;
        case ERowLayout::Rgba:
        case ERowLayout::Bgra:
        case ERowLayout::RgbaPremultiplied:
        case ERowLayout::Cmyk: return 4;
    }
    return 1;
}

}  // namespace tbd
