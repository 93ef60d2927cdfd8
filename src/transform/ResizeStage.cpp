#include "ResizeStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "CheckedSize.h"
#include "LinearLight.h"

namespace tbd {
namespace {

constexpr uint32_t kStripRows = 32;
// Rows and columns kept beyond the filter's reach, so that no tap of a strip falls outside
// its window unless it falls outside the picture.
constexpr double kMargin = 2;

// Planes of `rows` rows of `width` floats, each plane and row on 64 bytes, in one buffer.
CStatus AllocatePlanes(unsigned planes, uint32_t width, uint32_t rows, ByteBuffer& memory, SFloatPlanes& out,
                       uint64_t& bytes) {
    const uint64_t stride = (uint64_t{width} * 4 + 63) / 64 * 64;
    uint64_t planeBytes, total;
    if (!CheckedMul(stride, std::max<uint32_t>(rows, 1), planeBytes) || !CheckedMul(planeBytes, planes, total) ||
        !CheckedAdd(total, 64, total))
        return CStatus::Fail(EStatus::TooLarge, "the picture is too large to resize");
    CStatus st = AllocateBuffer(total, memory);
    if (!st.ok()) return st;
    uint8_t* base = memory.get() + (64 - reinterpret_cast<uintptr_t>(memory.get()) % 64) % 64;
    out.count = planes;
    out.stride = static_cast<ptrdiff_t>(stride);
    for (unsigned p = 0; p < planes; ++p) out.plane[p] = reinterpret_cast<float*>(base + planeBytes * p);
    bytes += total;
    return CStatus::Success();
}

SFloatPlanes Offset(const SFloatPlanes& planes, uint32_t rows) {
    SFloatPlanes p = planes;
    for (unsigned i = 0; i < p.count; ++i) p.plane[i] = p.Row(i, rows);
    return p;
}

uint32_t FloorClamp(double v, uint32_t lo, uint32_t hi) {
    const double f = std::floor(v);
    return f <= lo ? lo : f >= hi ? hi : static_cast<uint32_t>(f);
}
uint32_t CeilClamp(double v, uint32_t lo, uint32_t hi) {
    const double c = std::ceil(v);
    return c <= lo ? lo : c >= hi ? hi : static_cast<uint32_t>(c);
}

}  // namespace

CResizeStage::CResizeStage(const SRowFormat& input, const SRegion& source, uint32_t width, uint32_t height,
                           CRowSink& sink)
    : m_input(input), m_output{width, height, input.kind}, m_source(source), m_sink(sink),
      m_planes(ChannelsOf(input.kind)) {}

CStatus CResizeStage::Create(const SRowFormat& input, const SRegion& source, uint32_t width, uint32_t height,
                             EFilter filter, CRowSink& sink, std::unique_ptr<CResizeStage>& out) {
    const double slack = 1e-6;
    if (width == 0 || height == 0 || input.width == 0 || input.height == 0 || !(source.width > 0) ||
        !(source.height > 0) || source.left < 0 || source.top < 0 || source.left + source.width > input.width + slack ||
        source.top + source.height > input.height + slack)
        return CStatus::Fail(EStatus::Internal, "the region to resize does not lie within the picture");
    std::unique_ptr<CResizeStage> stage(new (std::nothrow) CResizeStage(input, source, width, height, sink));
    if (!stage) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    CStatus st = stage->Setup(filter);
    if (!st.ok()) return st;
    out = std::move(stage);
    return CStatus::Success();
}

CStatus CResizeStage::Setup(EFilter filter) {
    CStatus st = MakeResampler(filter, m_planes, m_resampler);
    if (!st.ok()) return st;
    const double scaleX = m_source.width / m_output.width;
    m_scaleY = m_source.height / m_output.height;
    const double reachX = m_resampler->Reach() * std::max(scaleX, 1.0) + kMargin;
    m_reachY = m_resampler->Reach() * std::max(m_scaleY, 1.0) + kMargin;
    m_colLo = FloorClamp(m_source.left - reachX, 0, m_input.width);
    m_colHi = CeilClamp(m_source.left + m_source.width + reachX, 0, m_input.width);
    m_rowLo = FloorClamp(m_source.top - m_reachY, 0, m_input.height);
    m_rowHi = CeilClamp(m_source.top + m_source.height + m_reachY, 0, m_input.height);
    m_strips = (m_output.height + kStripRows - 1) / kStripRows;
    // the window holds the widest strip's rows and one more chunk
    uint32_t widest = 0;
    for (uint32_t s = 0; s < m_strips; ++s) {
        uint32_t lo, hi;
        StripRows(s, lo, hi);
        widest = std::max(widest, hi - lo);
    }
    m_chunkRows = m_resampler->ChunkRows();
    m_windowCapacity = widest + m_chunkRows;
    st = AllocatePlanes(m_planes, m_colHi - m_colLo, m_chunkRows, m_chunkMemory, m_chunk, m_bufferBytes);
    if (st.ok()) st = AllocatePlanes(m_planes, m_output.width, m_windowCapacity, m_windowMemory, m_window, m_bufferBytes);
    if (st.ok()) st = AllocatePlanes(m_planes, m_output.width, kStripRows, m_stripMemory, m_strip, m_bufferBytes);
    if (st.ok()) st = AllocateRows(m_output, kStripRows, m_outRows);
    if (st.ok()) m_bufferBytes += uint64_t{kStripRows} * m_output.RowBytes();
    return st;
}

// The input rows (counted from m_rowLo) that strip s needs: its rows' centres and the reach
// around them, clipped to the rows read.
void CResizeStage::StripRows(uint32_t strip, uint32_t& lo, uint32_t& hi) const {
    const uint32_t j0 = strip * kStripRows, j1 = std::min(j0 + kStripRows, m_output.height);
    lo = FloorClamp(m_source.top + j0 * m_scaleY - m_reachY, m_rowLo, m_rowHi) - m_rowLo;
    hi = CeilClamp(m_source.top + j1 * m_scaleY + m_reachY, m_rowLo, m_rowHi) - m_rowLo;
}

CStatus CResizeStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    CStatus st = CheckBand(m_input, m_rowsIn, count);
    if (!st.ok()) return st;
    const float* linear = SrgbToLinearTable();
    const uint32_t cols = m_colHi - m_colLo;
    for (uint32_t i = 0; i < count; ++i, ++m_rowsIn) {
        if (m_rowsIn < m_rowLo || m_rowsIn >= m_rowHi) continue;
        const uint8_t* row = RowAt(rows, stride, i) + size_t{m_colLo} * m_planes;
        for (unsigned p = 0; p < m_planes; ++p) {
            float* dst = m_chunk.Row(p, m_chunkFill);
            for (uint32_t x = 0; x < cols; ++x) dst[x] = linear[row[size_t{x} * m_planes + p]];
        }
        if (++m_chunkFill == m_chunkRows || m_rowsIn + 1 == m_rowHi) {
            st = FlushChunk();
            if (!st.ok()) return st;
        }
    }
    return CStatus::Success();
}

