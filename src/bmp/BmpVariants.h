// The BMP variants this library decodes: one row per (encoding, bit count), read by the judge
// to accept a picture and by the pixel decoder to pick its decoder.
#pragma once

#include <cstdint>

namespace tbd {

enum class EEncoding { Rgb, Rle8, Rle4, Bitfields };

enum class EDecoder {
    PackedIndices,  // 1, 2 or 4 bits per pixel: palette indices, several to a byte
    ByteIndices,    // 8 bits per pixel: one palette index per byte
    Masked16,       // 16-bit pixels, channels by mask
    Bgr24,          // blue, green, red bytes
    Masked32,       // 32-bit pixels, channels by mask
    Rle8,
    Rle4,
};

struct SBmpVariant {
    EEncoding encoding;
    uint32_t bitCount;
    EDecoder decoder;
    bool indexed;     // pixels are palette indices
    bool compressed;  // a run-length stream, whose size says nothing about the picture's
};

// The variant for an encoding at a bit count, or null when that pair is not a BMP variant.
const SBmpVariant* FindBmpVariant(EEncoding encoding, uint32_t bitCount);

// Why an encoding refuses a bit count it has no variant for.
const char* BitCountMismatch(EEncoding encoding);

}  // namespace tbd
