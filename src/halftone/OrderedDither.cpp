// Thresholds the gray plane against the 8x8 matrix into the pixel buffer, one byte per
// pixel: 255 where (gray >> 2) > M[x mod 8][y mod 8], else 0. The matrix row is chosen by
// the column x and its column by the stored row y, so the pattern is anchored at the first
// stored row. Then the picture becomes 8-bit with a gray ramp palette.

#include <new>
#include <vector>

#include "../bitmap/BMPImage.h"
#include "ThresholdMatrix.h"
#include "VectorClones.h"

namespace tbd {
namespace {

TBD_VECTOR_CLONES void ThresholdRow(const uint8_t* __restrict gray, const uint8_t* __restrict threshold,
                                    uint8_t* __restrict out, size_t width) {
    for (size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(gray[x] > threshold[x] ? 255 : 0);
}

}  // namespace

int CBMPImage::OrderedDither() {
    if (!IsLoaded() || !m_pGray) return Fail(CStatus::Fail(EStatus::Internal, "no gray plane to dither"));
    uint8_t m[8][8];
    BuildThresholdMatrix(m);

    const size_t width = static_cast<size_t>(m_nWidth);
    const size_t rows = width == 0 ? 0 : static_cast<size_t>(PixelCount() / width);
    // The thresholds of the eight row phases, prepared once as whole rows, so that the
    // per-pixel work is one compare of two contiguous arrays (which compilers vectorize):
    // (gray >> 2) > t  <=>  gray > 4t + 3.
    std::vector<uint8_t> thresholds;
    try {
        thresholds.resize(8 * width);
    } catch (const std::bad_alloc&) {
        return Fail(CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the threshold rows"));
    }
    for (size_t phase = 0; phase < 8; ++phase)
        for (size_t x = 0; x < width; ++x) thresholds[phase * width + x] = static_cast<uint8_t>(4 * m[x & 7][phase] + 3);
    const uint8_t* gray = m_pGray.get();
    uint8_t* out = m_pPixels.get();
    for (size_t y = 0; y < rows; ++y) ThresholdRow(gray + y * width, thresholds.data() + (y & 7) * width, out + y * width, width);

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
