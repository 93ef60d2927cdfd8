// Rows that must reach the next stage in the other order (a bottom-up BMP's rows for a
// format stored top first, PNG or PBM): gathered whole, one bit a pixel when they are only
// black and white, and passed on last first when the picture is complete. The one stage whose
// memory grows with the picture; it is used only where the rows cannot be placed.
#pragma once

#include <memory>

#include "Buffer.h"
#include "RowSink.h"
#include "RowWriter.h"

namespace tbd {

class CReverseRows final : public CRowSink {
public:
    // `twoLevel`: every byte is 0 or 255, and is held as one bit.
    CStatus Start(uint32_t width, uint32_t height, bool twoLevel, CRowSink& next);
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;

private:
    CRowSink* m_next = nullptr;
    uint32_t m_width = 0, m_height = 0, m_held = 0;
    bool m_bits = false;
    uint64_t m_rowBytes = 0;
    ByteBuffer m_rows, m_row;
};

// The writer of a format stored top row first, as the chain's end: itself, or behind a
// CReverseRows where the rows arrive bottom first.
CStatus TopRowsFirst(const SOutputForm& form, std::unique_ptr<CRowSink> writer, std::unique_ptr<CRowSink>& out);

}  // namespace tbd
