// Error diffusion of a gray plane: each pixel becomes black or white, and the difference
// between its gray level and the level it became is handed to the neighbours it has not yet
// reached, weighted by a diffusion matrix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Status.h"

namespace tbd {

// One neighbour of the pixel at hand: dx pixels along the row (in the row's direction of
// travel), dy rows down, and its share of the error in 1/divisor.
struct SDiffusionTap {
    int8_t dx;
    uint8_t dy;
    uint8_t weight;
};

struct SDiffusionMatrix {
    uint32_t divisor;
    uint32_t tapCount;
    SDiffusionTap taps[12];
};

// The exact rule, shared by every matrix, at every pixel in the order of travel:
//   v = gray + floor((e + divisor / 2) / divisor), clamped to 0..255, where e is the sum of
//       the error x weight that earlier pixels handed to this one;
//   the pixel is white when v >= 128; its error is v - 255 for white, v for black;
//   each tap whose neighbour lies inside the picture receives error x weight.
// Rows run left to right, or with `serpentine` alternately right to left (odd rows, the
// taps mirrored). White is written as 255 and black as 0, or the reverse with `invert`.
// Without serpentine, up to `threads` threads take turns at the rows, each a few pixels
// behind the row above it; the result is the same byte for byte. `gray` and `out` may be
// the same plane.
CStatus DitherDiffusion(const SDiffusionMatrix& matrix, const uint8_t* gray, uint8_t* out, size_t width, size_t rows,
                        bool serpentine, bool invert, unsigned threads);

}  // namespace tbd
