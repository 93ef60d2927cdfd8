#include "MemoryRows.h"

#include <cstring>

namespace tbd {

CMemoryRowReader::CMemoryRowReader(const uint8_t* first, ptrdiff_t stride, uint32_t width, uint32_t height,
                                   ERowLayout layout)
    : m_first(first), m_stride(stride) {
    m_info.width = width;
    m_info.height = height;
    m_info.layout = layout;
}

CMemoryRowReader::CMemoryRowReader(const uint8_t* first, ptrdiff_t stride, const SPictureInfo& info,
                                   std::shared_ptr<const void> keep)
    : m_keep(std::move(keep)), m_first(first), m_stride(stride) {
    m_info = info;
}

CMemoryRowReader::CMemoryRowReader(SGrayPlane plane) : m_plane(std::move(plane)) {
    m_first = m_plane.pixels.get();
    m_stride = static_cast<ptrdiff_t>(uint64_t{m_plane.width} * PlanePixelBytes(m_plane.colour));
    m_info.width = m_plane.width;
    m_info.height = m_plane.height;
    m_info.layout = m_plane.colour ? ERowLayout::Rgb : ERowLayout::Gray;
    m_info.bottomUp = m_plane.bottomUp;
    m_info.resolution = m_plane.resolution;
    m_info.decoded = m_plane.decoded;
}

CStatus CMemoryRowReader::ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    const size_t bytes = size_t{m_info.width} * BytesPerPixel(m_info.layout);
    for (uint32_t r = 0; r < count; ++r, ++m_next)
        std::memcpy(rows + static_cast<ptrdiff_t>(r) * stride, m_first + static_cast<ptrdiff_t>(m_next) * m_stride, bytes);
    return CStatus::Success();
}

uint8_t* CMemoryRowSink::Reserve(uint32_t, ptrdiff_t& stride) {
    stride = m_stride;
    return m_first + static_cast<ptrdiff_t>(m_next) * m_stride;
}

CStatus CMemoryRowSink::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    uint8_t* at = m_first + static_cast<ptrdiff_t>(m_next) * m_stride;
    if (rows != at)
        for (uint32_t r = 0; r < count; ++r)
            std::memcpy(at + static_cast<ptrdiff_t>(r) * m_stride, rows + static_cast<ptrdiff_t>(r) * stride, m_width);
    m_next += count;
    return CStatus::Success();
}

}  // namespace tbd
