// The canonical form every reader delivers: a plane of gray levels, one byte per pixel, and
// the conversion of decoded rows into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Buffer.h"
#include "GrayRules.h"
#include "Limits.h"
#include "RowLayout.h"
#include "Warnings.h"

namespace tbd {

// How many pixels a picture has to the inch or centimetre across and down, as its file says;
// none said (or a ratio of width to height only, which says nothing of size) is Unknown.
enum class EResolutionUnit : uint8_t { Unknown, Inch, Centimetre };
struct SResolution {
    double x = 0, y = 0;
    EResolutionUnit unit = EResolutionUnit::Unknown;
    bool known() const { return unit != EResolutionUnit::Unknown; }
    // Pixels per metre, rounded (BMP's and PNG's unit); 0 when unknown.
    uint32_t XPerMetre() const { return PerMetre(x); }
    uint32_t YPerMetre() const { return PerMetre(y); }
    uint32_t PerMetre(double v) const {
        const double m = unit == EResolutionUnit::Inch ? v / 0.0254 : unit == EResolutionUnit::Centimetre ? v * 100 : 0;
        return m < 0.5 ? 0 : m >= 2147483647.0 ? 2147483647u : static_cast<uint32_t>(m + 0.5);
    }
    // Per inch where a resolution per centimetre is a whole number of dots per inch rounded
    // to the metre, as BMP and PNG store them (11811 a metre is 300 dpi): the resolution its
    // maker set. Else as it is.
    SResolution InWholeInches() const {
        if (unit != EResolutionUnit::Centimetre) return *this;
        const double dx = static_cast<double>(static_cast<uint64_t>(x * 2.54 + 0.5));
        const double dy = static_cast<double>(static_cast<uint64_t>(y * 2.54 + 0.5));
        const SResolution inches = PerInch(dx, dy);
        return inches.XPerMetre() == XPerMetre() && inches.YPerMetre() == YPerMetre() ? inches : *this;
    }
    // A resolution as a file gives it; Unknown unless both values are above 0 and at most
    // 10^7 a unit (the finest scanners give 10^5 an inch).
    static SResolution Of(double x, double y, EResolutionUnit unit) {
        const bool sound = x > 0 && y > 0 && x <= 1e7 && y <= 1e7;  // false for NaN too
        return sound ? SResolution{x, y, unit} : SResolution{};
    }
    static SResolution PerInch(double x, double y) { return Of(x, y, EResolutionUnit::Inch); }
    static SResolution PerMetreOf(uint32_t x, uint32_t y) { return Of(x / 100.0, y / 100.0, EResolutionUnit::Centimetre); }
};

// A picture that its reader decoded at 1/scale of its size (JPEG's DCT scaling, where the
// stages after the reader asked for it): 1, or 2, 4 or 8 with the picture's full size (as
// shown, its orientation applied). Each decoded pixel stands for scale x scale of the full
// picture's, the last row and column for what is left.
struct SDecodeScale {
    unsigned scale = 1;
    uint32_t fullWidth = 0, fullHeight = 0;
};

// A picture held whole: gray levels, or (colour set) red, green and blue bytes a pixel, for a
// palette's halftone.
struct SGrayPlane {
    ByteBuffer pixels;  // rows back to back, no padding
    bool colour = false;
    uint32_t width = 0;
    uint32_t height = 0;
    bool bottomUp = false;  // the plane's first row is the picture's bottom row (a bottom-up BMP)
    SResolution resolution;  // as the picture's file gives it (for its full size)
    SDecodeScale decoded;
};

// Row y counted from the top of the picture.
inline const uint8_t* TopRow(const SGrayPlane& p, uint32_t y) {
    return p.pixels.get() + uint64_t{p.bottomUp ? p.height - 1 - y : y} * p.width;
}

// How colours become gray: the rule, and the paper that transparent pixels show.
struct STone {
    EGrayRule rule = EGrayRule::Mean;
    bool blackBackground = false;  // white paper unless asked
};

// What a reader of a picture into a gray plane is asked for: the size limits, how colours
// become gray, and how many threads it may use for one picture (0: as many as help).
struct SReadOptions {
    SLimits limits;
    STone tone;
    unsigned threads = 0;
    bool paletteColours = false;  // 8-bit BMP pictures: gray from the palette's colours, not the index
    // A picture its reader must hold whole is held in colour (red, green and blue), for a job
    // that matches colours; else as gray levels in the tone.
    bool colours = false;
    // Readers that can decode a picture at 1/2, 1/4 or 1/8 of its size (JPEG) ask this, when
    // set, for the scale (1, 2, 4 or 8) of a picture of width x height as shown.
    std::function<unsigned(uint32_t width, uint32_t height)> decodeScale;
    // Damage a reader can repair (a JPEG's extraneous bytes, a bad Huffman code): noted here
    // when set, or with `strict` a refusal in the library's words.
    CWarnings* warnings = nullptr;
    bool strict = false;
};

// Checks width x height against the limits (streamBytes: the compressed data of a
// compressed picture, or null) and allocates the plane, of colours where `colour` is set.
CStatus AllocatePlane(const SLimits& limits, uint32_t width, uint32_t height, const uint64_t* streamBytes,
                      SGrayPlane& out, bool colour = false);

// Bytes a pixel of a plane takes: 1 for gray levels, 3 for colours.
inline uint32_t PlanePixelBytes(bool colour) { return colour ? 3 : 1; }

// Gray levels of one decoded row, alpha composited over the background first, CMYK printed
// on white first. Each pixel on its own: a row may be given in pieces.
void GrayRow(const STone& tone, ERowLayout layout, const uint8_t* row, uint8_t* gray, size_t width);

// Red, green and blue bytes (3 x width) of one decoded row, by the same rules: alpha over the
// background, CMYK printed on white, gray as three equal channels (Index rows as gray levels;
// their palette is the caller's to apply).
void ColourRow(const STone& tone, ERowLayout layout, const uint8_t* row, uint8_t* rgb, size_t width);

// One decoded row into a plane's pixels: GrayRow, or ColourRow for a plane of colours.
inline void PlaneRow(const STone& tone, ERowLayout layout, const uint8_t* row, uint8_t* out, size_t width, bool colour) {
    if (colour)
        ColourRow(tone, layout, row, out, width);
    else
        GrayRow(tone, layout, row, out, width);
}

// A 16-bit sample as an 8-bit one, rounded: (v x 255 + 32767) / 65535.
// One row of a two-level plane (0 black, anything else white) as 1-bit pixels, the first in
// the high bit of each byte: a set bit is white, or black with `blackIsOne`; the last byte's
// unused bits are clear. `out` holds (width + 7) / 8 bytes.
void PackTwoLevelRow(const uint8_t* row, uint32_t width, bool blackIsOne, uint8_t* out);

inline uint8_t EightBitOf(uint32_t v16) { return static_cast<uint8_t>((v16 * 255 + 32767) / 65535); }

}  // namespace tbd
