// Error diffusion of gray rows: each pixel becomes the nearest of N output levels, and the
// difference between its gray level and the level it became is handed, weighted by a
// diffusion matrix, to the neighbours it has not yet reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FunctionRef.h"
#include "Status.h"

namespace tbd {

struct SThresholdMap;
struct SVariableDiffusion;

// One neighbour of the pixel at hand: dx pixels along the row (in the row's direction of
// travel), dy rows down, and its share of the error in 1/divisor.
struct SDiffusionTap {
    int8_t dx;
    uint8_t dy;
    uint8_t weight;
};

// A matrix may reach 4 pixels to either side and 4 rows down; its weights may add up to at
// most its divisor, which is at most 64.
struct SDiffusionMatrix {
    uint32_t divisor;
    uint32_t tapCount;
    SDiffusionTap taps[12];
};

struct SDiffusionOptions {
    // N, 2 to 256: level k is the gray round(255 k / (N - 1)).
    uint32_t levels = 2;
    // The share of the error passed on in 1/65536 (kFullStrength: all of it), as every
    // halftone kernel takes it; the rule works in the nearest 1/1024 (below: strength), which
    // keeps its exact integer arithmetic within 32 bits, so that results never depend on the
    // thread count.
    uint32_t strength = 65536;
    bool serpentine = false;  // odd rows run right to left, the taps mirrored
    bool invert = false;      // writes 255 minus the level's gray
    // When given: the byte written for level k, N entries (a palette index, say), in place of
    // its gray; `invert` then does not apply.
    const uint8_t* codes = nullptr;
    // When given: where level k lies in the gray rows, N entries from 0 up to 255, in place
    // of its gray (rows of linear light hold sRGB's levels where their light is, say). The
    // pixel takes the nearest of these, and its error is measured from it.
    const uint8_t* levelValues = nullptr;
    // When given: the threshold is modulated by this map (a blue-noise one), as in threshold
    // modulation of error diffusion: the level is chosen for v + m, m = peak x 4t(1 - t) x (2(L - r)
    // - 1) / (2L) in gray levels (t = gray / 255, r the map's value at the pixel out of L, the
    // division floored), and the error is still v minus that level. The most at mid-gray, none at
    // black and white: the map breaks the rows' chains of dots (worms) where they form.
    const SThresholdMap* modulation = nullptr;
    uint32_t modulationPeak = 0;  // in gray levels, at most 255
    // When given: the matrix gives way to three taps (the next pixel, the one below and behind,
    // the one below) whose weights follow the pixel's tone t, its place between the two levels
    // around its gray from 0 to 255 (VariableCoefficients.h), and pure black and white (gray 0
    // and 255) take and hand on no error. With `modulation` as well, the threshold is modulated
    // about its place by the table's strength, `modulationPeak` percent of it: m = s x step / 2 x
    // (2(L - r) - 1 - L) / (2L), floored, with s = strength(t) / 100 x peak / 100 (swing =
    // s x step / 2 rounded first) and step the distance between those two levels.
    const SVariableDiffusion* variable = nullptr;
    // Threads that take turns at the rows, each a few pixels behind the row above it, when the
    // rows are not serpentine; fewer where the picture cannot keep them busy. 0: one.
    unsigned threads = 1;
};

struct SDiffusionState;

// One picture's error diffusion, fed its rows in order, a band at a time (one row up to the
// whole picture); the error rows are kept between bands, so the result is the same byte for
// byte however the rows are banded and whatever the thread count.
//
// The exact rule, at every pixel in the order of travel, with strength = strengthNum /
// strengthDen, the fraction (strength + 32) / 64 / 1024 in lowest terms, and D = divisor x
// strengthDen:
//   v = gray + floor((e + D / 2) / D), clamped to 0..255, where e is the sum of the
//       error x weight x strengthNum that earlier pixels handed to this one (with more than
//       two levels, none at gray 0 and 255: pure black and white stay pure and hand none on);
//   the pixel takes the level nearest to v (the upper one of two as near) and its error is
//   v minus that level's gray (or its value, with levelValues);
//   each tap whose neighbour lies inside the picture receives error x weight x strengthNum.
// A strength between 0 and 1 (exclusive) chooses the level from the share of the error but hands
// on the whole: with C the sum of the error x weight x strengthDen handed to the pixel,
//   v = gray + floor((C x num + D den / 2) / (D den)), clamped, chooses the level, and
//   v_full = gray + floor((C + D / 2) / D), clamped: (v_full - level) x strengthDen is handed on,
// so that less diffusion keeps the picture's mean light.
// With the defaults (2 levels, strength 1) a pixel is white when v >= 128 and its error is
// v - 255 for white, v for black.
class CDiffusionHalftoner {
public:
    CDiffusionHalftoner();
    ~CDiffusionHalftoner();
    CDiffusionHalftoner(const CDiffusionHalftoner&) = delete;
    CDiffusionHalftoner& operator=(const CDiffusionHalftoner&) = delete;

    CStatus Start(const SDiffusionMatrix& matrix, const SDiffusionOptions& options, size_t width, size_t height);
    // The next `rows` rows, `grayStride` and `outStride` bytes apart; gray and out may be the
    // same rows.
    void Run(const uint8_t* gray, ptrdiff_t grayStride, uint8_t* out, ptrdiff_t outStride, size_t rows);
    // The next `rows` rows made by make(i, row) (i from 0: the row's gray levels written into
    // its out row) on the thread that halftones the row, just before it does, so that making
    // the rows (a colour-to-gray conversion) is shared among the threads as the rows are.
    void RunMade(CFunctionRef<void(size_t, uint8_t*)> make, uint8_t* out, ptrdiff_t outStride, size_t rows);
    // The threads the rows are shared among.
    unsigned Threads() const;

private:
    std::unique_ptr<SDiffusionState> m_impl;
};

// The threads worth using for a picture: `asked` (0: the processors this process may run on),
// at most four, no more than the rows and a row's width keep busy, and one for serpentine rows
// and small pictures.
unsigned DiffusionThreads(unsigned asked, size_t width, size_t height, bool serpentine);

// The whole plane of `rows` rows of `width` pixels at once, two levels, 0 and 255; gray and
// out may be the same plane.
CStatus DitherDiffusion(const SDiffusionMatrix& matrix, const uint8_t* gray, uint8_t* out, size_t width, size_t rows,
                        bool serpentine, bool invert, unsigned threads);

}  // namespace tbd
