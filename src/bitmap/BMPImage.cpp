/*
 * Loads a BMP picture from a path, memory or a byte source into one of two held forms, and saves
 * it through the encoder. A load reads and judges the headers, then reads the palette and decodes
 * the pixels into locals; the members change only once all of that has succeeded. Loads and saves
 * end by recording a status and returning the matching 1 or 0. An object holds one picture for
 * life, so loading over it is refused.
 */
#include "BMPImage.h"

#include <cstring>
#include <new>

#include "BmpEncode.h"
#include "BmpHeader.h"
#include "CheckedSize.h"
#include "FileIO.h"
#include "PixelDecode.h"

namespace tbd {
namespace {

CStatus ReadPalette(CByteSource& src, const SBmpHeader& h, const SPixelFormat& f, std::vector<RGBQUAD>& out) {
    const size_t entryBytes = h.paletteEntryBytes;
    std::vector<uint8_t> raw(f.paletteEntries * entryBytes);
    if (!src.ReadAt(h.paletteOffset, raw.data(), raw.size()))
        return CStatus::Fail(EStatus::OpenInput, "cannot read the input");
    out.resize(f.paletteEntries);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* e = raw.data() + i * entryBytes;
        out[i].rgbBlue = e[0];
        out[i].rgbGreen = e[1];
        out[i].rgbRed = e[2];
        // With three-byte entries e[3] would be the next entry's blue, or lie past the buffer on
        // the last entry.
        out[i].rgbReserved = entryBytes == 4 ? e[3] : 0;
    }
    return CStatus::Success();
}

}  // namespace

CBMPImage::CBMPImage() = default;

CBMPImage::~CBMPImage() {
    m_pPixels.reset();
    m_pGray.reset();
    m_pPalette.reset();
}

int CBMPImage::Fail(const CStatus& st) {
    m_status = st;
    return 0;
}

int CBMPImage::Succeed() {
    m_status = CStatus::Success();
    return 1;
}

uint64_t CBMPImage::PixelCount() const {
    // Widening before negating keeps INT32_MIN from overflowing. A width of 3 and a height of -2
    // give 6 pixels.
    const int64_t rows = m_nHeight < 0 ? -static_cast<int64_t>(m_nHeight) : m_nHeight;
    return static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(rows);
}

void CBMPImage::DescribeLayout() {
    const int64_t rows = m_nHeight < 0 ? -static_cast<int64_t>(m_nHeight) : m_nHeight;
    const uint64_t rowBytes = PaddedRowBytes(static_cast<uint64_t>(m_nWidth), m_infoHeader.biBitCount);
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(rows);
    // With 256 colours the pixels start at 14 + 40 + 1024 = 1078, with none at 54.
    const uint64_t offBits = kFileHeaderSize + kInfoHeaderSize + 4 * static_cast<uint64_t>(m_nColors);
    // The loader's limits keep these within 32 bits; the encoder checks again.
    m_infoHeader.biSizeImage = static_cast<uint32_t>(imageBytes);
    m_fileHeader.bfOffBits = static_cast<uint32_t>(offBits);
    m_fileHeader.bfSize = static_cast<uint32_t>(offBits + imageBytes);
}

int CBMPImage::LoadBMP(const char* path) {
    if (path == nullptr) return Fail(CStatus::Fail(EStatus::InvalidPath, "no input path"));
    std::unique_ptr<CByteSource> src;
    const CStatus st = OpenInputFile(path, src);
    if (!st.ok()) return Fail(st);
    return Load(*src);
}

int CBMPImage::LoadFromMemory(const uint8_t* data, size_t size) {
    CMemorySource src(data, data == nullptr ? 0 : size);
    return Load(src);
}

int CBMPImage::Load(CByteSource& src) {
    // Only the status changes here; the picture already held stays as it was.
    if (IsLoaded()) return Fail(CStatus::Fail(EStatus::Internal, "picture already loaded"));
    SBmpHeader h;
    SPixelFormat f;
    CStatus st = ReadBmpHeader(src, h);
    if (st.ok()) st = JudgeBmpHeader(h, f);
    if (!st.ok()) return Fail(st);

    std::vector<RGBQUAD> palette;
    SDecodedPixels decoded;
    if (!(st = ReadPalette(src, h, f, palette)).ok()) return Fail(st);
    if (!(st = DecodePixels(src, f, palette.data(), decoded)).ok()) return Fail(st);

    const uint32_t entries = decoded.indexed ? kGrayPaletteEntries : 0;
    std::unique_ptr<RGBQUAD[]> held(new (std::nothrow) RGBQUAD[entries == 0 ? 1 : entries]);
    if (!held) return Fail(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the palette"));
    // A short palette is filled up with zero entries, so every byte value is a valid index: 16
    // stored colours are followed by 240 zeroed ones.
    for (uint32_t i = 0; i < entries; ++i) held[i] = i < palette.size() ? palette[i] : RGBQUAD{};

    // Commit: the headers describe the held form from here on.
    m_fileHeader = h.file;
    m_infoHeader = h.info;
    m_infoHeader.biSize = kInfoHeaderSize;
    m_infoHeader.biPlanes = 1;
    m_infoHeader.biBitCount = static_cast<uint16_t>(decoded.indexed ? 8 : 24);
    m_infoHeader.biCompression = kBiRgb;
    if (decoded.indexed) {
        // Zero means the full 256 colours at 8 bits. A stored count of 16 would contradict the 256
        // entries that are written, and would misplace the pixels for a reader that trusts it.
        if (m_infoHeader.biClrUsed != kGrayPaletteEntries) m_infoHeader.biClrUsed = 0;
        if (m_infoHeader.biClrImportant > kGrayPaletteEntries) m_infoHeader.biClrImportant = 0;
    } else {
        m_infoHeader.biClrUsed = 0;
        m_infoHeader.biClrImportant = 0;
    }
    m_pPalette = std::move(held);
    m_pPixels = std::move(decoded.pixels);
    m_nColors = static_cast<int32_t>(entries);
    m_nWidth = m_infoHeader.biWidth;
    m_nHeight = m_infoHeader.biHeight;
    // Must come last, since it works from the bit count, m_nColors, m_nWidth and m_nHeight set
    // above.
    DescribeLayout();
    return Succeed();
}

int CBMPImage::Save(CByteSink& sink) {
    if (!IsLoaded()) return Fail(CStatus::Fail(EStatus::Internal, "no picture to save"));
    SEncodeInput in{&m_fileHeader, &m_infoHeader, m_pPalette.get(), static_cast<uint32_t>(m_nColors), m_pPixels.get()};
    const CStatus st = EncodeBmp(in, sink);
    return st.ok() ? Succeed() : Fail(st);
}

int CBMPImage::SaveToMemory(std::vector<uint8_t>& out) {
    // Emptied before the picture is checked, so a failed save never leaves the caller's earlier
    // bytes in place.
    out.clear();
    CVectorSink sink(out);
    return Save(sink);
}

int CBMPImage::SaveBMP(const char* path) {
    if (path == nullptr) return Fail(CStatus::Fail(EStatus::InvalidPath, "no output path"));
    // Save checks this too, but testing it first reports a missing picture without involving the
    // output path.
    if (!IsLoaded()) return Fail(CStatus::Fail(EStatus::Internal, "no picture to save"));
    // The callback hands on the status that Save recorded; the result of the whole file write then
    // replaces it in m_status.
    const CStatus st = WriteOutputFile(path, [this](CByteSink& sink) {
        Save(sink);
        return m_status;
    });
    return st.ok() ? Succeed() : Fail(st);
}

}  // namespace tbd
