// Judging a BMP header as read: whether the picture is acceptable, within the caller's size
// limits, and how its pixels are stored; the reason in words when it is not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BmpHeader.h"
#include "BmpVariants.h"
#include "Limits.h"

namespace tbd {

// One colour channel of a 16- or 32-bit pixel.
struct SChannel {
    uint32_t mask = 0;
    uint32_t shift = 0;  // position of the lowest mask bit
    uint32_t max = 0;    // mask >> shift: the channel's largest value
};

// The judged picture: everything a decoder needs.
struct SPixelFormat {
    uint32_t width = 0;
    uint32_t height = 0;  // number of stored rows
    const SBmpVariant* variant = nullptr;
    SChannel red, green, blue;   // 16- and 32-bit pictures
    uint32_t paletteEntries = 0; // entries to read from the palette offset (at most 2^bitCount)
    uint64_t pixelOffset = 0;
    uint64_t pixelBytesAvailable = 0;  // from pixelOffset to the end of the file
    uint64_t storedRowBytes = 0;       // padded row of an uncompressed picture

    uint32_t bitCount() const { return variant->bitCount; }
};

CStatus JudgeBmpHeader(const SBmpHeader& hdr, const SLimits& limits, SPixelFormat& out);

// What a BMP's first n bytes say of it, judged before the rest of a stream is read: its headers
// as JudgeBmpHeader judges them, but for what needs the file's size or the caller's limits.
// Bytes beyond the first n are unknown, not missing: a head too short for the headers is no
// reason to refuse.
CStatus JudgeBmpHead(const uint8_t* head, size_t n);

}  // namespace tbd
