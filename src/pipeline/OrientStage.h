// A picture's rows as stored in, as its orientation (Orientation.h) shows them out: the first
// of the chain's stages after the conversion. A mirror (2) streams, each row turned end to end;
// every other turn, the upside-down flip (4) too, holds the picture whole, each row put where it
// is shown as it arrives, and passes it on at Close: the halftone's pattern follows the rows
// as shown from the top, so that rows cannot go on last first.
#pragma once

#include <cstdint>

#include "Buffer.h"
#include "RowSink.h"

namespace tbd {

class COrientStage final : public CRowSink {
public:
    // Whether a picture of this orientation passes through the stage row by row.
    static bool Streams(int orientation) { return orientation == 2; }
    // What the stage holds of a stored width x height picture of `pixelBytes` bytes a pixel:
    // the picture whole, or one row where it streams.
    static uint64_t HeldBytes(int orientation, uint32_t width, uint32_t height, uint32_t pixelBytes);

    // For a picture stored width x height; the rows go on to `next` in bands of at most
    // `bandRows`. The held picture is asked of the budget by whoever makes the stage.
    CStatus Start(int orientation, uint32_t width, uint32_t height, uint32_t pixelBytes, uint32_t bandRows, CRowSink& next);
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

private:
    CRowSink* m_next = nullptr;
    int m_orientation = 1;
    uint32_t m_width = 0, m_height = 0, m_bytes = 1, m_bandRows = 1, m_rowsIn = 0;
    ByteBuffer m_held;  // the picture as shown, or the mirrored row
};

}  // namespace tbd