CStatus CResizeStage::FlushChunk() {
    // make room: the rows no strip to come needs go
    if (m_winEnd - m_winStart + m_chunkFill > m_windowCapacity) {
        uint32_t lo = m_winEnd, hi;
        if (m_nextStrip < m_strips) StripRows(m_nextStrip, lo, hi);
        lo = std::min(std::max(lo, m_winStart), m_winEnd);
        const uint32_t keep = m_winEnd - lo;
        for (unsigned p = 0; p < m_planes; ++p)
            std::memmove(m_window.Row(p, 0), m_window.Row(p, lo - m_winStart), static_cast<size_t>(m_window.stride) * keep);
        m_winStart = lo;
        if (m_winEnd - m_winStart + m_chunkFill > m_windowCapacity)
            return CStatus::Fail(EStatus::Internal, "the resize window overflowed");
    }
    CStatus st = m_resampler->Horizontal(m_chunk, m_colHi - m_colLo, m_source.left - m_colLo, m_source.width,
                                         m_chunkFill, Offset(m_window, m_winEnd - m_winStart), m_output.width);
    if (!st.ok()) return st;
    m_winEnd += m_chunkFill;
    m_chunkFill = 0;
    return RunStrips();
}

CStatus CResizeStage::RunStrips() {
    while (m_nextStrip < m_strips) {
        uint32_t lo, hi;
        StripRows(m_nextStrip, lo, hi);
        if (hi > m_winEnd) return CStatus::Success();
        if (lo < m_winStart) return CStatus::Fail(EStatus::Internal, "the resize window lost rows it needed");
        const uint32_t j0 = m_nextStrip * kStripRows, n = std::min(kStripRows, m_output.height - j0);
        const double top = m_source.top + j0 * m_scaleY - (m_rowLo + lo);
        CStatus st = m_resampler->Vertical(Offset(m_window, lo - m_winStart), hi - lo, top, n * m_scaleY, m_output.width,
                                           m_strip, n);
        if (!st.ok()) return st;
        const size_t rowBytes = m_output.RowBytes();
        for (uint32_t r = 0; r < n; ++r)
            for (unsigned p = 0; p < m_planes; ++p)
                LinearToSrgbStrided(m_strip.Row(p, r), m_outRows.get() + rowBytes * r + p, m_output.width, m_planes);
        st = m_sink.Put(m_outRows.get(), m_output.Stride(), n);
        if (!st.ok()) return st;
        ++m_nextStrip;
    }
    return CStatus::Success();
}

CStatus CResizeStage::Close() {
    CStatus st = CheckComplete(m_input, m_rowsIn);
    if (st.ok() && m_nextStrip != m_strips) st = CStatus::Fail(EStatus::Internal, "the resize stage has rows left");
    return st.ok() ? m_sink.Close() : st;
}

}  // namespace tbd
