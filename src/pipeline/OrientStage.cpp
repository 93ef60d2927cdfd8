#include "OrientStage.h"

#include <algorithm>

#include "Orientation.h"

namespace tbd {

uint64_t COrientStage::HeldBytes(int orientation, uint32_t width, uint32_t height, uint32_t pixelBytes) {
    // each side is at most 2^20 pixels: no product overflows
    const uint64_t row = uint64_t{width} * pixelBytes;
    return Streams(orientation) ? row : row * height;
}

CStatus COrientStage::Start(int orientation, uint32_t width, uint32_t height, uint32_t pixelBytes, uint32_t bandRows,
                            CRowSink& next) {
    m_next = &next;
    m_orientation = orientation;
    m_width = width;
    m_height = height;
    m_bytes = pixelBytes;
    m_bandRows = std::max(1u, bandRows);
    return AllocateBuffer(HeldBytes(orientation, width, height, pixelBytes) + 1, m_held);
}

CStatus COrientStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    if (count > m_height - m_rowsIn)
        return CStatus::Fail(EStatus::Internal, "the orientation was fed more rows than the picture has");
    for (uint32_t i = 0; i < count; ++i, ++m_rowsIn) {
        const uint8_t* row = rows + static_cast<ptrdiff_t>(i) * stride;
        if (!Streams(m_orientation)) {
            PlaceStoredRow(m_orientation, m_width, m_height, m_rowsIn, row, m_bytes, m_held.get());
            continue;
        }
        PlaceStoredRow(m_orientation, m_width, 1, 0, row, m_bytes, m_held.get());
        const CStatus st = m_next->Put(m_held.get(), static_cast<ptrdiff_t>(uint64_t{m_width} * m_bytes), 1);
        if (!st.ok()) return st;
    }
    return CStatus::Success();
}

CStatus COrientStage::Close() {
    if (m_rowsIn != m_height) return CStatus::Fail(EStatus::Internal, "the orientation was closed before its last row");
    if (!Streams(m_orientation)) {
        const bool swap = SwapsSides(m_orientation);
        const uint32_t width = swap ? m_height : m_width, height = swap ? m_width : m_height;
        const auto stride = static_cast<ptrdiff_t>(uint64_t{width} * m_bytes);
        for (uint32_t y = 0; y < height; y += m_bandRows) {
            const CStatus st = m_next->Put(m_held.get() + static_cast<ptrdiff_t>(y) * stride, stride,
                                           std::min(m_bandRows, height - y));
            if (!st.ok()) return st;
        }
        m_held.reset();
    }
    return m_next->Close();
}

}  // namespace tbd
