// Writes a picture as a standard BMP: 40-byte header, BI_RGB, rows padded to 4 bytes, at 24
// bits (blue-green-red), 8 bits (palette indices) or 1 bit (two-level). The size and offset
// fields are computed from what is written (BmpLayout).
#pragma once

#include <cstddef>
#include <cstdint>

#include "BmpRecords.h"
#include "ByteSource.h"
#include "Status.h"

namespace tbd {

// The sizes of a BMP file, computed once.
struct SBmpLayout {
    uint64_t packedRowBytes = 0;  // pixel bytes of one row
    uint64_t rowBytes = 0;        // the same, padded to 4 bytes
    uint64_t imageBytes = 0;      // rowBytes x rows
    uint64_t pixelOffset = 0;     // headers and palette
    uint64_t fileBytes = 0;
};

// Fails with TooLarge when the file would not fit the format's 32-bit size fields.
CStatus BmpLayout(uint64_t width, uint64_t rows, uint32_t bitCount, uint32_t paletteEntries, SBmpLayout& out);

struct SEncodeInput {
    const BITMAPFILEHEADER* fileHeader;  // bfType and the reserved fields are written as held
    const BITMAPINFOHEADER* infoHeader;  // biBitCount 1, 8 or 24; dimensions (the height's sign is
                                         // the row order), planes, resolutions, colour counts as held
    const RGBQUAD* palette;
    uint32_t paletteEntries;
    // The first row to store and the distance to the next one (negative to store the rows of
    // a picture held top first bottom-up). 24 bits: three bytes per pixel; 8 bits: one index
    // per pixel; 1 bit: one byte per pixel, 0 for index 0 and anything else for index 1.
    const uint8_t* firstRow;
    ptrdiff_t rowStride;
};

CStatus EncodeBmp(const SEncodeInput& in, CByteSink& sink);

}  // namespace tbd
