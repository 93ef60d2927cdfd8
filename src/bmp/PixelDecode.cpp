/*
 * Converts a stored row by the decoder its variant names: plain copies for bytes already in final
 * form, bit extraction for packed indices, and mask, shift and scale for 16-bit and 32-bit pixels.
 * No state is kept between rows, so rows can be decoded in any order.
 */
#include "PixelDecode.h"

#include <cstring>

#include "ByteOrder.h"

namespace tbd {
namespace {

// Scales a channel to 0..255, rounding down: 16 of a maximum 31 gives 4080 / 31 = 131. The 64-bit
// value keeps the product from overflowing for wide masks, and c.max must not be zero.
uint8_t Expand(uint32_t pixel, const SChannel& c) {
    const uint64_t v = (pixel & c.mask) >> c.shift;
    return static_cast<uint8_t>(v * 255 / c.max);
}

// A masked pixel as blue, green, red.
void ExpandToBgr(uint32_t pixel, const SPixelFormat& f, uint8_t* bgr) {
    bgr[0] = Expand(pixel, f.blue);
    bgr[1] = Expand(pixel, f.green);
    bgr[2] = Expand(pixel, f.red);
}

// With these masks the little-endian bytes already lie as blue, green, red, so the row loop can
// copy them without scaling.
bool IsDefault32(const SPixelFormat& f) {
    return f.red.mask == 0xFF0000 && f.green.mask == 0x00FF00 && f.blue.mask == 0x0000FF;
}

}  // namespace

bool StoredRowIsDecoded(const SPixelFormat& f) {
    return f.variant->decoder == EDecoder::ByteIndices || f.variant->decoder == EDecoder::Bgr24;
}

void DecodeStoredRow(const SPixelFormat& f, const uint8_t* stored, uint8_t* out) {
    const uint32_t w = f.width;
    switch (f.variant->decoder) {
        case EDecoder::ByteIndices:
            if (out != stored) std::memcpy(out, stored, w);
            return;
        case EDecoder::Bgr24:
            if (out != stored) std::memcpy(out, stored, size_t{w} * 3);
            return;
        case EDecoder::PackedIndices: {
            const uint32_t bc = f.bitCount();
            const uint32_t mask = (1u << bc) - 1;
            for (uint32_t x = 0; x < w; ++x) {
                const uint64_t bit = uint64_t{x} * bc;
                // The leftmost pixel sits in the highest bits. At 2 bits, x = 5 starts at bit 10:
                // byte 1, shift 8 - 2 - 2 = 4.
                const uint32_t shift = 8 - bc - static_cast<uint32_t>(bit % 8);
                out[x] = static_cast<uint8_t>((stored[bit / 8] >> shift) & mask);
            }
            return;
        }
        case EDecoder::Masked16:
            for (uint32_t x = 0; x < w; ++x, out += 3) ExpandToBgr(ReadLE16(stored + 2 * uint64_t{x}), f, out);
            return;
        case EDecoder::Masked32:
            if (IsDefault32(f)) {
                for (uint32_t x = 0; x < w; ++x, stored += 4, out += 3) {
                    out[0] = stored[0];
                    out[1] = stored[1];
                    out[2] = stored[2];
                }
            } else {
                for (uint32_t x = 0; x < w; ++x, out += 3) ExpandToBgr(ReadLE32(stored + 4 * uint64_t{x}), f, out);
            }
            return;
        case EDecoder::Rle8:
        case EDecoder::Rle4: return;  // run-length streams are walked by CRleRows
    }
}

}  // namespace tbd
