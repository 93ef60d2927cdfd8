// The pixels of a decoded picture, in one of the two forms the rest of the library knows.
// Rows are in stored order (the first stored row first) and carry no padding.
#pragma once

#include "Buffer.h"

namespace tbd {

enum class EPixelForm {
    Indexed,  // one byte per pixel: a palette index
    Bgr,      // three bytes per pixel: blue, green, red
};

struct SDecodedPixels {
    ByteBuffer pixels;
    EPixelForm form = EPixelForm::Bgr;
};

}  // namespace tbd
