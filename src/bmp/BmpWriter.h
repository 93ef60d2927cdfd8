// Writes a BMP file as its rows arrive: headers first (every size is known from the picture's
// dimensions), then the rows, padded to 4 bytes, gathered into writes of about a megabyte.
// Rows that arrive in the file's own order (a BMP input's stored order) are appended; rows
// that arrive top first for a bottom-up file are placed at their offsets where the sink can
// place bytes (a file, memory), and gathered whole before they are written where it cannot (a
// pipe).
#pragma once

#include "BmpEncode.h"
#include "BmpMetadata.h"
#include "Buffer.h"
#include "ByteSource.h"
#include "RowSink.h"
#include "Rows.h"

namespace tbd {

struct SBmpOutputForm {
    uint32_t width = 0, height = 0;
    uint32_t bitCount = 8;  // 8 or 4: each byte a palette index; 1: 0 is index 0, anything else 1
    const RGBQUAD* palette = nullptr;  // as the file stores it, the fourth bytes too
    uint32_t paletteEntries = 0;
    bool topDown = false;        // stored top row first (a negative height)
    bool rowsBottomUp = false;   // the rows arrive bottom row first
    SBmpFields fields;           // reserved fields, resolution and colour counts, written as held
};

class CBmpWriter final : public CRowSink {
public:
    CStatus Start(const SBmpOutputForm& form, CByteSink& sink);
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;
    uint8_t* Reserve(uint32_t count, ptrdiff_t& stride) override;

private:
    CStatus Flush();
    uint8_t* SlotOfRow(uint64_t n) const;  // the chunk's room for the n-th row it gathers

    CByteSink* m_sink = nullptr;
    SBmpOutputForm m_form;
    SBmpLayout m_layout;
    bool m_inOrder = true;    // rows go to the file in the order they arrive
    bool m_place = false;     // else placed at their offsets
    ByteBuffer m_chunk;       // rows gathered for one write (the whole picture for a pipe)
    uint64_t m_chunkRows = 0, m_held = 0;
    uint64_t m_done = 0;      // rows written or gathered so far
    const uint8_t* m_reserved = nullptr;
};

}  // namespace tbd
