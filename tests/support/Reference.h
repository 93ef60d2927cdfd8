// An independent model of the expected output: the threshold matrix from its bit formula
// (not the recursive construction), the dither rule and the 8-bit output file laid out by hand.
#pragma once

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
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

namespace testsupport {

// Error diffusion by the rule as written, on a whole plane of error sums (int64, no ring, no
// tables): with E the whole errors x weight handed to the pixel, v = gray + floor(E num / (den
// divisor) + 1/2) clamped chooses the nearest of `levels` levels (the upper one on a tie), and the
// whole error, gray + floor(E / divisor + 1/2) (clamped to 255 den / num past 0..255) minus the
// level, goes to each tap inside
// the picture; with more
// than two levels a pixel of gray 0 or 255 takes no error (so it keeps its level and hands none on).
struct RefTap {
    int dx, dy, weight;
};
// `values`, when given, are where the levels lie in the rows (the pixel takes the nearest of
// them and its error is measured from it); the output is still each level's gray.
inline Bytes RefDiffusion(const Bytes& gray, int width, int rows, int divisor, const std::vector<RefTap>& taps,
                          int levels = 2, int num = 1, int den = 1, bool serpentine = false, bool invert = false,
                          const std::vector<int>* values = nullptr) {
    auto levelGray = [levels](int k) { return static_cast<int>(std::lround(255.0 * k / (levels - 1))); };
    auto levelValue = [&](int k) { return values != nullptr ? (*values)[static_cast<size_t>(k)] : levelGray(k); };
    std::vector<int64_t> err(gray.size(), 0);
    Bytes out(gray.size());
    for (int y = 0; y < rows; ++y) {
        const bool back = serpentine && y % 2 == 1;
        for (int i = 0; i < width; ++i) {
            const int x = back ? width - 1 - i : i;
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            // with more than two levels pure black and white take no error
            const bool pure = levels > 2 && (gray[at] == 0 || gray[at] == 255);
            // err holds the whole errors x weight; the level is chosen from num / den of them
            const int64_t s = pure ? 0 : err[at];
            auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
            auto clamp = [](int64_t v) { return static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v); };
            const int v = clamp(gray[at] + floorDiv(2 * s * num + int64_t{divisor} * den, 2 * int64_t{divisor} * den));
            // the whole value reaches 255 den / num (at most 16384) past black and white
            const int64_t reach =
                num == 0 || num == den ? 0 : std::min<int64_t>(16384, (255 * int64_t{den} + num - 1) / num);
            const int64_t whole = gray[at] + floorDiv(2 * s + divisor, 2 * int64_t{divisor});
            const int64_t full = whole < -reach ? -reach : (whole > 255 + reach ? 255 + reach : whole);
            int best = 0;
            for (int k = 1; k < levels; ++k)
                if (std::abs(v - levelValue(k)) <= std::abs(v - levelValue(best))) best = k;
            const int level = levelGray(best);
            out[at] = static_cast<uint8_t>(invert ? 255 - level : level);
            const int64_t e = full - levelValue(best);
            for (const RefTap& t : taps) {
                const int tx = x + (back ? -t.dx : t.dx), ty = y + t.dy;
                if (tx < 0 || tx >= width || ty >= rows) continue;
                err[static_cast<size_t>(ty) * static_cast<size_t>(width) + static_cast<size_t>(tx)] += e * t.weight;
            }
        }
    }
    return out;
}

}  // namespace testsupport
