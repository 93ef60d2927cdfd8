#include "CurveStage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tbd {

CStatus CCurveStage::Create(const SRowFormat& input, const uint8_t table[256], CRowSink& sink,
                            std::unique_ptr<CCurveStage>& out) {
    std::unique_ptr<CCurveStage> stage(new (std::nothrow) CCurveStage(input, sink));
    if (!stage) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    std::memcpy(stage->m_table, table, 256);
    CStatus st = AllocateRows(input, kStageBandRows, stage->m_band);
    if (!st.ok()) return st;
    out = std::move(stage);
    return CStatus::Success();
}

CStatus CCurveStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    CStatus st = CheckBand(m_format, m_rowsIn, count);
    if (!st.ok()) return st;
    const size_t rowBytes = m_format.RowBytes();
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kStageBandRows, count - done);
        for (uint32_t r = 0; r < n; ++r) {
            const uint8_t* in = RowAt(rows, stride, done + r);
            uint8_t* out = m_band.get() + rowBytes * r;
            for (size_t i = 0; i < rowBytes; ++i) out[i] = m_table[in[i]];
        }
        st = m_sink.Put(m_band.get(), m_format.Stride(), n);
        if (!st.ok()) return st;
        done += n;
    }
    m_rowsIn += count;
    return CStatus::Success();
}

CStatus CCurveStage::Close() {
    CStatus st = CheckComplete(m_format, m_rowsIn);
    return st.ok() ? m_sink.Close() : st;
}

}  // namespace tbd
