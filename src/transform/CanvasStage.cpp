#include "CanvasStage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tbd {

CCanvasStage::CCanvasStage(const SRowFormat& input, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                           CRowSink& sink)
    : m_input(input), m_output{width, height, input.layout}, m_x(x), m_y(y), m_sink(sink) {}

CStatus CCanvasStage::Create(const SRowFormat& input, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                             const uint8_t fill[3], CRowSink& sink, std::unique_ptr<CCanvasStage>& out) {
    if (input.width == 0 || input.height == 0 || uint64_t{x} + input.width > width ||
        uint64_t{y} + input.height > height)
        return CStatus::Fail(EStatus::Internal, "the picture does not lie within its canvas");
    std::unique_ptr<CCanvasStage> stage(new (std::nothrow) CCanvasStage(input, width, height, x, y, sink));
    if (!stage) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    CStatus st = AllocateRows(stage->m_output, kStageBandRows, stage->m_band);
    if (!st.ok()) return st;
    const unsigned channels = BytesPerPixel(input.layout);
    for (size_t i = 0; i < size_t{kStageBandRows} * width; ++i) std::memcpy(stage->m_band.get() + i * channels, fill, channels);
    out = std::move(stage);
    return CStatus::Success();
}

CStatus CCanvasStage::PadRows(uint32_t count) {
    const size_t rowBytes = m_output.RowBytes();
    // the band is all padding here: Put() restores the one row it borrows
    while (count > 0) {
        const uint32_t n = std::min(count, kStageBandRows);
        CStatus st = m_sink.Put(m_band.get(), static_cast<ptrdiff_t>(rowBytes), n);
        if (!st.ok()) return st;
        m_rowsOut += n;
        count -= n;
    }
    return CStatus::Success();
}

CStatus CCanvasStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    CStatus st = CheckBand(m_input, m_rowsIn, count);
    if (!st.ok()) return st;
    if (m_rowsIn == 0 && count > 0) {
        st = PadRows(m_y);
        if (!st.ok()) return st;
    }
    const unsigned channels = BytesPerPixel(m_input.layout);
    const size_t rowBytes = m_output.RowBytes(), inBytes = m_input.RowBytes();
    if (m_output.width == m_input.width) {
        // nothing to pad beside the picture: its rows go on as they are
        st = m_sink.Put(rows, stride, count);
        if (!st.ok()) return st;
        m_rowsOut += count;
    } else {
        // one row at a time through the last row of the band, whose padding stays
        uint8_t* row = m_band.get() + rowBytes * (kStageBandRows - 1);
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(row + size_t{m_x} * channels, RowAt(rows, stride, i), inBytes);
            st = m_sink.Put(row, static_cast<ptrdiff_t>(rowBytes), 1);
            if (!st.ok()) return st;
            ++m_rowsOut;
        }
        // the band's last row is padding again for the rows below the picture
        std::memcpy(row + size_t{m_x} * channels, m_band.get() + size_t{m_x} * channels, inBytes);
    }
    m_rowsIn += count;
    return CStatus::Success();
}

CStatus CCanvasStage::Close() {
    CStatus st = CheckComplete(m_input, m_rowsIn);
    if (st.ok()) st = PadRows(m_output.height - m_rowsOut);
    return st.ok() ? m_sink.Close() : st;
}

}  // namespace tbd
