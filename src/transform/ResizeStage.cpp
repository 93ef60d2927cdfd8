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
// Past this, a reduction's window averages source rows first (the header says why), and a
// strip or chunk of the widest pictures takes fewer rows.
constexpr uint64_t kWindowBytes = uint64_t{64} << 20;
constexpr uint64_t kStripBytes = uint64_t{16} << 20;

uint64_t PlaneStride(uint32_t width) { return (uint64_t{width} * 4 + 63) / 64 * 64; }

// The bytes of `planes` planes of `rows` rows of `width` floats, aligned (AllocatePlanes).
bool PlanesBytes(unsigned planes, uint32_t width, uint32_t rows, uint64_t& total) {
    uint64_t planeBytes;
    return CheckedMul(PlaneStride(width), std::max<uint32_t>(rows, 1), planeBytes) &&
           CheckedMul(planeBytes, planes, total) && CheckedAdd(total, 64, total);
}

// Planes of `rows` rows of `width` floats, each plane and row on 64 bytes, in one buffer.
CStatus AllocatePlanes(unsigned planes, uint32_t width, uint32_t rows, ByteBuffer& memory, SFloatPlanes& out) {
    uint64_t total;
    if (!PlanesBytes(planes, width, rows, total)) return CStatus::Fail(EStatus::TooLarge, "the picture is too large to resize");
    CStatus st = AllocateBuffer(total, memory);
    if (!st.ok()) return st;
    const uint64_t stride = PlaneStride(width), planeBytes = stride * std::max<uint32_t>(rows, 1);
    uint8_t* base = memory.get() + (64 - reinterpret_cast<uintptr_t>(memory.get()) % 64) % 64;
    out.count = planes;
    out.stride = static_cast<ptrdiff_t>(stride);
    for (unsigned p = 0; p < planes; ++p) out.plane[p] = reinterpret_cast<float*>(base + planeBytes * p);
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
    : m_input(input), m_output{width, height, input.layout}, m_source(source), m_sink(sink),
      m_planes(BytesPerPixel(input.layout)) {}

CStatus CResizeStage::Create(const SRowFormat& input, const SRegion& source, uint32_t width, uint32_t height,
                             EFilter filter, CRowSink& sink, std::unique_ptr<CResizeStage>& out, CStageMemory* memory) {
    const double slack = 1e-6;
    if (width == 0 || height == 0 || input.width == 0 || input.height == 0 || !(source.width > 0) ||
        !(source.height > 0) || source.left < 0 || source.top < 0 || source.left + source.width > input.width + slack ||
        source.top + source.height > input.height + slack)
        return CStatus::Fail(EStatus::Internal, "the region to resize does not lie within the picture");
    std::unique_ptr<CResizeStage> stage(new (std::nothrow) CResizeStage(input, source, width, height, sink));
    if (!stage) return CStatus::Fail(EStatus::OutOfMemory, "out of memory");
    CStatus st = stage->Setup(filter, memory);
    if (!st.ok()) return st;
    out = std::move(stage);
    return CStatus::Success();
}

CStatus CResizeStage::Setup(EFilter filter, CStageMemory* memory) {
    CStatus st = MakeResampler(filter, m_planes, m_resampler);
    if (!st.ok()) return st;
    const double reach = m_resampler->Reach();
    const double scaleX = m_source.width / m_output.width, scaleY = m_source.height / m_output.height;
    const double reachX = reach * std::max(scaleX, 1.0) + kMargin;
    m_colLo = FloorClamp(m_source.left - reachX, 0, m_input.width);
    m_colHi = CeilClamp(m_source.left + m_source.width + reachX, 0, m_input.width);
    const uint64_t outRowFloats = PlaneStride(m_output.width) * m_planes;
    m_stripRows = static_cast<uint32_t>(std::min<uint64_t>(kStripRows, std::max<uint64_t>(1, kStripBytes / outRowFloats)));
    const double windowRows = m_stripRows * scaleY + 2 * (reach * std::max(scaleY, 1.0) + kMargin) + 2;
    m_group = scaleY >= 4 && windowRows * static_cast<double>(outRowFloats) > static_cast<double>(kWindowBytes)
                  ? static_cast<uint32_t>(scaleY / 2)
                  : 1;
    m_scaleY = scaleY / m_group;
    m_reachY = reach * std::max(m_scaleY, 1.0) + kMargin;
    m_rowLo = FloorClamp(m_source.top - m_reachY * m_group, 0, m_input.height);
    m_rowHi = CeilClamp(m_source.top + m_source.height + m_reachY * m_group, 0, m_input.height);
    m_topY = (m_source.top - m_rowLo) / m_group;
    m_windowRows = (m_rowHi - m_rowLo + m_group - 1) / m_group;
    m_strips = (m_output.height + m_stripRows - 1) / m_stripRows;
    // the window holds the widest strip's rows and what one chunk adds
    uint32_t widest = 0;
    for (uint32_t s = 0; s < m_strips; ++s) {
        uint32_t lo, hi;
        StripRows(s, lo, hi);
        widest = std::max(widest, hi - lo);
    }
    const uint64_t inRowFloats = PlaneStride(m_colHi - m_colLo) * m_planes;
    m_chunkRows = static_cast<uint32_t>(std::min<uint64_t>(
        m_resampler->ChunkRows(), std::max<uint64_t>(1, kStripBytes / std::max(inRowFloats, outRowFloats))));
    // rows are averaged on the narrower side of the horizontal pass
    m_averageFirst = m_group > 1 && m_colHi - m_colLo <= m_output.width;
    const bool staging = m_group > 1 && !m_averageFirst;
    m_windowCapacity = widest + (staging ? 1 : m_chunkRows);
    uint64_t chunk, staged = 0, window, strip, total;
    if (!PlanesBytes(m_planes, m_colHi - m_colLo, m_chunkRows, chunk) ||
        (staging && !PlanesBytes(m_planes, m_output.width, m_chunkRows, staged)) ||
        !PlanesBytes(m_planes, m_output.width, m_windowCapacity, window) ||
        !PlanesBytes(m_planes, m_output.width, m_stripRows, strip) ||
        !CheckedAdd(chunk + staged, window, total) || !CheckedAdd(total, strip, total) ||
        !CheckedAdd(total, uint64_t{m_stripRows} * m_output.RowBytes(), total))
        return CStatus::Fail(EStatus::TooLarge, "the picture is too large to resize");
    if (memory != nullptr && !(st = memory->Take(total, "the resize's rows")).ok()) return st;
    m_bufferBytes = total;
    st = AllocatePlanes(m_planes, m_colHi - m_colLo, m_chunkRows, m_chunkMemory, m_chunk);
    if (st.ok() && staging) st = AllocatePlanes(m_planes, m_output.width, m_chunkRows, m_stagedMemory, m_staged);
    if (st.ok()) st = AllocatePlanes(m_planes, m_output.width, m_windowCapacity, m_windowMemory, m_window);
    if (st.ok()) st = AllocatePlanes(m_planes, m_output.width, m_stripRows, m_stripMemory, m_strip);
    if (st.ok()) st = AllocateRows(m_output, m_stripRows, m_outRows);
    return st;
}

// The window's rows (counted from the first read) that strip s needs: its rows' centres and
// the reach around them, clipped to the rows read.
void CResizeStage::StripRows(uint32_t strip, uint32_t& lo, uint32_t& hi) const {
    const uint32_t j0 = strip * m_stripRows, j1 = std::min(j0 + m_stripRows, m_output.height);
    lo = FloorClamp(m_topY + j0 * m_scaleY - m_reachY, 0, m_windowRows);
    hi = CeilClamp(m_topY + j1 * m_scaleY + m_reachY, 0, m_windowRows);
}

CStatus CResizeStage::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    CStatus st = CheckBand(m_input, m_rowsIn, count);
    if (!st.ok()) return st;
    const float* linear = SrgbToLinearTable();
    const uint32_t cols = m_colHi - m_colLo;
    for (uint32_t i = 0; i < count; ++i, ++m_rowsIn) {
        if (m_rowsIn < m_rowLo || m_rowsIn >= m_rowHi) continue;
        const uint8_t* row = RowAt(rows, stride, i) + size_t{m_colLo} * m_planes;
        const bool last = m_rowsIn + 1 == m_rowHi;
        if (!m_averageFirst) {
            for (unsigned p = 0; p < m_planes; ++p) {
                float* dst = m_chunk.Row(p, m_chunkFill);
                for (uint32_t x = 0; x < cols; ++x) dst[x] = linear[row[size_t{x} * m_planes + p]];
            }
        } else {
            // the chunk's row is the mean of m_group source rows (the last group shorter)
            for (unsigned p = 0; p < m_planes; ++p) {
                float* sum = m_chunk.Row(p, m_chunkFill);
                if (m_groupFill == 0) std::memset(sum, 0, size_t{cols} * sizeof(float));
                for (uint32_t x = 0; x < cols; ++x) sum[x] += linear[row[size_t{x} * m_planes + p]];
            }
            if (++m_groupFill < m_group && !last) continue;
            const float scale = 1.0f / static_cast<float>(m_groupFill);
            for (unsigned p = 0; p < m_planes; ++p) {
                float* sum = m_chunk.Row(p, m_chunkFill);
                for (uint32_t x = 0; x < cols; ++x) sum[x] *= scale;
            }
            m_groupFill = 0;
        }
        if (++m_chunkFill == m_chunkRows || last) {
            st = FlushChunk(last);
            if (!st.ok()) return st;
        }
    }
    return CStatus::Success();
}

