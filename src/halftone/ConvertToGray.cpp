// Builds the gray plane: one byte per pixel, in the pixel buffer's order.
// Indexed pictures: the palette index is the gray level (the palette is not consulted).
// Colour pictures: (blue + green + red) / 3, truncated; the channels weigh the same.

#include <cstring>

#include "../bitmap/BMPImage.h"
#include "VectorClones.h"

namespace tbd {
namespace {

// sum / 3 for sums up to 765 is (sum * 21846) >> 16: a 16-bit multiply-high, in a loop of
// fixed-width arithmetic that compilers turn into vector code.
TBD_VECTOR_CLONES void GrayFromBgr(const uint8_t* __restrict bgr, uint8_t* __restrict gray, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint16_t sum = static_cast<uint16_t>(bgr[3 * i] + bgr[3 * i + 1] + bgr[3 * i + 2]);
        gray[i] = static_cast<uint8_t>((uint32_t{sum} * 21846u) >> 16);
    }
}

}  // namespace

void CBMPImage::ConvertToGray() {
    if (!IsLoaded()) {
        Fail(CStatus::Fail(EStatus::Internal, "no picture to convert"));
        return;
    }
    const uint64_t n = PixelCount();
    CStatus st = AllocateBuffer(n, m_pGray);
    if (!st.ok()) {
        Fail(st);
        return;
    }
    uint8_t* gray = m_pGray.get();
    const uint8_t* px = m_pPixels.get();
    if (m_nColors == 256) {
        std::memcpy(gray, px, static_cast<size_t>(n));
    } else {
        GrayFromBgr(px, gray, static_cast<size_t>(n));
    }
    Succeed();
}

}  // namespace tbd
