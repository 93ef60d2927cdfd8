// Size arithmetic for pictures, done once in 64 bits with overflow checks and reused by the
// readers, the decoders and the writers.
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

// The number of stored rows of a BMP height, whose sign only gives the row order.
inline uint64_t RowCount(int32_t height) {
    return height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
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

}  // namespace tbd
