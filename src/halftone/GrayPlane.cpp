/*
 * Turns decoded rows of several layouts into gray or RGB bytes, and gives planes their memory.
 * Transparent pixels are first laid over the tone's black or white background and CMYK inks
 * printed on white; GrayRow then reduces the resulting colour by the tone's rule, while ColourRow
 * keeps its three channels. Both work pixel by pixel from the row alone and keep no state between
 * calls. PackTwoLevelRow stands apart, packing a finished two-level row into bits.
 */
#include "GrayPlane.h"

#include <cstring>

namespace tbd {
namespace {

// c over the background with opacity a (0..255), rounded.
inline uint8_t Over(uint32_t c, uint32_t a, uint32_t background) {
    // Adding 127 before dividing by 255 rounds to the nearest. Alpha 255 gives c exactly and alpha
    // 0 the background; c = 100 at alpha 128 over white is (12800 + 32385 + 127) / 255 = 177.
    return static_cast<uint8_t>((c * a + background * (255 - a) + 127) / 255);
}

// Premultiplied c (already weighed by a) over the background; a colour above its alpha, which
// no sound file holds, saturates.
inline uint8_t PremultipliedOver(uint32_t c, uint32_t a, uint32_t background) {
    // Only the background still needs weighing. Colour 200 with alpha 100 over white makes 200 +
    // 155 = 355, which the cast alone would wrap to 99.
    const uint32_t v = c + (background * (255 - a) + 127) / 255;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Ink on white paper: (255 - k)(255 - c) / 255 for each channel, rounded.
inline uint8_t Printed(uint32_t ink, uint32_t notBlack) {
    // The shifts divide by 255 with rounding, and the quotient is at most notBlack, so the
    // subtraction cannot go below 0. Ink 51 with notBlack 200: t = 10328, the quotient is 40 and
    // the result 160.
    const uint32_t t = ink * notBlack + 128;
    return static_cast<uint8_t>(notBlack - ((t + (t >> 8)) >> 8));
}

}  // namespace

CStatus AllocatePlane(const SLimits& limits, uint32_t width, uint32_t height, const uint64_t* streamBytes,
                      SGrayPlane& out, bool colour) {
    if (width == 0 || height == 0) return CStatus::Fail(EStatus::BadPicture, "the picture has no pixels (its width or height is 0)");
    CStatus st = CheckPictureSize(limits, width, height, streamBytes);
    // Reached only once the size has passed the limits; the 64-bit product keeps width x height
    // from wrapping at 32 bits.
    if (st.ok()) st = AllocateBuffer(uint64_t{width} * height * PlanePixelBytes(colour), out.pixels);
    if (!st.ok()) return st;
    // The shape is recorded only after the allocation succeeded. The plane's other fields, such as
    // bottomUp and resolution, are left as the caller had them.
    out.colour = colour;
    out.width = width;
    out.height = height;
    return st;
}

void GrayRow(const STone& tone, ERowLayout layout, const uint8_t* row, uint8_t* gray, size_t width) {
    const uint32_t bg = tone.blackBackground ? 0 : 255;
    uint8_t table[256];
    switch (layout) {
        case ERowLayout::Gray:
        case ERowLayout::Index:
            // Under any rule but Linear a gray level passes through unchanged; Linear sends it
            // through a table built for this call.
            if (tone.rule != EGrayRule::Linear) {
                for (size_t x = 0; x < width; ++x) gray[x] = row[x];
            } else {
                GrayLevelTable(tone.rule, table);
                MapThroughTable(table, row, gray, width);
            }
            return;
        case ERowLayout::GrayAlpha:
            GrayLevelTable(tone.rule, table);
            // The order matters: the pixel is composited first and the rule's table applied to the
            // result, so the background goes through the table too.
            for (size_t x = 0; x < width; ++x) gray[x] = table[Over(row[2 * x], row[2 * x + 1], bg)];
            return;
        case ERowLayout::Rgb: GrayFromColour(tone.rule, EChannelOrder::Rgb, row, gray, width); return;
        case ERowLayout::Bgr: GrayFromColour(tone.rule, EChannelOrder::Bgr, row, gray, width); return;
        case ERowLayout::Rgba:
        case ERowLayout::Bgra: {
            const bool rgb = layout == ERowLayout::Rgba;
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* p = row + 4 * x;
                const uint32_t a = p[3];
                // Only red and blue trade places between the two layouts; green and alpha sit at
                // bytes 1 and 3 in both. Each channel is composited before the rule weighs them
                // into one gray.
                const uint8_t r = Over(rgb ? p[0] : p[2], a, bg), g = Over(p[1], a, bg), b = Over(rgb ? p[2] : p[0], a, bg);
                gray[x] = GrayOfColour(tone.rule, r, g, b);
            }
            return;
        }
        case ERowLayout::GrayAlphaPremultiplied:
            GrayLevelTable(tone.rule, table);
            for (size_t x = 0; x < width; ++x) gray[x] = table[PremultipliedOver(row[2 * x], row[2 * x + 1], bg)];
            return;
        case ERowLayout::RgbaPremultiplied:
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* p = row + 4 * x;
                gray[x] = GrayOfColour(tone.rule, PremultipliedOver(p[0], p[3], bg), PremultipliedOver(p[1], p[3], bg),
                                       PremultipliedOver(p[2], p[3], bg));
            }
            return;
        case ERowLayout::Cmyk:
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* p = row + 4 * x;
                // Black ink scales down the light that the other three let through: with p[3] at
                // 255 this is 0 and the pixel prints black whatever its colours.
                const uint32_t notBlack = 255u - p[3];
                gray[x] = GrayOfColour(tone.rule, Printed(p[0], notBlack), Printed(p[1], notBlack), Printed(p[2], notBlack));
            }
            return;
    }
}

