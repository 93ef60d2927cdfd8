// The device forms of a picture: its indices packed as panel drivers take them (raw), or the
// same as a C header; for a two-ink palette with `planes`, its two 1-bit planes instead. Black
// and white rows (0 and 255) are a set bit for the ink (black 1, white 0), or with
// setBitIsPaper for the paper; so are the planes.
#include <cstdio>
#include <new>
#include <utility>

#include "CHeaderWriter.h"
#include "CheckedSize.h"
#include "FormatCodecs.h"
#include "PackedRows.h"
#include "PalettePresets.h"
#include "ReverseRows.h"

namespace tbd {
namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;

CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }

// Packs rows of indices into `out`, gathered into writes of about a megabyte; two planes go
// through CTwoPlanes, which keeps the colour plane until the end.
class CPackedRows final : public CRowSink {
public:
    CStatus Start(const SOutputForm& form, CByteSink& out) {
        m_out = &out;
        m_width = form.width;
        m_bits = static_cast<unsigned>(form.depth);
        m_twoLevel = form.palette == nullptr;
        m_white = form.setBitIsPaper ? 1 : 0;
        m_planes = form.planes;
        CStatus st;
        if (m_planes) {
            EInk roles[kMaxPaletteColours];
            if (form.palette == nullptr || !TwoInkRoles(*form.palette, roles))
                return CStatus::Fail(EStatus::Unsupported, "two planes are for palettes of black, white and one colour");
            const uint64_t plane = PackedRowBytes(form.width, 1) * form.height;
            if (plane > form.memoryBudget) {
                char why[CStatus::kReasonBytes];
                std::snprintf(why, sizeof why, "the colour plane of %u x %u pixels would take %llu MiB, more than the %llu MiB of memory the picture may take",
                              form.width, form.height, static_cast<unsigned long long>((plane >> 20) + 1),
                              static_cast<unsigned long long>(form.memoryBudget >> 20));
                return CStatus::Fail(EStatus::TooLarge, why, ESubject::Input);
            }
            st = m_twoPlanes.Start(form.width, form.height, roles, form.palette->count, form.setBitIsPaper);
            if (!st.ok()) return st;
        }
        m_rowBytes = static_cast<size_t>(PackedRowBytes(form.width, m_planes ? 1 : m_bits));
        m_chunkRows = m_rowBytes >= kChunkBytes ? 1 : kChunkBytes / (m_rowBytes == 0 ? 1 : m_rowBytes);
        if (!(st = AllocateBuffer(uint64_t{m_rowBytes} * m_chunkRows + 1, m_chunk)).ok()) return st;
        return AllocateBuffer(uint64_t{form.width} + 1, m_values);
    }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        for (uint32_t r = 0; r < count; ++r) {
            const uint8_t* row = rows + static_cast<ptrdiff_t>(r) * stride;
            if (m_twoLevel) {
                for (uint32_t x = 0; x < m_width; ++x) m_values[x] = row[x] != 0 ? m_white : 1 - m_white;
                row = m_values.get();
            }
            if (m_planes) {
                CStatus st = m_twoPlanes.Run(row, 1, *m_out);
                if (!st.ok()) return st;
                continue;
            }
            PackRow(row, m_width, m_bits, m_chunk.get() + m_held * m_rowBytes);
            if (++m_held == m_chunkRows && !Flush()) return WriteFailed();
        }
        return CStatus::Success();
    }
    CStatus Close() override {
        if (m_planes) return m_twoPlanes.Finish(*m_out);
        return Flush() ? CStatus::Success() : WriteFailed();
    }

private:
    bool Flush() {
        const bool ok = m_held == 0 || m_out->Write(m_chunk.get(), m_held * m_rowBytes);
        m_held = 0;
        return ok;
    }

    CByteSink* m_out = nullptr;
    uint32_t m_width = 0;
    unsigned m_bits = 1;
    bool m_twoLevel = true, m_planes = false;
    uint8_t m_white = 0;  // the value of white (paper) in black and white
    CTwoPlanes m_twoPlanes;
    size_t m_rowBytes = 0, m_chunkRows = 1, m_held = 0;
    ByteBuffer m_chunk, m_values;
};

class CRawWriter final : public CRowSink {
public:
    CStatus Start(const SOutputForm& form, CByteSink& sink) { return m_rows.Start(form, sink); }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override { return m_rows.Put(rows, stride, count); }
    CStatus Close() override { return m_rows.Close(); }

private:
    CPackedRows m_rows;
};

// The packed bytes turned into the header's text as they come.
class CHeaderBytes final : public CByteSink {
public:
    CCHeaderWriter header;
    CByteSink* sink = nullptr;
    CStatus failure;
    bool Write(const uint8_t* data, size_t n) override {
        if (failure.ok()) failure = header.Write(data, n, *sink);
        return failure.ok();
    }
};

class CCHeaderRows final : public CRowSink {
public:
    CStatus Start(const SOutputForm& form, CByteSink& sink) {
        SDevicePalette bw;
        const SDevicePalette* palette = form.palette;
        if (palette == nullptr) {
            // black and white as their values: black 1 (ink) and white 0, or the other way round
            PaletteOfPreset(*FindPalettePreset("bw"), bw);
            if (!form.setBitIsPaper) {
                std::swap(bw.native[0], bw.native[1]);
                std::swap(bw.measured[0], bw.measured[1]);
            }
            palette = &bw;
        }
        SCHeader h;
        h.outputPath = form.name.c_str();
        h.width = form.width;
        h.height = form.height;
        h.bitsPerPixel = form.planes ? 1 : static_cast<unsigned>(form.depth);
        h.palette = palette;
        h.twoPlanes = form.planes;
        h.inkIsZero = form.setBitIsPaper;
        m_bytes.sink = &sink;
        CStatus st = m_bytes.header.Begin(h, sink);
        if (st.ok()) st = m_rows.Start(form, m_bytes);
        return st;
    }
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        return Checked(m_rows.Put(rows, stride, count));
    }
    CStatus Close() override {
        CStatus st = Checked(m_rows.Close());
        return st.ok() ? m_bytes.header.End(*m_bytes.sink) : st;
    }

private:
    // The header's own failure (memory, the sink) in place of the packing's "cannot write".
    CStatus Checked(const CStatus& st) const { return !m_bytes.failure.ok() ? m_bytes.failure : st; }

    CHeaderBytes m_bytes;
    CPackedRows m_rows;
};

template <class Writer>
CStatus Open(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    std::unique_ptr<Writer> w(new (std::nothrow) Writer);
    if (!w) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the writer");
    CStatus st = w->Start(form, sink);
    if (!st.ok()) return st;
    return TopRowsFirst(form, std::move(w), out);
}

}  // namespace

CStatus OpenRawWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    return Open<CRawWriter>(form, sink, out);
}

CStatus OpenCHeaderWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out) {
    return Open<CCHeaderRows>(form, sink, out);
}

}  // namespace tbd
