// ESC/POS raster output for receipt printers: the picture as "GS v 0" raster bit-image
// commands (1D 76 30 m xL xH yL yH d1...dk: m 0 for normal density, x the bytes of a row, y
// the rows, dots most significant bit first, 1 printed black), written so that
// `cat out.bin > /dev/usb/lp0` prints it: ESC @ (1B 40) resets the printer first, ESC d n
// (1B 64 n) feeds n lines after the picture so that it clears the tear bar, and GS V 66 0
// (1D 56 42 00) feeds to the cutter and cuts when asked.
//
// Bands: a picture goes out as one command per band of at most 255 rows. The command's own
// limit is 4095 rows on some printers and 2303 or fewer on others, and the cheaper printers'
// firmware handles the row count's high byte badly or buffers a whole command before it
// prints; 255 rows keep yH at 0 and a band of a 576-dot printer at 18 KB, which every printer
// of the kind takes, at a cost of 8 bytes a band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Buffer.h"
#include "ByteSource.h"
#include "RowWriter.h"
#include "Status.h"

namespace tbd {

constexpr uint32_t kEscPosBandRows = 255;
constexpr uint32_t kEscPosMaxRowBytes = 65535;  // xL + 256 xH
constexpr unsigned kEscPosMaxFeedLines = 255;    // ESC d n: n is a byte
constexpr unsigned kEscPosDefaultFeedLines = 4;  // past the tear bar of the common printers

struct SEscPosOptions {
    bool initialize = true;   // ESC @ first
    unsigned feedLines = kEscPosDefaultFeedLines;  // ESC d n after the picture; 0 for none (at most kEscPosMaxFeedLines)
    bool cut = false;         // GS V 66 0 at the end
};

// Two-level rows (0 black, anything else white), top row first, as commands: the last stage of
// a chain (RowSink.h).
class CEscPosWriter final : public CRowSink {
public:
    CEscPosWriter(uint32_t width, const SEscPosOptions& options, CByteSink& sink);
    CStatus Start();  // checks the width, writes ESC @
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override;  // the last band, the feed and the cut

private:
    CStatus FlushBand();

    uint32_t m_width;
    size_t m_rowBytes;
    SEscPosOptions m_options;
    CByteSink& m_sink;
    ByteBuffer m_band;
    uint32_t m_bandRows = 0;
    bool m_started = false;
};

// Whether the first bytes are ESC/POS raster commands as this writer starts them (ESC @, then
// GS v 0; or GS v 0 alone): files that are never read, recognised so that they are named.
bool LooksLikeEscPos(const uint8_t* head, size_t n);

// The format table's writer: the feed and cut the form asks for, 1 bit a pixel (the depth is
// always 1).
CStatus OpenEscPosWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out);

}  // namespace tbd