// Makes room for `rows` more window rows: the rows no strip to come needs go.
CStatus CResizeStage::MakeRoom(uint32_t rows) {
    if (m_winEnd - m_winStart + rows <= m_windowCapacity) return CStatus::Success();
    uint32_t lo = m_winEnd, hi;
    if (m_nextStrip < m_strips) StripRows(m_nextStrip, lo, hi);
    lo = std::min(std::max(lo, m_winStart), m_winEnd);
    const uint32_t keep = m_winEnd - lo;
    for (unsigned p = 0; p < m_planes; ++p)
        std::memmove(m_window.Row(p, 0), m_window.Row(p, lo - m_winStart), static_cast<size_t>(m_window.stride) * keep);
    m_winStart = lo;
    if (m_winEnd - m_winStart + rows > m_windowCapacity)
        return CStatus::Fail(EStatus::Internal, "the resize window overflowed");
    return CStatus::Success();
}

CStatus CResizeStage::FlushChunk(bool last) {
    const bool direct = m_group == 1 || m_averageFirst;  // else the rows are averaged after the pass
    CStatus st = direct ? MakeRoom(m_chunkFill) : CStatus::Success();
    if (st.ok())
        st = m_resampler->Horizontal(m_chunk, m_colHi - m_colLo, m_source.left - m_colLo, m_source.width, m_chunkFill,
                                     direct ? Offset(m_window, m_winEnd - m_winStart) : m_staged, m_output.width);
    if (!st.ok()) return st;
    if (!direct) return AverageChunk(last);
    m_winEnd += m_chunkFill;
    m_chunkFill = 0;
    return RunStrips();
}

