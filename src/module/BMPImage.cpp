#include "BMPImage.h"

#include <cstring>
#include <new>

#include "BmpEncode.h"
#include "BmpMetadata.h"
#include "BmpReader.h"
#include "CheckedSize.h"
#include "ConvertStage.h"
#include "InputFile.h"
#include "OrderedKernel.h"
#include "OutputFile.h"

namespace tbd {

CBMPImage::CBMPImage() = default;

CBMPImage::CBMPImage(const SImageOptions& options) : m_options(options) {}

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

uint64_t CBMPImage::RowCount() const { return tbd::RowCount(m_nHeight); }

uint64_t CBMPImage::PixelCount() const { return static_cast<uint64_t>(m_nWidth) * RowCount(); }

void CBMPImage::DescribeLayout() {
    SBmpLayout l;
    // The limits keep a loaded picture within 32 bits; where a layout does not fit, the
    // encoder refuses it.
    if (!BmpLayout(static_cast<uint64_t>(m_nWidth), RowCount(), m_infoHeader.biBitCount,
                   static_cast<uint32_t>(m_nColors), l).ok())
        return;
    m_infoHeader.biSizeImage = static_cast<uint32_t>(l.imageBytes);
    m_fileHeader.bfOffBits = static_cast<uint32_t>(l.pixelOffset);
    m_fileHeader.bfSize = static_cast<uint32_t>(l.fileBytes);
}

int CBMPImage::LoadBMP(const char* path) {
    NativePath native;
    if (path == nullptr || !NativePathFromUtf8(path, native))
        return Fail(CStatus::Fail(EStatus::InvalidPath, path == nullptr ? "no input path" : "invalid input path",
                                  ESubject::Input));
    return LoadFile(native);
}

int CBMPImage::LoadFile(const NativePath& path) {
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
    if (IsLoaded()) return Fail(CStatus::Fail(EStatus::Internal, "picture already loaded"));
    // The rows come through the same reader as the streamed jobs', into one buffer.
    CBmpReader reader;
    CStatus st = reader.Open(src, m_options.limits, m_options.paletteColours);
    if (!st.ok()) return Fail(st);
    const SPictureInfo& info = reader.Info();
    const bool indexed = info.layout == ERowLayout::Index;
    const uint64_t rowBytes = uint64_t{info.width} * (indexed ? 1 : 3);
    ByteBuffer pixels;
    if (!(st = AllocateBuffer(rowBytes * info.height, pixels)).ok()) return Fail(st);
    if (!(st = reader.ReadRows(pixels.get(), static_cast<ptrdiff_t>(rowBytes), info.height)).ok() ||
        !(st = reader.Finish()).ok())
        return Fail(st);
    const uint32_t entries = indexed ? kGrayPaletteEntries : 0;
    std::unique_ptr<RGBQUAD[]> held(new (std::nothrow) RGBQUAD[entries == 0 ? 1 : entries]);
    if (!held) return Fail(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the palette"));
    for (uint32_t i = 0; i < entries; ++i) {
        const SColour& e = info.palette[i];
        held[i] = RGBQUAD{e.b, e.g, e.r, info.bmp->reserved[i]};
    }

    // Commit: the headers describe the held form from here on.
    m_bIndexIsGray = info.indexIsGray;
    m_fileHeader = reader.Header().file;
    m_infoHeader = reader.Header().info;
    m_infoHeader.biSize = kInfoHeaderSize;
    m_infoHeader.biPlanes = 1;
    m_infoHeader.biBitCount = static_cast<uint16_t>(indexed ? 8 : 24);
    m_infoHeader.biCompression = kBiRgb;
    m_infoHeader.biClrUsed = info.bmp->fields.colorsUsed;
    m_infoHeader.biClrImportant = info.bmp->fields.colorsImportant;
    m_pPalette = std::move(held);
    m_pPixels = std::move(pixels);
    m_nColors = static_cast<int32_t>(entries);
    m_nWidth = m_infoHeader.biWidth;
    m_nHeight = m_infoHeader.biHeight;
    DescribeLayout();
    return Succeed();
}

int CBMPImage::Save(CByteSink& sink) {
    if (!IsLoaded()) return Fail(CStatus::Fail(EStatus::Internal, "no picture to save"));
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(m_nWidth) * (m_nColors == 0 ? 3 : 1);
    const SEncodeInput in{&m_fileHeader, &m_infoHeader, m_pPalette.get(), static_cast<uint32_t>(m_nColors),
                          m_pPixels.get(), rowBytes};
    const CStatus st = EncodeBmp(in, sink);
    return st.ok() ? Succeed() : Fail(CStatus(st).About(ESubject::Output));
}

int CBMPImage::SaveToMemory(std::vector<uint8_t>& out) {
    out.clear();
    CVectorSink sink(out);
    return Save(sink);
}

int CBMPImage::SaveBMP(const char* path) {
    NativePath native;
    if (path == nullptr || !NativePathFromUtf8(path, native))
        return Fail(CStatus::Fail(EStatus::InvalidPath, path == nullptr ? "no output path" : "invalid output path",
                                  ESubject::Output));
    return SaveFile(native);
}

int CBMPImage::SaveFile(const NativePath& path) {
    if (!IsLoaded()) return Fail(CStatus::Fail(EStatus::Internal, "no picture to save"));
    auto produce = [this](CByteSink& sink) {
        Save(sink);
        return m_status;
    };
    const CStatus st = WriteOutputFile(path, produce);
    return st.ok() ? Succeed() : Fail(st);
}

void CBMPImage::ConvertToGray() {
    if (!IsLoaded()) {
        Fail(CStatus::Fail(EStatus::Internal, "no picture to convert"));
        return;
    }
    const uint64_t n = PixelCount();
    const CStatus st = AllocateBuffer(n, m_pGray);
    if (!st.ok()) {
        Fail(st);
        return;
    }
    // The one conversion hub, row by row, with what the record holds.
    SPictureInfo info;
    info.width = static_cast<uint32_t>(m_nWidth);
    info.height = static_cast<uint32_t>(RowCount());
    info.layout = m_nColors == 0 ? ERowLayout::Bgr : ERowLayout::Index;
    info.indexIsGray = m_bIndexIsGray;
    for (size_t k = 0; k < static_cast<size_t>(m_nColors) && k < 256; ++k) {
        const RGBQUAD& e = m_pPalette[k];
        info.palette[k] = SColour{e.rgbRed, e.rgbGreen, e.rgbBlue};
    }
    STone tone;
    tone.rule = m_options.gray;
    CRowConverter hub;
    hub.Start(info, tone, ERowLayout::Gray);
    const size_t w = info.width, in = m_nColors == 0 ? 3 * w : w;
    for (uint64_t y = 0; y < info.height; ++y) {
        const uint8_t* row = m_pPixels.get() + y * in;
        uint8_t* gray = m_pGray.get() + y * w;
        if (hub.PassThrough()) {
            std::memcpy(gray, row, w);
        } else {
            hub.Convert(row, gray);
        }
    }
    Succeed();
}

int CBMPImage::OrderedDither() {
    if (!IsLoaded() || !m_pGray) return Fail(CStatus::Fail(EStatus::Internal, "no gray plane to dither"));
    const CStatus st = DitherOrdered(kBayerMap8, m_pGray.get(), m_pPixels.get(), static_cast<size_t>(m_nWidth),
                                     static_cast<size_t>(RowCount()), false);
    if (!st.ok()) return Fail(st);
    return BecomeTwoLevel();
}

int CBMPImage::BecomeTwoLevel() {
    if (m_nColors == 256) {
        for (size_t k = 0; k < 256; ++k) {
            RGBQUAD& e = m_pPalette[k];
            e.rgbBlue = e.rgbGreen = e.rgbRed = static_cast<uint8_t>(k);
            if (!m_bIndexIsGray) e.rgbReserved = 0;  // only an 8-bit picture's own entries carry theirs
        }
    } else {
        std::unique_ptr<RGBQUAD[]> ramp(new (std::nothrow) RGBQUAD[256]);
        if (!ramp) return Fail(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the palette"));
        for (size_t k = 0; k < 256; ++k) {
            const uint8_t v = static_cast<uint8_t>(k);
            ramp[k] = RGBQUAD{v, v, v, 0};
        }
        m_pPalette = std::move(ramp);
        m_nColors = 256;
    }
    m_infoHeader.biBitCount = 8;
    m_bIndexIsGray = true;
    DescribeLayout();
    return Succeed();
}

CStatus DitherImage(CBMPImage& image) {
    image.ConvertToGray();
    if (!image.GetLastStatus().ok()) return image.GetLastStatus();
    if (!image.OrderedDither()) return image.GetLastStatus();
    return CStatus::Success();
}

}  // namespace tbd
