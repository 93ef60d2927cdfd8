#include "RotateStage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tbd {

CRotateStage::CRotateStage(const SRowFormat& input, ERotation rotation, CRowSink& sink)
    : m_input(input), m_output(input), m_rotation(rotation), m_sink(sink) {
    if (rotation == ERotation::Quarter || rotation == ERotation::ThreeQuarters)
        m_output.width = input.height, m_output.height = input.width;
}

CStatus CRotateStage::Create(const SRowFormat& input, ERotation rotation, CRowSink& sink,
                             std::unique_ptr<CRotateStage>& out, CStageMemory* memory) {
    std::unique_ptr<CRotateStage> stage(new (std::nothrow) CRotateStage(input, rotation, sink));
    if (!stage) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    if (rotation != ERotation::None) {
        CStatus st = AllocateRows(input, input.height, stage->m_picture);
        if (st.ok()) st = AllocateRows(stage->m_output, kStageBandRows, stage->m_band, memory, "the rotation's rows");
        if (!st.ok()) return st;
    }
    out = std::move(stage);
    return CStatus::Success();
}

CStatus CRotateStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    CStatus st = CheckBand(m_input, m_rowsIn, count);
    if (!st.ok()) return st;
    if (m_rotation == ERotation::None) {
        m_rowsIn += count;
        return m_sink.Put(rows, stride, count);
    }
    const size_t rowBytes = m_input.RowBytes();
    for (uint32_t i = 0; i < count; ++i, ++m_rowsIn)
        std::memcpy(m_picture.get() + rowBytes * m_rowsIn, RowAt(rows, stride, i), rowBytes);
    return CStatus::Success();
}

CStatus CRotateStage::Close() {
    CStatus st = CheckComplete(m_input, m_rowsIn);
    if (!st.ok()) return st;
    if (m_rotation == ERotation::None) return m_sink.Close();
    const unsigned c = BytesPerPixel(m_input.layout);
    const size_t inRow = m_input.RowBytes(), outRow = m_output.RowBytes();
    const uint32_t w = m_input.width, h = m_input.height;
    for (uint32_t y0 = 0; y0 < m_output.height; y0 += kStageBandRows) {
        const uint32_t n = std::min(kStageBandRows, m_output.height - y0);
        for (uint32_t r = 0; r < n; ++r) {
            const uint32_t y = y0 + r;
            uint8_t* out = m_band.get() + outRow * r;
            for (uint32_t x = 0; x < m_output.width; ++x) {
                // the input pixel (sx, sy) that lands at (x, y)
                uint32_t sx, sy;
                switch (m_rotation) {
                    case ERotation::Quarter: sx = y, sy = h - 1 - x; break;
                    case ERotation::Half: sx = w - 1 - x, sy = h - 1 - y; break;
                    default: sx = w - 1 - y, sy = x; break;
                }
                std::memcpy(out + size_t{x} * c, m_picture.get() + inRow * sy + size_t{sx} * c, c);
            }
        }
        st = m_sink.Put(m_band.get(), m_output.Stride(), n);
        if (!st.ok()) return st;
    }
    return m_sink.Close();
}

}  // namespace tbd
