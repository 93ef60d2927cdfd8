// A BMP file as rows in stored order (bottom-up files bottom row first, as they lie): headers
// read and judged against the limits when it is opened, then each band of rows decoded as it
// is asked for, through a buffer of one band.
#pragma once

#include <memory>

#include "BmpHeader.h"
#include "BmpJudge.h"
#include "BmpPalette.h"
#include "ByteSource.h"
#include "Limits.h"
#include "RleDecode.h"
#include "RowReader.h"

namespace tbd {

// True when the bytes start like a BMP file.
bool LooksLikeBmp(const uint8_t* head, size_t n);

class CBmpReader final : public CRowReader {
public:
    // Reads and judges the headers and the palette. Rows: Index for pictures of 8 bits and
    // fewer (the index is the gray level for 8-bit ones unless `paletteColours`), else Bgr.
    CStatus Open(CByteSource& src, const SLimits& limits, bool paletteColours);
    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Finish() override;

    const SBmpHeader& Header() const { return m_header; }
    const SPixelFormat& Format() const { return m_format; }

private:
    CByteSource* m_src = nullptr;
    SBmpHeader m_header;
    SPixelFormat m_format;
    uint32_t m_next = 0;  // the next stored row
    ByteBuffer m_stored;  // a band of stored rows
    uint64_t m_storedRows = 0;
    CRleRows m_rle;
};

}  // namespace tbd
