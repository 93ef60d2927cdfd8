// Thresholds the gray plane against the 8x8 matrix into the pixel buffer, one byte per
// pixel: 255 where (gray >> 2) > M[x mod 8][y mod 8], else 0. The matrix row is chosen by
// the column x and its column by the stored row y, so the pattern is anchored at the first
// stored row. Then the picture becomes 8-bit with a gray ramp palette.

#include "../bitmap/BMPImage.h"
#include "ThresholdMatrix.h"

namespace tbd {

int CBMPImage::OrderedDither() {
    if (!IsLoaded() || !m_pGray) return Fail(CStatus::Fail(EStatus::Internal, "no gray plane to dither"));
    uint8_t m[8][8];
    BuildThresholdMatrix(m);

    const uint64_t width = static_cast<uint64_t>(m_nWidth);
    const uint64_t rows = width == 0 ? 0 : PixelCount() / width;
    const uint8_t* gray = m_pGray.get();
    uint8_t* out = m_pPixels.get();
    for (uint64_t y = 0; y < rows; ++y) {
        uint8_t threshold[8];  // (gray >> 2) > t  <=>  gray > 4t + 3
        for (int j = 0; j < 8; ++j) threshold[j] = static_cast<uint8_t>(4 * m[j][y & 7] + 3);
        const uint8_t* g = gray + y * width;
        uint8_t* o = out + y * width;
        for (uint64_t x = 0; x < width; ++x) o[x] = g[x] > threshold[x & 7] ? 255 : 0;
    }

    if (m_nColors == 256) {
        for (size_t k = 0; k < 256; ++k) {
            m_pPalette[k].rgbBlue = m_pPalette[k].rgbGreen = m_pPalette[k].rgbRed = static_cast<uint8_t>(k);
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
        m_infoHeader.biBitCount = 8;
        DescribeLayout();
    }
    return Succeed();
}

}  // namespace tbd
