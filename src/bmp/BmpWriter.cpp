#include "BmpWriter.h"

#include <cstring>

#include "BmpRecords.h"
#include "ByteOrder.h"
#include "DotPacking.h"

namespace tbd {
namespace {

constexpr uint64_t kChunkBytes = 1u << 20;

CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }

// One stored row from a row of the picture: bytes as they are, or packed to bits (4 bits: an
// index a nibble, the first in the high one), the padding zero.
void StoreRow(const uint8_t* src, uint64_t width, uint32_t bitCount, const SBmpLayout& l, uint8_t* dst) {
    if (bitCount == 1) {
        PackDots(src, static_cast<size_t>(width), dst);
        std::memset(dst + l.packedRowBytes, 0, static_cast<size_t>(l.rowBytes - l.packedRowBytes));
        return;
    }
    if (bitCount == 4) {
        std::memset(dst + width / 2, 0, static_cast<size_t>(l.rowBytes - width / 2));
        for (uint64_t i = 0; i < width / 2; ++i) dst[i] = static_cast<uint8_t>((src[2 * i] & 15u) << 4 | (src[2 * i + 1] & 15u));
        if (width % 2 != 0) dst[width / 2] = static_cast<uint8_t>((src[width - 1] & 15u) << 4);
        return;
    }
    if (src != dst) std::memcpy(dst, src, static_cast<size_t>(l.packedRowBytes));
    std::memset(dst + l.packedRowBytes, 0, static_cast<size_t>(l.rowBytes - l.packedRowBytes));
}

}  // namespace

CStatus CBmpWriter::Start(const SBmpOutputForm& form, CByteSink& sink) {
    m_sink = &sink;
    m_form = form;
    const uint32_t bc = form.bitCount;
    if ((bc != 1 && bc != 4 && bc != 8 && bc != 24) || form.paletteEntries > 256 || form.height > INT32_MAX ||
        form.width > INT32_MAX)
        return CStatus::Fail(EStatus::Internal, "picture not ready for writing");
    CStatus st = BmpLayout(form.width, form.height, bc, form.paletteEntries, m_layout);
    if (!st.ok()) return st;
    const SBmpLayout& l = m_layout;
    uint8_t head[kFileHeaderSize + kInfoHeaderSize + 4 * 256];
    uint8_t* p = head;
    WriteLE16(p, kBmpSignature);
    WriteLE32(p + 2, static_cast<uint32_t>(l.fileBytes));
    WriteLE16(p + 6, form.fields.reserved1);
    WriteLE16(p + 8, form.fields.reserved2);
    WriteLE32(p + 10, static_cast<uint32_t>(l.pixelOffset));
    p += kFileHeaderSize;
    const int32_t height = static_cast<int32_t>(form.height);
    WriteLE32(p, kInfoHeaderSize);
    WriteLE32(p + 4, form.width);
    WriteLE32(p + 8, static_cast<uint32_t>(form.topDown ? -height : height));
    WriteLE16(p + 12, 1);
    WriteLE16(p + 14, static_cast<uint16_t>(bc));
    WriteLE32(p + 16, kBiRgb);
    WriteLE32(p + 20, static_cast<uint32_t>(l.imageBytes));
    WriteLE32(p + 24, static_cast<uint32_t>(form.fields.xPelsPerMeter));
    WriteLE32(p + 28, static_cast<uint32_t>(form.fields.yPelsPerMeter));
    WriteLE32(p + 32, form.fields.colorsUsed);
    WriteLE32(p + 36, form.fields.colorsImportant);
    p += kInfoHeaderSize;
    for (uint32_t i = 0; i < form.paletteEntries; ++i, p += 4) {
        p[0] = form.palette[i].rgbBlue;
        p[1] = form.palette[i].rgbGreen;
        p[2] = form.palette[i].rgbRed;
        p[3] = form.palette[i].rgbReserved;
    }
    sink.Expect(l.fileBytes);
    if (!sink.Write(head, static_cast<size_t>(l.pixelOffset))) return WriteFailed();

    // A bottom-up file stores the bottom row first: rows that arrive top first go to the file
    // in reverse.
    m_inOrder = form.rowsBottomUp != form.topDown;
    m_place = !m_inOrder && sink.CanPlace();
    if (form.height == 0 || l.rowBytes == 0) return CStatus::Success();
    if (!m_inOrder && !m_place) {
        m_chunkRows = form.height;  // a pipe: the whole picture first, bottom row first
    } else {
        m_chunkRows = l.rowBytes >= kChunkBytes ? 1 : kChunkBytes / l.rowBytes;
        if (m_chunkRows > form.height) m_chunkRows = form.height;
    }
    return AllocateBuffer(m_chunkRows * l.rowBytes, m_chunk);
}

