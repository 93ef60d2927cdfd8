#include "ReverseRows.h"

#include <cstring>
#include <new>

namespace tbd {

CStatus CReverseRows::Start(uint32_t width, uint32_t height, bool twoLevel, CRowSink& next) {
    m_next = &next;
    m_width = width;
    m_height = height;
    m_bits = twoLevel;
    m_rowBytes = twoLevel ? (uint64_t{width} + 7) / 8 : width;
    CStatus st = AllocateBuffer(m_rowBytes * height + 1, m_rows);
    if (st.ok()) st = AllocateBuffer(uint64_t{width} + 1, m_row);
    return st;
}

CStatus CReverseRows::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    if (count > m_height - m_held) return CStatus::Fail(EStatus::Internal, "more rows than the picture holds");
    for (uint32_t r = 0; r < count; ++r, ++m_held) {
        const uint8_t* in = rows + static_cast<ptrdiff_t>(r) * stride;
        uint8_t* held = m_rows.get() + m_held * m_rowBytes;
        if (!m_bits) {
            std::memcpy(held, in, m_width);
            continue;
        }
        std::memset(held, 0, static_cast<size_t>(m_rowBytes));
        for (uint32_t x = 0; x < m_width; ++x)
            if (in[x] != 0) held[x / 8] = static_cast<uint8_t>(held[x / 8] | (0x80u >> (x % 8)));
    }
    return CStatus::Success();
}

CStatus CReverseRows::Close() {
    for (uint32_t y = m_held; y-- > 0;) {
        const uint8_t* held = m_rows.get() + y * m_rowBytes;
        const uint8_t* row = held;
        if (m_bits) {
            uint8_t* out = m_row.get();
            for (uint32_t x = 0; x < m_width; ++x) out[x] = (held[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
            row = out;
        }
        CStatus st = m_next->Put(row, static_cast<ptrdiff_t>(m_width), 1);
        if (!st.ok()) return st;
    }
    return m_next->Close();
}

namespace {

class CReversedWriter final : public CRowSink {
public:
    explicit CReversedWriter(std::unique_ptr<CRowSink> writer) : m_writer(std::move(writer)) {}
    CStatus Start(const SOutputForm& form) { return m_reverse.Start(form.width, form.height, form.twoLevel, *m_writer); }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override { return m_reverse.Put(rows, stride, count); }
    CStatus Close() override { return m_reverse.Close(); }

private:
    std::unique_ptr<CRowSink> m_writer;
    CReverseRows m_reverse;
};

}  // namespace

CStatus TopRowsFirst(const SOutputForm& form, std::unique_ptr<CRowSink> writer, std::unique_ptr<CRowSink>& out) {
    if (!form.rowsBottomUp) {
        out = std::move(writer);
        return CStatus::Success();
    }
    std::unique_ptr<CReversedWriter> r(new (std::nothrow) CReversedWriter(std::move(writer)));
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the rows to reverse");
    CStatus st = r->Start(form);
    if (st.ok()) out = std::move(r);
    return st;
}

}  // namespace tbd
