// What a BMP output keeps of a BMP input, as the module's output does. The reader hangs it on
// the picture's description (SPictureInfo::bmp), through every stage; only BMP's writer and the
// module's record read it.
#pragma once

#include <cstdint>

namespace tbd {

// The fields beyond the picture's size that a BMP writer writes back as they were read.
struct SBmpFields {
    uint16_t reserved1 = 0, reserved2 = 0;
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;   // as stored, whatever their sign
    uint32_t colorsUsed = 0, colorsImportant = 0;  // as the module's rule leaves them
    bool topDown = false;                          // a negative height
    bool paletteReserved = false;                  // an 8-bit palette whose fourth bytes are kept
};

struct SBmpMetadata {
    SBmpFields fields;
    uint8_t reserved[256] = {};  // the fourth byte of each palette entry, as read
};

}  // namespace tbd
