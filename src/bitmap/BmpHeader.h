// Reading a BMP file's headers into a plain description, and judging that description.
// Reading only turns bytes into fields (it fails only when the bytes cannot be parsed at all);
// judging decides whether the picture is acceptable and how its pixels are stored, and gives
// the reason when it is not.
#pragma once

#include <cstdint>

#include "BmpRecords.h"
#include "ByteSource.h"
#include "Status.h"

namespace tbd {

enum class EHeaderKind {
    Core,     // OS/2 1.x, 12 bytes, 16-bit dimensions, 3-byte palette entries
    Os2V2,    // OS/2 2.x, 16 to 64 bytes
    Windows,  // 40, 52, 56, 108 or 124 bytes
};

// The headers as read. Fields a shorter header lacks are 0.
struct SBmpHeader {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;  // biSize is the header's real size
    EHeaderKind kind = EHeaderKind::Windows;
    bool masksRead = false;       // colour masks were present (inside or after the header)
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint64_t paletteOffset = 0;   // first byte after the headers and any masks
    uint32_t paletteEntryBytes = 4;
    uint64_t fileSize = 0;
};

enum class EEncoding { Rgb, Rle8, Rle4, Bitfields };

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
    bool topDown = false;
    uint32_t bitCount = 0;
    EEncoding encoding = EEncoding::Rgb;
    SChannel red, green, blue;   // 16- and 32-bit pictures
    uint32_t paletteEntries = 0; // entries to read from paletteOffset (at most 2^bitCount)
    uint64_t pixelOffset = 0;
    uint64_t pixelBytesAvailable = 0;  // from pixelOffset to the end of the file
    uint64_t storedRowBytes = 0;       // padded row of an uncompressed picture
};

CStatus ReadBmpHeader(CByteSource& src, SBmpHeader& out);
CStatus JudgeBmpHeader(const SBmpHeader& hdr, SPixelFormat& out);

}  // namespace tbd
