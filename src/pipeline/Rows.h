// Pictures as rows: what a reader says about the picture it delivers, and the layouts of the
// rows that flow from stage to stage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GrayPlane.h"  // ERowLayout

namespace tbd {

// Bytes a pixel takes in a layout (8 bits a sample; Index: one palette index).
uint32_t BytesPerPixel(ERowLayout layout);

struct SPaletteEntry {
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t reserved = 0;  // a BMP palette's fourth byte, which the module's output keeps
};

// What a BMP writer keeps of a BMP input, as the module's output does: the fields beyond the
// picture's size that it writes back as they were read.
struct SBmpFields {
    uint16_t reserved1 = 0, reserved2 = 0;
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;   // as stored, whatever their sign
    uint32_t colorsUsed = 0, colorsImportant = 0;  // as the module's rule leaves them
    bool topDown = false;                          // a negative height
    bool paletteReserved = false;                  // an 8-bit palette whose fourth bytes are kept
};

struct SPictureInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    ERowLayout layout = ERowLayout::Gray;  // of the rows the reader delivers
    // Rows arrive bottom row first (a bottom-up BMP, read in its stored order): the
    // halftone's pattern starts at the first row that arrives.
    bool bottomUp = false;
    // Index rows: the palette, and whether the index itself is the gray level (8-bit BMP
    // pictures, unless asked for the palette's colours).
    SPaletteEntry palette[256];
    uint32_t paletteCount = 0;
    bool indexIsGray = false;
    SResolution resolution;  // as the picture's file gives it (for its full size)
    SDecodeScale decoded;     // the reader decoded it at a fraction of its size
    // Gray rows already in the job's tone (a whole plane that a reader made gray itself):
    // the conversion passes them on as they are.
    bool toned = false;
    bool fromBmp = false;
    SBmpFields bmp;
    // The size of the input it was read from (0 where not known): what the stages made from
    // it may hold is the memory budget of that size (Limits.h).
    uint64_t inputBytes = 0;
};

}  // namespace tbd
