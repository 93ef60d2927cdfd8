// RLE8 and RLE4 decoding into palette indices, one byte per pixel.
#pragma once

#include "BmpJudge.h"
#include "ByteSource.h"
#include "DecodedPixels.h"

namespace tbd {

// Decodes the run-length stream from f.pixelOffset to the end of the file.
//
// - Pixels that a delta, end-of-line or end-of-bitmap code skips take palette index 0.
// - A run (encoded or absolute) that passes the end of its row is clipped at the row's end;
//   the bytes of an absolute run are still consumed.
// - Refused: pixels after the last row, a delta that leaves the picture, a stream that ends
//   before every row is written (without an end-of-bitmap code) or inside an absolute run.
//
// The stream is walked completely before the picture buffer is allocated, and the judge has
// held the picture to the pixels its stream size can back, so a few bytes cannot claim
// gigabytes.
CStatus DecodeRle(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out);

}  // namespace tbd
