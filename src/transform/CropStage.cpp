#include "CropStage.h"

#include <algorithm>

namespace tbd {

CCropStage::CCropStage(const SRowFormat& input, uint32_t x, uint32_t y, uint32_t width, uint32_t height, IRowSink& sink)
    : m_input(input), m_output{width, height, input.kind}, m_x(x), m_y(y), m_sink(sink) {}

bool CCropStage::Fits(const SRowFormat& input, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && uint64_t{x} + width <= input.width && uint64_t{y} + height <= input.height;
}

CStatus CCropStage::Rows(const uint8_t* rows, size_t stride, uint32_t count) {
    CStatus st = CheckBand(m_input, m_rowsIn, count);
    if (!st.ok()) return st;
    if (!Fits(m_input, m_x, m_y, m_output.width, m_output.height))
        return CStatus::Fail(EStatus::Internal, "the crop does not lie within the picture");
    // the part of this band inside the crop's rows
    const uint32_t first = std::max(m_rowsIn, m_y), end = std::min(m_rowsIn + count, m_y + m_output.height);
    const uint32_t start = m_rowsIn;
    m_rowsIn += count;
    if (first >= end) return CStatus::Success();
    return m_sink.Rows(rows + stride * (first - start) + size_t{m_x} * ChannelsOf(m_input.kind), stride, end - first);
}

CStatus CCropStage::Finish() { return CheckComplete(m_input, m_rowsIn); }

}  // namespace tbd
