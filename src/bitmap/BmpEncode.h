// Writes a picture held in one of the two in-memory forms (8-bit indexed with its palette,
// or 24-bit blue-green-red) as a standard BMP: 40-byte header, BI_RGB, rows padded to 4
// bytes. The size and offset fields are computed from what is written.
#pragma once

#include "BmpRecords.h"
#include "ByteSource.h"
#include "Status.h"

namespace tbd {

struct SEncodeInput {
    const BITMAPFILEHEADER* fileHeader;  // bfType and the reserved fields are written as held
    const BITMAPINFOHEADER* infoHeader;  // biBitCount 8 or 24; dimensions, resolutions, colour counts as held
    const RGBQUAD* palette;
    uint32_t paletteEntries;
    const uint8_t* pixels;               // rows back to back, no padding
};

CStatus EncodeBmp(const SEncodeInput& in, CByteSink& sink);

}  // namespace tbd
