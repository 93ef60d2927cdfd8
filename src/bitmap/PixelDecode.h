// Turns the stored pixels of a judged picture into one of the two forms the halftoning
// knows: 8-bit palette indices (one byte per pixel) or packed blue-green-red (three bytes
// per pixel). Rows stay in stored order and lose their padding.
#pragma once

#include "BmpHeader.h"
#include "Buffer.h"

namespace tbd {

struct SDecodedPixels {
    ByteBuffer pixels;
    bool indexed = false;  // true: one index byte per pixel; false: B, G, R per pixel
};

// `palette` holds f.paletteEntries entries.
CStatus DecodePixels(CByteSource& src, const SPixelFormat& f, const RGBQUAD* palette, SDecodedPixels& out);

}  // namespace tbd
