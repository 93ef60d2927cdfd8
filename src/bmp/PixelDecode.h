// Turns the stored pixels of a judged picture into palette indices (pictures of 8 bits and
// fewer, RLE included: one byte per pixel) or packed blue-green-red (16, 24 and 32 bits:
// three bytes per pixel). Rows stay in stored order and lose their padding.
#pragma once

#include "BmpJudge.h"
#include "ByteSource.h"
#include "DecodedPixels.h"

namespace tbd {

CStatus DecodePixels(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out);

}  // namespace tbd
