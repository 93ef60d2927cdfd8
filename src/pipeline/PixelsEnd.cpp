#include "PixelsEnd.h"

#include "CheckedSize.h"
#include "GrayRules.h"
#include "PackedRows.h"

namespace tbd {

CPixelsEnd::CPixelsEnd(const SPixelsOutput& output, uint8_t* first, ptrdiff_t stride, uint32_t width)
    : m_direct(first, stride, width), m_first(first), m_stride(stride), m_width(width) {
    const SDevicePalette& palette = *output.palette;
    const uint32_t count = palette.count;
    const bool levels = output.form == EPixelForm::Levels;
    m_packed = output.form == EPixelForm::Packed;
    m_bits = m_packed ? PackedBits(count == 0 ? 2 : count) : 8;
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t to = v;
        if (count == 0 && !levels) to = v != 0 ? 1 : 0;  // black 0, white 1
        if (count != 0 && !output.colours && levels && v < count) to = palette.native[v].r;  // a gray level's gray
        m_table[v] = static_cast<uint8_t>(to);
    }
    m_identity = !m_packed && (count == 0 ? levels : output.colours || !levels);
}

CStatus CPixelsEnd::Start() { return m_identity ? CStatus::Success() : AllocateBuffer(uint64_t{m_width} + 1, m_row); }

uint64_t CPixelsEnd::RowBytes(const SPixelsOutput& output, uint32_t width) {
    const uint32_t count = output.palette->count;
    return output.form == EPixelForm::Packed ? PackedRowBytes(width, PackedBits(count == 0 ? 2 : count)) : width;
}

CStatus CPixelsEnd::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    if (m_identity) return m_direct.Put(rows, stride, count);
    for (uint32_t r = 0; r < count; ++r, ++m_next) {
        const uint8_t* in = rows + static_cast<ptrdiff_t>(r) * stride;
        uint8_t* out = m_first + static_cast<ptrdiff_t>(m_next) * m_stride;
        uint8_t* mapped = m_packed ? m_row.get() : out;
        MapThroughTable(m_table, in, mapped, m_width);
        if (m_packed) PackRow(mapped, m_width, m_bits, out);
    }
    return CStatus::Success();
}

uint8_t* CPixelsEnd::Reserve(uint32_t count, ptrdiff_t& stride) {
    return m_identity ? m_direct.Reserve(count, stride) : nullptr;
}

}  // namespace tbd
