// Reading a BMP file's headers into a plain description. Reading only turns bytes into
// fields (it fails only when the bytes cannot be parsed at all); whether the picture is
// acceptable is decided by the judge (BmpJudge.h).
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
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha, where the header has them
    uint64_t paletteOffset = 0;        // first byte after the headers and any masks
    uint32_t paletteEntryBytes = 4;
    uint64_t fileSize = 0;
};

CStatus ReadBmpHeader(CByteSource& src, SBmpHeader& out);

}  // namespace tbd
