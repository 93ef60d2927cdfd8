#include "BmpCodec.h"

#include "BmpEncode.h"

namespace tbd {

CStatus ReadBmp(CByteSource& src, const SJobOptions& options, SPicture& out) {
    CBMPImage image(options.image);
    if (!image.Load(src)) return image.GetLastStatus();
    image.ConvertToGray();
    if (!image.GetLastStatus().ok()) return image.GetLastStatus();
    out.gray.pixels = std::move(image.m_pGray);
    out.gray.width = static_cast<uint32_t>(image.m_nWidth);
    out.gray.height = static_cast<uint32_t>(image.RowCount());
    out.gray.bottomUp = image.m_nHeight > 0;
    out.fromBmp = true;
    out.bmpFile = image.m_fileHeader;
    out.bmpInfo = image.m_infoHeader;
    const int32_t x = image.m_infoHeader.biXPelsPerMeter, y = image.m_infoHeader.biYPelsPerMeter;
    if (x > 0 && y > 0) out.gray.resolution = SResolution::PerMetreOf(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    // The reserved bytes of an 8-bit picture's palette survive, as in the module's output.
    for (size_t k = 0; k < 256; ++k) out.paletteReserved[k] = image.m_bIndexIsGray ? image.m_pPalette[k].rgbReserved : 0;
    return CStatus::Success();
}

CStatus WriteBmp(const SPicture& p, int depth, CByteSink& sink) {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    if (p.fromBmp) {
        file = p.bmpFile;
        info = p.bmpInfo;
    } else {
        file.bfType = kBmpSignature;
        info.biWidth = static_cast<int32_t>(p.gray.width);
        info.biHeight = static_cast<int32_t>(p.gray.height);  // bottom-up, as most BMP files are
        info.biPlanes = 1;
        const SResolution& r = p.gray.resolution;
        const bool known = r.XPerMetre() != 0 && r.YPerMetre() != 0;
        info.biXPelsPerMeter = static_cast<int32_t>(known ? r.XPerMetre() : 2835);  // 72 dpi when unknown
        info.biYPelsPerMeter = static_cast<int32_t>(known ? r.YPerMetre() : 2835);
    }
    RGBQUAD palette[256];
    uint32_t entries = 256;
    if (depth == 1) {
        palette[0] = RGBQUAD{0, 0, 0, 0};
        palette[1] = RGBQUAD{255, 255, 255, 0};
        entries = 2;
        info.biBitCount = 1;
        info.biClrUsed = 2;
        info.biClrImportant = 0;
    } else {
        for (size_t k = 0; k < 256; ++k) {
            const uint8_t v = static_cast<uint8_t>(k);
            palette[k] = RGBQUAD{v, v, v, p.paletteReserved[k]};
        }
        info.biBitCount = 8;
    }
    // The plane's rows go out in the order the height's sign asks for.
    const bool storeBottomUp = info.biHeight > 0;
    const ptrdiff_t w = static_cast<ptrdiff_t>(p.gray.width);
    const uint8_t* first = p.gray.pixels.get();
    ptrdiff_t stride = w;
    if (storeBottomUp != p.gray.bottomUp && p.gray.height > 0) {
        first += static_cast<ptrdiff_t>(p.gray.height - 1) * w;
        stride = -w;
    }
    return EncodeBmp(SEncodeInput{&file, &info, palette, entries, first, stride}, sink);
}

}  // namespace tbd
