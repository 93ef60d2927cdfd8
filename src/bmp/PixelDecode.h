// Turns one stored row of an uncompressed picture into the row the pipeline takes: palette
// indices, one byte a pixel (pictures of 8 bits and fewer), or blue-green-red (16, 24 and 32
// bits), without the padding.
#pragma once

#include <cstdint>

#include "BmpJudge.h"

namespace tbd {

// `stored` holds the row's pixel bytes (PackedRowBytes of them at least); `out` gets
// width bytes of indices or 3 x width of blue-green-red. They may be the same memory for
// 8-bit and 24-bit rows, which are already in that form.
void DecodeStoredRow(const SPixelFormat& f, const uint8_t* stored, uint8_t* out);

// Whether a variant's stored rows are the pipeline's rows as they are (8-bit indices,
// 24-bit blue-green-red).
bool StoredRowIsDecoded(const SPixelFormat& f);

}  // namespace tbd
