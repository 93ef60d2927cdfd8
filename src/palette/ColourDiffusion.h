// Error diffusion of colour pictures to a palette. Per pixel, in the order of travel, for
// each channel c (red, green, blue) in linear light of 1/65535 steps:
//   v_c = linear16(pixel_c) + floor((E_c + divisor / 2) / divisor), clamped to 0..65535,
//       E_c being the error x weight that earlier pixels handed to this one;
//   the pixel becomes the palette colour k nearest (in the match space, by measured colour)
//   to the 8-bit sRGB colour of (v_r, v_g, v_b) (SrgbOfLinear16), and its index k is written;
//   the error e_c = v_c - linear16(measured_k,c) goes to each tap inside the picture, times its
//   weight.
// Below full strength (in 1/65536) the colour is chosen from a share of the error only:
// linear16(pixel_c) + floor((q_c x strength + 32768) / 65536), clamped as v_c, where q_c is the
// quotient above; the error handed on is still the whole of e_c, so the mean light is kept, and
// v_c may then run past the clamp's range by range x 65536 / strength (at most 16 ranges), the
// least that lets the share reach every ink.
// Another space than linear light chooses, but the error is measured in light: where its
// choice lies more than kGuard (1.1) times as far (in linear light) from the value as the colour
// nearest in light does, the nearest in light is taken, so that the error stays bounded and
// the picture keeps its mean (choosing by another measure alone let errors run away: casts).
// A pixel of pure black (or white) becomes the palette's darkest (lightest) entry: the error
// handed to it is dropped and it hands none on, so that no dots appear in black or white.
// With a gamut table, linear16(pixel_c) is the colour moved into the inks, and the clamp is to
// the inks' least and most light of each channel.
// Rows run left to right, or with `serpentine` alternately right to left (odd rows, the taps
// mirrored); the first row the object is given is row 0. Without serpentine, up to `threads`
// threads take turns at the rows of a band, each some pixels behind the row above it; the
// result is the same byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Buffer.h"
#include "ColourMatcher.h"
#include "DiffusionKernel.h"
#include "GamutMap.h"
#include "GrayRules.h"
#include "Palette.h"
#include "Status.h"
#include "Wavefront.h"

namespace tbd {

struct SColourDiffusion {
    const SDiffusionMatrix* matrix = nullptr;
    const SDevicePalette* palette = nullptr;
    EMatchSpace space = EMatchSpace::Linear;
    uint32_t strength = 65536;  // in 1/65536: kFullStrength
    bool serpentine = false;
    EChannelOrder order = EChannelOrder::Rgb;  // of the pixels' three bytes
    unsigned threads = 1;
    // When given: each pixel's colour is first moved into the inks (the table's), and the
    // value with its error is clamped per channel to the inks' range in place of 0..65535.
    const CGamutTable* gamut = nullptr;
};

class CColourDiffusion {
public:
    CStatus Start(const SColourDiffusion& how, size_t width);
    // The next `rows` rows of `width` pixels of three bytes, `pixelStride` bytes apart, into as
    // many rows of palette indices, `indexStride` apart.
    CStatus Run(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride, size_t rows);
    // The same on rows back to back.
    CStatus Run(const uint8_t* pixels, uint8_t* indices, size_t rows) {
        return Run(pixels, static_cast<ptrdiff_t>(3 * m_width), indices, static_cast<ptrdiff_t>(m_width), rows);
    }

    struct SBand;

private:
    template <bool kShift, bool kFull, bool kGuarded>
    bool RunRows(const SBand& band, uint64_t unit, size_t y, size_t count);
    int32_t* ErrorRow(size_t y) const;

    SColourDiffusion m_how;
    CColourMatcher m_matcher;  // shared by the threads
    CColourMatcher m_linear;   // with another space's matcher: the guard in linear light
    bool m_guarded = false;
    CWavefront m_wave;
    // a fourth lane of 0 beside the three channels, as the error cells have
    int32_t m_measured[256][4] = {};
    int32_t m_nextShare[256][4] = {};  // measured x the weight of the next pixel's share
    int32_t m_next1 = 0, m_next2 = 0;
    int32_t m_low[3] = {0, 0, 0}, m_high[3] = {65535, 65535, 65535};
    // Where the value carried is clamped: the range above, widened below full strength.
    int32_t m_carryLow[3] = {0, 0, 0}, m_carryHigh[3] = {65535, 65535, 65535};
    uint8_t m_darkest = 0, m_lightest = 0;  // the weights of the next two pixels' shares
    size_t m_width = 0, m_row = 0, m_ring = 1, m_stride = 0;
    uint64_t m_unit = 0;  // the wavefront's number of the next band's first unit
    uint32_t m_reach = 0, m_depth = 0;  // the taps' farthest dx and dy
    int64_t m_bias = 0;
    uint64_t m_reciprocal = 0;
    uint32_t m_shift = 0;  // the divisor's log 2 where it is a power of two
    ByteBuffer m_errors;   // m_ring rows of (width + 2 reach) x 4 cells: the channels and a lane of 0
};

}  // namespace tbd
