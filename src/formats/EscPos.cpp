/*
 * Packs rows to one bit per dot, gathers them in a band buffer and sends each band as one ESC/POS
 * raster command. Start has to succeed before Put and Close, and Close sends the last, shorter
 * band before the paper feed and the cut. OpenEscPosWriter starts the writer and then hands it to
 * TopRowsFirst, since paper is printed from the top down.
 */
#include "EscPos.h"

#include <cstring>
#include <new>
#include <string>

#include "GrayPlane.h"
#include "KeptText.h"
#include "ReverseRows.h"

namespace tbd {
namespace {
CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }
}  // namespace

// Rounded up to whole bytes: 9 dots take 2. Widening to size_t first keeps the + 7 from wrapping
// at the largest widths.
CEscPosWriter::CEscPosWriter(uint32_t width, const SEscPosOptions& options, CByteSink& sink)
    : m_width(width), m_rowBytes((size_t{width} + 7) / 8), m_options(options), m_sink(sink) {}

CStatus CEscPosWriter::Start() {
    if (m_width == 0 || m_rowBytes > kEscPosMaxRowBytes)
        return CStatus::Fail(EStatus::TooLarge, "the picture is too wide for a printer's raster command");
    // The count is sent as a single byte, so a larger one would be cut short in Close.
    if (m_options.feedLines > kEscPosMaxFeedLines)
        return CStatus::Fail(EStatus::Internal,
                             ("a printer feeds at most " + LimitText(kEscPosMaxFeedLines) + " lines at once").c_str());
    CStatus st = AllocateBuffer(uint64_t{kEscPosBandRows} * m_rowBytes, m_band);
    if (!st.ok()) return st;
    // Set once the band exists, so Put cannot pack into a null buffer.
    m_started = true;
    static const uint8_t reset[] = {0x1B, 0x40};
    if (m_options.initialize && !m_sink.Write(reset, sizeof reset)) return WriteFailed();
    return CStatus::Success();
}

CStatus CEscPosWriter::FlushBand() {
    if (m_bandRows == 0) return CStatus::Success();
    // GS v 0 at normal size, then the width in bytes and the height in dots, low byte first: 576
    // dots are 72 bytes, sent as 0x48 0x00.
    const uint8_t head[8] = {0x1D, 0x76, 0x30, 0x00, static_cast<uint8_t>(m_rowBytes & 0xFF),
                             static_cast<uint8_t>(m_rowBytes >> 8), static_cast<uint8_t>(m_bandRows & 0xFF),
                             static_cast<uint8_t>(m_bandRows >> 8)};
    if (!m_sink.Write(head, sizeof head) || !m_sink.Write(m_band.get(), m_rowBytes * m_bandRows)) return WriteFailed();
    m_bandRows = 0;
    return CStatus::Success();
}

CStatus CEscPosWriter::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    if (!m_started) return CStatus::Fail(EStatus::Internal, "the printer output was not started");
    // The row number is made signed so that a negative stride steps backwards through memory.
    for (uint32_t i = 0; i < count; ++i) {
        // 1 is a dot printed; the last byte's bits past the picture's edge stay clear
        PackTwoLevelRow(rows + stride * static_cast<ptrdiff_t>(i), m_width, true, m_band.get() + m_rowBytes * m_bandRows);
        if (++m_bandRows == kEscPosBandRows) {
            CStatus st = FlushBand();
            if (!st.ok()) return st;
        }
    }
    return CStatus::Success();
}

CStatus CEscPosWriter::Close() {
    if (!m_started) return CStatus::Fail(EStatus::Internal, "the printer output was not started");
    CStatus st = FlushBand();
    if (!st.ok()) return st;
    // ESC d takes the number of lines; with 0 the command is left out.
    const uint8_t feed[] = {0x1B, 0x64, static_cast<uint8_t>(m_options.feedLines)};
    if (m_options.feedLines && !m_sink.Write(feed, sizeof feed)) return WriteFailed();
    // GS V 66 feeds the paper to the cutter before cutting.
    static const uint8_t cut[] = {0x1D, 0x56, 0x42, 0x00};
    if (m_options.cut && !m_sink.Write(cut, sizeof cut)) return WriteFailed();
    return CStatus::Success();
}

bool LooksLikeEscPos(const uint8_t* head, size_t n) {
    static const uint8_t raster[] = {0x1D, 0x76, 0x30};
    // The reset is optional, as in the writer, so it is stepped over when present.
    if (n >= 2 && head[0] == 0x1B && head[1] == 0x40) head += 2, n -= 2;
    return n >= 4 && std::memcmp(head, raster, 3) == 0 && head[3] <= 3;
}

CStatus OpenEscPosWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    SEscPosOptions options;
    // A negative count means none was given and keeps the default of SEscPosOptions.
    if (form.feedLines >= 0) options.feedLines = static_cast<unsigned>(form.feedLines);
    options.cut = form.cut;
    std::unique_ptr<CEscPosWriter> w(new (std::nothrow) CEscPosWriter(form.width, options, sink));
    if (!w) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the printer output");
    CStatus st = w->Start();
    if (!st.ok()) return st;
    return TopRowsFirst(form, std::move(w), out);
}

}  // namespace tbd
