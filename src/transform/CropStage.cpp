#include "CropStage.h"

#include <algorithm>

namespace tbd {

CCropStage::CCropStage(const SRowFormat& input, uint32_t x, uint32_t y, uint32_t width, uint32_t height, CRowSink& sink)
    : m_input(input), m_output{width, height, input.layout}, m_x(x), m_y(y), m_sink(sink) {}

bool CCropStage::Fits(const SRowFormat& input, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && uint64_t{x} + width <= input.width && uint64_t{y} + height <= input.height;
}

CStatus CCropStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    CStatus st = CheckBand(m_input, m_rowsIn, count);
    if (!st.ok()) return st;
    if (!Fits(m_input, m_x, m_y, m_output.width, m_output.height))
        return CStatus::Fail(EStatus::Internal, "the crop does not lie within the picture");
    // the part of this band inside the crop's rows
    const uint32_t first = std::max(m_rowsIn, m_y), end = std::min(m_rowsIn + count, m_y + m_output.height);
    const uint32_t start = m_rowsIn;
    m_rowsIn += count;
    if (first >= end) return CStatus::Success();
    return m_sink.Put(RowAt(rows, stride, first - start) + size_t{m_x} * BytesPerPixel(m_input.layout), stride, end - first);
}

CStatus CCropStage::Close() {
    CStatus st = CheckComplete(m_input, m_rowsIn);
    return st.ok() ? m_sink.Close() : st;
}

}  // namespace tbd
