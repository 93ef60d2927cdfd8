// A whole BMP picture from a byte source: headers read, judged against the limits, palette
// and pixels decoded.
#pragma once

#include "BmpHeader.h"
#include "BmpJudge.h"
#include "BmpPalette.h"
#include "DecodedPixels.h"

namespace tbd {

struct SDecodedBmp {
    SBmpHeader header;    // as read
    SPixelFormat format;  // as judged
    SPalette palette;     // of an indexed picture
    SDecodedPixels pixels;
};

CStatus DecodeBmp(CByteSource& src, const SLimits& limits, SDecodedBmp& out);

// True when the bytes start like a BMP file.
bool LooksLikeBmp(const uint8_t* head, size_t n);

}  // namespace tbd