uint8_t* CBmpWriter::SlotOfRow(uint64_t n) const {
    const uint64_t slot = m_inOrder ? n : m_chunkRows - 1 - n;
    return m_chunk.get() + slot * m_layout.rowBytes;
}

CStatus CBmpWriter::Flush() {
    if (m_held == 0 || (!m_inOrder && !m_place)) return CStatus::Success();
    const uint64_t bytes = m_held * m_layout.rowBytes;
    bool ok;
    if (m_inOrder) {
        ok = m_sink->Write(m_chunk.get(), static_cast<size_t>(bytes));
    } else {
        // rows m_done - m_held .. m_done - 1 from the top: file rows H - m_done .. H - 1 - (m_done - m_held)
        const uint64_t fileRow = m_form.height - m_done;
        ok = m_sink->WriteAt(m_layout.pixelOffset + fileRow * m_layout.rowBytes,
                             m_chunk.get() + (m_chunkRows - m_held) * m_layout.rowBytes, static_cast<size_t>(bytes));
    }
    m_held = 0;
    return ok ? CStatus::Success() : WriteFailed();
}

uint8_t* CBmpWriter::Reserve(uint32_t count, ptrdiff_t& stride) {
    if (m_form.bitCount < 8 || m_chunkRows == 0 || count > m_chunkRows || m_done + count > m_form.height) return nullptr;
    if (m_held + count > m_chunkRows && !Flush().ok()) return nullptr;
    stride = m_inOrder ? static_cast<ptrdiff_t>(m_layout.rowBytes) : -static_cast<ptrdiff_t>(m_layout.rowBytes);
    m_reserved = SlotOfRow(m_held);
    return const_cast<uint8_t*>(m_reserved);
}

CStatus CBmpWriter::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    if (m_done + count > m_form.height) return CStatus::Fail(EStatus::Internal, "more rows than the picture holds");
    if (m_layout.rowBytes == 0) {  // rows of no pixels: nothing to store
        m_done += count;
        return CStatus::Success();
    }
    const bool reserved = rows != nullptr && rows == m_reserved;
    m_reserved = nullptr;
    for (uint32_t r = 0; r < count; ++r) {
        if (m_held == m_chunkRows) {
            CStatus st = Flush();
            if (!st.ok()) return st;
        }
        uint8_t* slot = SlotOfRow(m_held);
        StoreRow(reserved ? slot : rows + static_cast<ptrdiff_t>(r) * stride, m_form.width, m_form.bitCount, m_layout, slot);
        ++m_held;
        ++m_done;
    }
    return m_held == m_chunkRows ? Flush() : CStatus::Success();
}

CStatus CBmpWriter::Close() {
    if (m_done != m_form.height) return CStatus::Fail(EStatus::Internal, "fewer rows than the picture holds");
    if (!m_inOrder && !m_place) {
        const bool ok = m_held == 0 || m_sink->Write(m_chunk.get(), static_cast<size_t>(m_held * m_layout.rowBytes));
        m_held = 0;
        return ok ? CStatus::Success() : WriteFailed();
    }
    return Flush();
}

}  // namespace tbd
