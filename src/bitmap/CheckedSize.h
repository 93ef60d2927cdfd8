// Size arithmetic for pictures, done once in 64 bits with overflow checks and reused by the
// reader, the decoders and the writer.
#pragma once

#include <cstdint>
#include <limits>

namespace tbd {

// a * b, or false when it does not fit in 64 bits.
inline bool CheckedMul(uint64_t a, uint64_t b, uint64_t& out) {
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return false;
    out = a * b;
    return true;
}

// a + b, or false when it does not fit in 64 bits.
inline bool CheckedAdd(uint64_t a, uint64_t b, uint64_t& out) {
    if (b > std::numeric_limits<uint64_t>::max() - a) return false;
    out = a + b;
    return true;
}

// Bytes in one stored row of `width` pixels at `bitCount` bits, padded to 4 bytes.
// Callers keep width <= 2^20 and bitCount <= 64, so this cannot overflow.
inline uint64_t PaddedRowBytes(uint64_t width, uint64_t bitCount) {
    return ((width * bitCount + 31) / 32) * 4;
}

// Bytes that hold the pixels of one row, without the padding.
inline uint64_t PackedRowBytes(uint64_t width, uint64_t bitCount) {
    return (width * bitCount + 7) / 8;
}

// The 8-bit output's layout for a width x height picture.
struct SOutputLayout {
    uint64_t rowBytes = 0;    // padded row
    uint64_t imageBytes = 0;  // rowBytes * height
    uint64_t fileBytes = 0;   // headers + palette + imageBytes
};

SOutputLayout OutputLayout(uint64_t width, uint64_t height);

}  // namespace tbd
