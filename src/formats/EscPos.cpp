#include "EscPos.h"

#include <cstring>

namespace tbd {
namespace {
CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }
}  // namespace

CEscPosWriter::CEscPosWriter(uint32_t width, const SEscPosOptions& options, CByteSink& sink)
    : m_width(width), m_rowBytes((size_t{width} + 7) / 8), m_options(options), m_sink(sink) {}

CStatus CEscPosWriter::Start() {
    if (m_width == 0 || m_rowBytes > kEscPosMaxRowBytes)
        return CStatus::Fail(EStatus::TooLarge, "the picture is too wide for a printer's raster command");
    if (m_options.feedLines > 255) return CStatus::Fail(EStatus::Internal, "a printer feeds at most 255 lines at once");
    CStatus st = AllocateBuffer(uint64_t{kEscPosBandRows} * m_rowBytes, m_band);
    if (!st.ok()) return st;
    m_started = true;
    static const uint8_t reset[] = {0x1B, 0x40};
    if (m_options.initialize && !m_sink.Write(reset, sizeof reset)) return WriteFailed();
    return CStatus::Success();
}

CStatus CEscPosWriter::FlushBand() {
    if (m_bandRows == 0) return CStatus::Success();
    const uint8_t head[8] = {0x1D, 0x76, 0x30, 0x00, static_cast<uint8_t>(m_rowBytes & 0xFF),
                             static_cast<uint8_t>(m_rowBytes >> 8), static_cast<uint8_t>(m_bandRows & 0xFF),
                             static_cast<uint8_t>(m_bandRows >> 8)};
    if (!m_sink.Write(head, sizeof head) || !m_sink.Write(m_band.get(), m_rowBytes * m_bandRows)) return WriteFailed();
    m_bandRows = 0;
    return CStatus::Success();
}

CStatus CEscPosWriter::Rows(const uint8_t* packed, size_t stride, uint32_t count) {
    if (!m_started) return CStatus::Fail(EStatus::Internal, "the printer output was not started");
    const uint8_t tail = static_cast<uint8_t>(m_width % 8 ? 0xFF00u >> (m_width % 8) : 0xFFu);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* row = m_band.get() + m_rowBytes * m_bandRows;
        std::memcpy(row, packed + stride * i, m_rowBytes);
        row[m_rowBytes - 1] &= tail;  // no dots past the picture's edge
        if (++m_bandRows == kEscPosBandRows) {
            CStatus st = FlushBand();
            if (!st.ok()) return st;
        }
    }
    return CStatus::Success();
}

CStatus CEscPosWriter::Finish() {
    if (!m_started) return CStatus::Fail(EStatus::Internal, "the printer output was not started");
    CStatus st = FlushBand();
    if (!st.ok()) return st;
    const uint8_t feed[] = {0x1B, 0x64, static_cast<uint8_t>(m_options.feedLines)};
    if (m_options.feedLines && !m_sink.Write(feed, sizeof feed)) return WriteFailed();
    static const uint8_t cut[] = {0x1D, 0x56, 0x42, 0x00};
    if (m_options.cut && !m_sink.Write(cut, sizeof cut)) return WriteFailed();
    return CStatus::Success();
}

CStatus WriteEscPos(const SGrayPlane& p, int /*depth*/, CByteSink& sink) {
    CEscPosWriter writer(p.width, SEscPosOptions{}, sink);
    CStatus st = writer.Start();
    if (!st.ok()) return st;
    ByteBuffer row;
    st = AllocateBuffer((uint64_t{p.width} + 7) / 8 + 1, row);
    if (!st.ok()) return st;
    for (uint32_t y = 0; y < p.height && st.ok(); ++y) {
        PackTwoLevelRow(TopRow(p, y), p.width, true, row.get());
        st = writer.Rows(row.get(), 0, 1);
    }
    return st.ok() ? writer.Finish() : st;
}

}  // namespace tbd
