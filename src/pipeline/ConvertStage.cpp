#include "ConvertStage.h"

namespace tbd {

void CRowConverter::Start(const SPictureInfo& info, const STone& tone, ERowLayout to) {
    m_layout = info.layout;
    m_to = to;
    m_tone = tone;
    m_width = info.width;
    for (size_t k = 0; k < 256; ++k) m_palette[k] = info.palette[k];
    if (to == ERowLayout::Gray && info.toned) {
        m_passThrough = true;
    } else if (to == ERowLayout::Gray) {
        if (m_layout == ERowLayout::Index && !info.indexIsGray) {
            for (size_t k = 0; k < 256; ++k) {
                const SColour& e = info.palette[k];
                m_table[k] = GrayOfColour(tone.rule, e.r, e.g, e.b);
            }
            m_useTable = true;
        } else if (m_layout == ERowLayout::Index || m_layout == ERowLayout::Gray) {
            // the index or the level is the gray level: only the linear rule changes it
            m_passThrough = tone.rule != EGrayRule::Linear;
            m_useTable = !m_passThrough;
            GrayLevelTable(tone.rule, m_table);
        }
    }
}

void CRowConverter::Convert(const uint8_t* in, uint8_t* out) const {
    const size_t w = m_width;
    if (m_to == ERowLayout::Gray) {
        if (m_useTable) {
            MapThroughTable(m_table, in, out, w);
        } else {
            GrayRow(m_tone, m_layout, in, out, w);
        }
        return;
    }
    if (m_layout != ERowLayout::Index) {
        ColourRow(m_tone, m_layout, in, out, w);
        return;
    }
    for (size_t x = 0; x < w; ++x, out += 3) {
        const SColour& e = m_palette[in[x]];
        out[0] = e.r;
        out[1] = e.g;
        out[2] = e.b;
    }
}

CStatus CConvertStage::Start(const SPictureInfo& info, const STone& tone, ERowLayout to, uint32_t maxRows,
                             CRowSink& next) {
    m_next = &next;
    m_converter.Start(info, tone, to);
    if (m_converter.PassThrough()) return CStatus::Success();
    const uint64_t rowBytes = uint64_t{info.width} * m_converter.OutputBytesPerPixel();
    m_stride = static_cast<ptrdiff_t>(rowBytes);
    return AllocateBuffer(rowBytes * (maxRows == 0 ? 1 : maxRows) + 1, m_rows);
}

CStatus CConvertStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    if (m_converter.PassThrough()) return m_next->Put(rows, stride, count);
    for (uint32_t r = 0; r < count; ++r)
        m_converter.Convert(rows + static_cast<ptrdiff_t>(r) * stride, m_rows.get() + r * static_cast<size_t>(m_stride));
    return m_next->Put(m_rows.get(), m_stride, count);
}

}  // namespace tbd
