// RLE8 and RLE4 decoding into the 8-bit index form (RLE8) or blue-green-red (RLE4).
#pragma once

#include "PixelDecode.h"

namespace tbd {

// Decodes the run-length stream from f.pixelOffset to the end of the file.
//
// - Pixels that a delta, end-of-line or end-of-bitmap code skips take palette index 0.
// - A run (encoded or absolute) that passes the end of its row is clipped at the row's end;
//   the bytes of an absolute run are still consumed.
// - Refused: pixels after the last row, a delta that leaves the picture, a stream that ends
//   before every row is written (without an end-of-bitmap code) or inside an absolute run.
//
// The stream is checked completely before the picture buffer is allocated, so its size is
// backed by data that really covers the picture.
CStatus DecodeRle(CByteSource& src, const SPixelFormat& f, const RGBQUAD* palette, SDecodedPixels& out);

}  // namespace tbd