// Of the tone only the background counts here, as no gray is made. `rgb` must not overlap `row`:
// gray layouts write three bytes for each one or two read, and would overwrite pixels not yet
// reached.
void ColourRow(const STone& tone, ERowLayout layout, const uint8_t* row, uint8_t* rgb, size_t width) {
    const uint32_t bg = tone.blackBackground ? 0 : 255;
    for (size_t x = 0; x < width; ++x, rgb += 3) {
        switch (layout) {
            case ERowLayout::Gray:
            case ERowLayout::Index: rgb[0] = rgb[1] = rgb[2] = row[x]; break;
            case ERowLayout::GrayAlpha: rgb[0] = rgb[1] = rgb[2] = Over(row[2 * x], row[2 * x + 1], bg); break;
            case ERowLayout::GrayAlphaPremultiplied:
                rgb[0] = rgb[1] = rgb[2] = PremultipliedOver(row[2 * x], row[2 * x + 1], bg);
                break;
            case ERowLayout::Rgb:
            case ERowLayout::Bgr: {
                const uint8_t* p = row + 3 * x;
                const bool bgr = layout == ERowLayout::Bgr;
                rgb[0] = p[bgr ? 2 : 0];
                rgb[1] = p[1];
                rgb[2] = p[bgr ? 0 : 2];
                break;
            }
            case ERowLayout::Rgba:
            case ERowLayout::Bgra: {
                const uint8_t* p = row + 4 * x;
                const bool bgr = layout == ERowLayout::Bgra;
                rgb[0] = Over(p[bgr ? 2 : 0], p[3], bg);
                rgb[1] = Over(p[1], p[3], bg);
                rgb[2] = Over(p[bgr ? 0 : 2], p[3], bg);
                break;
            }
            case ERowLayout::RgbaPremultiplied: {
                const uint8_t* p = row + 4 * x;
                for (int i = 0; i < 3; ++i) rgb[i] = PremultipliedOver(p[i], p[3], bg);
                break;
            }
            case ERowLayout::Cmyk: {
                const uint8_t* p = row + 4 * x;
                const uint32_t notBlack = 255u - p[3];
                for (int i = 0; i < 3; ++i) rgb[i] = Printed(p[i], notBlack);
                break;
            }
        }
    }
}

void PackTwoLevelRow(const uint8_t* row, uint32_t width, bool blackIsOne, uint8_t* out) {
    // The loop only ever sets bits, so the bytes must start at 0. This also means `out` cannot
    // share memory with `row`, whose first pixels would be wiped before they are read.
    std::memset(out, 0, (size_t{width} + 7) / 8);
    // A bit is set when "the pixel is black" agrees with blackIsOne, which serves both polarities.
    // At width 10, pixel 9 sets 0x40 in out[1], whose low six bits stay clear.
    for (uint32_t x = 0; x < width; ++x)
        if ((row[x] == 0) == blackIsOne) out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80u >> (x % 8)));
}

}  // namespace tbd
