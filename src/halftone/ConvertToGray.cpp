// Builds the gray plane: one byte per pixel, in the pixel buffer's order.
// Indexed pictures: the palette index is the gray level (the palette is not consulted).
// Colour pictures: (blue + green + red) / 3, truncated; the channels weigh the same.

#include <cstring>

#include "../bitmap/BMPImage.h"

namespace tbd {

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
        for (uint64_t i = 0; i < n; ++i, px += 3) {
            const uint32_t sum = uint32_t{px[0]} + px[1] + px[2];
            gray[i] = static_cast<uint8_t>(sum / 3);
        }
    }
    Succeed();
}

}  // namespace tbd
