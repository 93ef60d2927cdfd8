// Gray levels from colours: one byte per pixel, 0 black to 255 white.
//
// - mean:   (b + g + r) / 3, truncated: the three channels weigh the same (the default);
// - rec601: 0.299 r + 0.587 g + 0.114 b, rounded (the luma of television and JPEG);
// - rec709: 0.2126 r + 0.7152 g + 0.0722 b, rounded (the luma of sRGB's primaries);
// - linear: the sRGB values decoded to linear light, weighted as rec709 and stored as a level
//   of linear light, so that a dither's mix of black and white has the brightness the eye
//   sees in the original. A gray level itself is decoded the same way.
// - linear-coded (no choice of its own: the linear rule's for many gray levels): the same
//   luminance coded back as an sRGB value, which keeps the dark tones' steps that a level of
//   light rounds away (sRGB 1 to 6 are all light 0); the halftone moves it onto its levels
//   (Methods.cpp). A gray level is itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tbd {

enum class EGrayRule { Mean, Rec601, Rec709, Linear, LinearCoded };

enum class EChannelOrder { Bgr, Rgb };

// Gray levels of n pixels of three bytes each.
void GrayFromColour(EGrayRule rule, EChannelOrder order, const uint8_t* pixels, uint8_t* gray, size_t n);

// The gray level of one colour.
uint8_t GrayOfColour(EGrayRule rule, uint8_t red, uint8_t green, uint8_t blue);

// What the rule makes of a pixel that is a gray level already: the level itself, but for the
// linear rule, which decodes it to linear light. For planes held as levels or indices.
void GrayLevelTable(EGrayRule rule, uint8_t table[256]);

// The light of an sRGB value in 1/65535 (the linear rule's decoding).
uint16_t LightOfGray(uint8_t gray);

// out[i] = table[in[i]]; in and out may be the same plane.
void MapThroughTable(const uint8_t table[256], const uint8_t* in, uint8_t* out, size_t n);

}  // namespace tbd
