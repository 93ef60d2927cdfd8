#include "BmpReader.h"

#include <cstring>
#include <memory>
#include <new>

#include "BmpMetadata.h"
#include "PixelDecode.h"

namespace tbd {

bool LooksLikeBmp(const uint8_t* head, size_t n) { return n >= 2 && head[0] == 'B' && head[1] == 'M'; }

CStatus CBmpReader::Open(CByteSource& src, const SLimits& limits, bool paletteColours) {
    m_src = &src;
    SPalette palette;
    CStatus st = ReadBmpHeader(src, m_header);
    if (st.ok()) st = JudgeBmpHeader(m_header, limits, m_format);
    if (st.ok()) st = ReadPalette(src, m_header, m_format, palette);
    if (st.ok() && m_format.variant->compressed) st = m_rle.Start(src, m_format);
    if (!st.ok()) return st.About(ESubject::Input);

    const BITMAPINFOHEADER& ih = m_header.info;
    const bool indexed = m_format.variant->indexed;
    SPictureInfo& i = m_info;
    i.width = m_format.width;
    i.height = m_format.height;
    i.layout = indexed ? ERowLayout::Index : ERowLayout::Bgr;
    i.bottomUp = ih.biHeight > 0;
    i.indexIsGray = indexed && m_format.bitCount() == 8 && !paletteColours;
    std::unique_ptr<SBmpMetadata> kept(new (std::nothrow) SBmpMetadata);
    if (!kept) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the BMP reader");
    if (indexed) {
        i.paletteCount = 256;
        for (size_t k = 0; k < 256; ++k) {
            const RGBQUAD& e = palette.entries[k];
            i.palette[k] = SColour{e.rgbRed, e.rgbGreen, e.rgbBlue};
            kept->reserved[k] = e.rgbReserved;
        }
    }
    if (ih.biXPelsPerMeter > 0 && ih.biYPelsPerMeter > 0)
        i.resolution = SResolution::PerMetreOf(static_cast<uint32_t>(ih.biXPelsPerMeter), static_cast<uint32_t>(ih.biYPelsPerMeter));
    // What the module's output keeps: an 8-bit picture whose index is its gray keeps its
    // colour counts (where they fit a 256-entry palette) and the fourth bytes of its palette.
    SBmpFields& b = kept->fields;
    b.reserved1 = m_header.file.bfReserved1;
    b.reserved2 = m_header.file.bfReserved2;
    b.xPelsPerMeter = ih.biXPelsPerMeter;
    b.yPelsPerMeter = ih.biYPelsPerMeter;
    b.topDown = ih.biHeight < 0;
    b.paletteReserved = i.indexIsGray;
    if (i.indexIsGray) {
        b.colorsUsed = ih.biClrUsed == kGrayPaletteEntries ? ih.biClrUsed : 0;
        b.colorsImportant = ih.biClrImportant <= kGrayPaletteEntries ? ih.biClrImportant : 0;
    }
    i.bmp = std::move(kept);
    return CStatus::Success();
}

CStatus CBmpReader::ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    const SPixelFormat& f = m_format;
    if (count > f.height - m_next) return CStatus::Fail(EStatus::Internal, "rows asked for past the picture's end");
    CStatus st;
    if (f.variant->compressed) {
        for (uint32_t r = 0; r < count && st.ok(); ++r) st = m_rle.NextRow(rows + static_cast<ptrdiff_t>(r) * stride);
        m_next += count;
        return st.About(ESubject::Input);
    }
    // The stored rows of the band, read at once: straight into the rows where they are the
    // rows already (no padding to close, nothing to decode), else into a band buffer. The
    // judge has made sure every pixel byte is in the file; only the last row's padding may be
    // missing.
    const uint64_t storedRow = f.storedRowBytes;
    const uint64_t outRow = uint64_t{f.width} * BytesPerPixel(m_info.layout);
    const uint64_t first = f.pixelOffset + uint64_t{m_next} * storedRow;
    uint64_t bytes = storedRow * count;
    if (first - f.pixelOffset + bytes > f.pixelBytesAvailable) bytes = f.pixelBytesAvailable - (first - f.pixelOffset);
    const bool direct = StoredRowIsDecoded(f) && storedRow == outRow && stride == static_cast<ptrdiff_t>(outRow);
    uint8_t* at = rows;
    if (!direct) {
        if (m_storedRows < count) {
            if (!(st = AllocateBuffer(storedRow * count, m_stored)).ok()) return st;
            m_storedRows = count;
        }
        at = m_stored.get();
    }
    if (!m_src->ReadAt(first, at, static_cast<size_t>(bytes)))
        return CStatus::Fail(EStatus::OpenInput, "cannot read the input", ESubject::Input);
    if (!direct)
        for (uint32_t r = 0; r < count; ++r) DecodeStoredRow(f, at + r * storedRow, rows + static_cast<ptrdiff_t>(r) * stride);
    m_next += count;
    return st;
}

CStatus CBmpReader::Finish() {
    if (!m_format.variant->compressed) return CStatus::Success();
    return CStatus(m_rle.Finish()).About(ESubject::Input);
}

}  // namespace tbd
