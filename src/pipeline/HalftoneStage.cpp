#include "HalftoneStage.h"

#include "PaletteHalftoner.h"

namespace tbd {

CStatus CHalftoneStage::Start(const SHalftone& how, uint32_t width, uint32_t height, uint32_t maxRows, CRowSink& next,
                              const SColourHalftone* colours) {
    m_next = &next;
    m_width = width;
    m_maxRows = maxRows == 0 ? 1 : maxRows;
    CStatus st = colours != nullptr ? StartColourHalftoner(how, *colours, width, height, m_halftoner)
                                    : StartHalftoner(how, width, height, m_halftoner);
    if (st.ok()) st = AllocateBuffer(uint64_t{width} * (maxRows == 0 ? 1 : maxRows) + 1, m_rows);
    return st;
}

void CHalftoneStage::ConvertFirst(const SPictureInfo& info, const STone& tone) {
    m_converter.Start(info, tone, ERowLayout::Gray);
    m_converts = !m_converter.PassThrough();
}

CStatus CHalftoneStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    // A band taller than the stage's buffer (from a stage that makes more rows than it takes)
    // goes on in parts.
    while (count > m_maxRows) {
        CStatus st = Put(rows, stride, m_maxRows);
        if (!st.ok()) return st;
        rows += static_cast<ptrdiff_t>(m_maxRows) * stride;
        count -= m_maxRows;
    }
    // Where the next stage offers room of its own (a queue's slot, a writer's buffer), the
    // levels go straight there.
    ptrdiff_t outStride = static_cast<ptrdiff_t>(m_width);
    uint8_t* out = m_next->Reserve(count, outStride);
    if (out == nullptr) {
        out = m_rows.get();
        outStride = static_cast<ptrdiff_t>(m_width);
    }
    if (m_converts) {
        auto make = [&](size_t i, uint8_t* gray) { m_converter.Convert(rows + static_cast<ptrdiff_t>(i) * stride, gray); };
        m_halftoner->RunMade(make, out, outStride, count);
    } else {
        m_halftoner->Run(rows, stride, out, outStride, count);
    }
    const CStatus st = m_halftoner->Outcome();
    if (!st.ok()) return st;
    return m_next->Put(out, outStride, count);
}

}  // namespace tbd
