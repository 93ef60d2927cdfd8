// A BMP picture's palette: up to 256 entries of 3 (OS/2 1.x) or 4 bytes.
#pragma once

#include <cstdint>

#include "BmpHeader.h"
#include "BmpJudge.h"

namespace tbd {

struct SPalette {
    RGBQUAD entries[256];  // past `count`: black, reserved 0
    uint32_t count = 0;
};

CStatus ReadPalette(CByteSource& src, const SBmpHeader& h, const SPixelFormat& f, SPalette& out);

}  // namespace tbd
