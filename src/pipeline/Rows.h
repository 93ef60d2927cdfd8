// Pictures as rows: what a reader says about the picture it delivers, and the layouts of the
// rows that flow from stage to stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Colour.h"
#include "GrayPlane.h"
#include "RowLayout.h"

namespace tbd {

struct SBmpMetadata;  // BmpMetadata.h

struct SPictureInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    ERowLayout layout = ERowLayout::Gray;  // of the rows the reader delivers
    // Rows arrive bottom row first (a bottom-up BMP, read in its stored order): the
    // halftone's pattern starts at the first row that arrives.
    bool bottomUp = false;
    // Index rows: the palette, and whether the index itself is the gray level (8-bit BMP
    // pictures, unless asked for the palette's colours).
    SColour palette[256] = {};
    uint32_t paletteCount = 0;
    bool indexIsGray = false;
    SResolution resolution;  // as the picture's file gives it (for its full size)
    SDecodeScale decoded;     // the reader decoded it at a fraction of its size
    // Gray rows already in the job's tone (a whole plane that a reader made gray itself):
    // the conversion passes them on as they are.
    bool toned = false;
    // How the rows as stored are to be shown (Orientation.h: EXIF's and TIFF's code, 1 as
    // stored): the sides above are the stored picture's, and the chain's orientation stage
    // turns its rows.
    int orientation = 1;
    // A BMP input's fields that a BMP output keeps, which only BMP's writer reads; none for
    // other inputs.
    std::shared_ptr<const SBmpMetadata> bmp;
    // The size of the input it was read from (0 where not known): what the stages made from
    // it may hold is the memory budget of that size (Limits.h).
    uint64_t inputBytes = 0;
    // What the reader itself holds while it gives its rows (a decoder's coefficients), of that
    // same budget: the chain's stages that hold the picture may take what it leaves.
    uint64_t readerBytes = 0;
};

}  // namespace tbd
