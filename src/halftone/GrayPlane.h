// The canonical form every reader delivers: a plane of gray levels, one byte per pixel, and
// the conversion of decoded rows into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Buffer.h"
#include "GrayRules.h"
#include "Limits.h"

namespace tbd {

struct SGrayPlane {
    ByteBuffer pixels;  // rows back to back, no padding
    uint32_t width = 0;
    uint32_t height = 0;
    bool bottomUp = false;  // the plane's first row is the picture's bottom row (a bottom-up BMP)
};

// Row y counted from the top of the picture.
inline const uint8_t* TopRow(const SGrayPlane& p, uint32_t y) {
    return p.pixels.get() + uint64_t{p.bottomUp ? p.height - 1 - y : y} * p.width;
}

// How colours become gray: the rule, and the paper that transparent pixels show.
struct STone {
    EGrayRule rule = EGrayRule::Mean;
    bool blackBackground = false;  // white paper unless asked
};

// What a reader of a picture into a gray plane is asked for: the size limits, how colours
// become gray, and how many threads it may use for one picture (0: as many as help).
struct SReadOptions {
    SLimits limits;
    STone tone;
    unsigned threads = 0;
    bool paletteColours = false;  // 8-bit BMP pictures: gray from the palette's colours, not the index
};

// The layouts of decoded 8-bit rows. Index: one palette index a pixel (the stage that turns
// rows gray maps it through its palette; GrayRow takes it as a gray level).
enum class ERowLayout { Gray, GrayAlpha, Rgb, Rgba, Bgr, Bgra, Index };

// Checks width x height against the limits for a picture held whole (streamBytes: the
// compressed data of a compressed picture, or null) and allocates the plane.
CStatus AllocatePlane(const SLimits& limits, uint32_t width, uint32_t height, const uint64_t* streamBytes,
                      SGrayPlane& out);

// Gray levels of one decoded row, alpha composited over the background first.
void GrayRow(const STone& tone, ERowLayout layout, const uint8_t* row, uint8_t* gray, size_t width);

// A 16-bit sample as an 8-bit one, rounded: (v x 255 + 32767) / 65535.
// One row of a two-level plane (0 black, anything else white) as 1-bit pixels, the first in
// the high bit of each byte: a set bit is white, or black with `blackIsOne`; the last byte's
// unused bits are clear. `out` holds (width + 7) / 8 bytes.
void PackTwoLevelRow(const uint8_t* row, uint32_t width, bool blackIsOne, uint8_t* out);

inline uint8_t EightBitOf(uint32_t v16) { return static_cast<uint8_t>((v16 * 255 + 32767) / 65535); }

}  // namespace tbd
