// Rows of dots packed eight to a byte, the first dot in the most significant bit, as 1-bit
// pictures store them: a dot is set where its byte is not zero. Eight bytes at a time without
// a branch on the dots (a dithered row's dots are as good as random, and a branch on each is
// mispredicted every other time): each byte is folded to its lowest bit, and one
// multiplication gathers the eight bits into the top byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tbd {

inline uint8_t PackEightDots(const uint8_t* dots) {
    uint64_t x;
    std::memcpy(&x, dots, sizeof x);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    x = __builtin_bswap64(x);  // the first dot in the lowest byte
#endif
    x |= x >> 4;
    x |= x >> 2;
    x |= x >> 1;
    x &= 0x0101010101010101u;
    return static_cast<uint8_t>((x * 0x8040201008040201u) >> 56);
}

// width dots into (width + 7) / 8 bytes, the last byte's spare bits zero.
inline void PackDots(const uint8_t* dots, size_t width, uint8_t* out) {
    const size_t whole = width / 8;
    for (size_t b = 0; b < whole; ++b) out[b] = PackEightDots(dots + 8 * b);
    if (whole * 8 == width) return;
    uint8_t last[8] = {};
    std::memcpy(last, dots + 8 * whole, width - 8 * whole);
    out[whole] = PackEightDots(last);
}

}  // namespace tbd
