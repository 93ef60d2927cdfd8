// Pictures for the benchmarks, made in memory: photo-like 24-bit colour and 8-bit gray.
#pragma once

#include <cstdint>
#include <vector>

#include "../tests/support/BmpBuilder.h"

namespace benchpics {

inline testsupport::Bytes Picture(int size, bool colour) {
    testsupport::BmpParts p;
    p.width = p.height = size;
    p.bitCount = static_cast<uint16_t>(colour ? 24 : 8);
    if (!colour) p.palette = testsupport::GrayPalette();
    const size_t row = static_cast<size_t>(size) * (colour ? 3 : 1);
    const size_t stride = (row + 3) / 4 * 4;
    p.pixelData.resize(stride * static_cast<size_t>(size));
    uint32_t s = 12345;
    for (int y = 0; y < size; ++y)
        for (size_t x = 0; x < row; ++x) {
            s = s * 1103515245u + 12345u;
            // smooth gradients with a little grain
            p.pixelData[static_cast<size_t>(y) * stride + x] =
                static_cast<uint8_t>((x * 255 / row + static_cast<size_t>(y) * 255 / static_cast<size_t>(size)) / 2 + (s >> 28));
        }
    return testsupport::BuildBmp(p);
}

}  // namespace benchpics
