// Rows of pixels as the picture stages pass them on: 8-bit samples as stored in the picture
// (sRGB-coded, 0 black to 255 white), one byte per pixel for gray and three (red, green, blue)
// for colour, rows from the top of the picture.
//
// A stage is one of the pipeline's sinks (RowSink.h), made for one picture: it is given its
// input's format when it is made, fed the input's rows in order in bands of any height, and
// puts its own rows, in order, to the sink it was made with; Close() after the last input row
// puts what is left and closes that sink. What a stage makes never depends on how its input
// was cut into bands (the tests feed every stage one row at a time, in odd bands and all at
// once, and compare). A stage that needs rows of context or the whole picture says so in its
// header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Buffer.h"
#include "RowLayout.h"
#include "RowSink.h"
#include "StageMemory.h"
#include "Status.h"

namespace tbd {

struct SRowFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    ERowLayout layout = ERowLayout::Gray;  // Gray or Rgb

    size_t RowBytes() const { return size_t{width} * BytesPerPixel(layout); }
    ptrdiff_t Stride() const { return static_cast<ptrdiff_t>(RowBytes()); }
};

// The rows a stage puts to its sink at a time, where it makes its own bands.
constexpr uint32_t kStageBandRows = 16;

// A picture stage: a sink of rows that knows the rows it makes.
class CTransformStage : public CRowSink {
public:
    virtual SRowFormat Output() const = 0;
};

// Row i of rows `stride` bytes apart.
inline const uint8_t* RowAt(const uint8_t* rows, ptrdiff_t stride, uint32_t i) {
    return rows + stride * static_cast<ptrdiff_t>(i);
}

// A buffer of `rows` rows of the format, the size checked (and asked of `memory` where given).
CStatus AllocateRows(const SRowFormat& format, uint64_t rows, ByteBuffer& out, CStageMemory* memory = nullptr,
                     const char* what = "the picture's stages");

// A stage's input must be fed exactly its height in rows; this checks a band against what is
// left and says so in words when it does not fit.
CStatus CheckBand(const SRowFormat& input, uint32_t rowsSoFar, uint32_t count);
// Close() without every input row.
CStatus CheckComplete(const SRowFormat& input, uint32_t rowsSoFar);

}  // namespace tbd
