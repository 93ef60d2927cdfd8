// An independent model of the expected output: the threshold matrix from its bit formula
// (not the recursive construction), the dither rule and the 8-bit output file laid out by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "BmpBuilder.h"

namespace testsupport {

// Bayer 8x8 entry: each bit level k of (row, column) contributes a digit of
// {TL 0, TR 2, BL 3, BR 1} at weight 4^(2-k).
inline int RefMatrix(int row, int col) {
    static const int digit[2][2] = {{0, 2}, {3, 1}};
    int v = 0;
    for (int k = 0; k < 3; ++k) v += digit[(row >> k) & 1][(col >> k) & 1] << (2 * (2 - k));
    return v;
}

// 0/255 for a gray plane of width x rows, rows in stored order.
inline Bytes RefDither(const Bytes& gray, int width, int rows) {
    Bytes out(gray.size());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            out[i] = (gray[i] >> 2) > RefMatrix(x % 8, y % 8) ? 255 : 0;
        }
    return out;
}

inline Bytes RefGrayFromBgr(const Bytes& bgr) {
    Bytes g(bgr.size() / 3);
    for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<uint8_t>((bgr[3 * i] + bgr[3 * i + 1] + bgr[3 * i + 2]) / 3);
    return g;
}

}  // namespace testsupport
