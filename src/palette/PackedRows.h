// Palette indices or gray levels packed into rows the way panel drivers take them: 1, 2, 4
// or 8 bits per pixel, the first pixel in the most significant bits of its byte, each row
// padded with zero bits to a whole byte. And the two-plane form of two-ink panels (black,
// white and one colour): a 1-bit plane of the black ink, then one of the colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Buffer.h"
#include "ByteSource.h"
#include "Palette.h"
#include "Status.h"

namespace tbd {

// The bits a pixel that packed rows take: those that divide a byte.
constexpr unsigned kMaxPackedBits = 8;
constexpr bool IsPackedBits(unsigned bits) { return bits != 0 && bits <= kMaxPackedBits && kMaxPackedBits % bits == 0; }
// The same as a space-separated list ("1 2 4 8"), as the option table lists a few values.
const char* PackedBitsList();

// The fewest of those bits that hold `count` values (1 to 256).
unsigned PackedBits(uint32_t count);

// width values (each below 2^bits) into (width x bits + 7) / 8 bytes.
void PackRow(const uint8_t* values, size_t width, unsigned bits, uint8_t* out);

// How a palette's indices are stored at `bits` bits in a format that holds either gray samples
// or indices into a palette of its own (PNG, TIFF): as gray where the palette is a ramp of L
// gray levels (GrayRampLevels) that the depth holds exactly, level k as k (2^bits - 1) / (L -
// 1); else as the indices themselves, with the palette written beside them.
struct SStoredSamples {
    bool gray = false;
    uint8_t value[kMaxPaletteColours] = {};  // the sample stored for each index
};
SStoredSamples StoredSamples(const SDevicePalette& palette, unsigned bits);

// A row of indices as stored: each index's sample (into `values`, width bytes) packed at `bits`.
void PackStoredRow(const SStoredSamples& samples, const uint8_t* indices, size_t width, unsigned bits, uint8_t* values,
                   uint8_t* out);

enum class EInk : uint8_t { Paper, Black, Colour };

// The inks of a three-colour palette by its native colours: the darkest (Rec. 709 luma) is
// black, the lightest paper, the third the colour. False for other palettes.
bool TwoInkRoles(const SDevicePalette& palette, EInk roles[kMaxPaletteColours]);

// Streams the planes of a picture of palette indices: each row's bit of the black plane is
// set where the pixel is black ink, of the colour plane where it is the colour (with
// `inkIsZero`, the other way round: ink 0, as controllers that take 1 for white want). The
// black plane's rows go out as they come; the colour plane is kept until the last row.
class CTwoPlanes {
public:
    CStatus Start(size_t width, size_t height, const EInk* roles, uint32_t count, bool inkIsZero);
    CStatus Run(const uint8_t* indices, size_t rows, CByteSink& sink);
    // After the last row: writes the colour plane.
    CStatus Finish(CByteSink& sink);
    size_t RowBytes() const { return m_rowBytes; }

private:
    EInk m_roles[kMaxPaletteColours] = {};
    size_t m_width = 0, m_height = 0, m_rowBytes = 0, m_row = 0;
    bool m_inkIsZero = false;
    ByteBuffer m_colour;  // the colour plane, height rows
    ByteBuffer m_black;   // one row
};

}  // namespace tbd