// The chunk's rows, narrowed, added into the window's rows m_group at a time (the last row
// read closing the last, shorter, group).
CStatus CResizeStage::AverageChunk(bool last) {
    const uint32_t fill = m_chunkFill;
    m_chunkFill = 0;
    for (uint32_t r = 0; r < fill; ++r) {
        if (m_groupFill == 0) {
            CStatus st = MakeRoom(1);
            if (!st.ok()) return st;
            for (unsigned p = 0; p < m_planes; ++p)
                std::memset(m_window.Row(p, m_winEnd - m_winStart), 0, size_t{m_output.width} * sizeof(float));
        }
        for (unsigned p = 0; p < m_planes; ++p) {
            float* sum = m_window.Row(p, m_winEnd - m_winStart);
            const float* add = m_staged.Row(p, r);
            for (uint32_t x = 0; x < m_output.width; ++x) sum[x] += add[x];
        }
        if (++m_groupFill < m_group && !(last && r + 1 == fill)) continue;
        const float scale = 1.0f / static_cast<float>(m_groupFill);
        for (unsigned p = 0; p < m_planes; ++p) {
            float* sum = m_window.Row(p, m_winEnd - m_winStart);
            for (uint32_t x = 0; x < m_output.width; ++x) sum[x] *= scale;
        }
        m_groupFill = 0;
        ++m_winEnd;
        CStatus st = RunStrips();
        if (!st.ok()) return st;
    }
    return CStatus::Success();
}

CStatus CResizeStage::RunStrips() {
    while (m_nextStrip < m_strips) {
        uint32_t lo, hi;
        StripRows(m_nextStrip, lo, hi);
        if (hi > m_winEnd) return CStatus::Success();
        if (lo < m_winStart) return CStatus::Fail(EStatus::Internal, "the resize window lost rows it needed");
        const uint32_t j0 = m_nextStrip * m_stripRows, n = std::min(m_stripRows, m_output.height - j0);
        const double top = m_topY + j0 * m_scaleY - lo;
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
