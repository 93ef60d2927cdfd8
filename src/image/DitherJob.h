// The module's job on one picture: load, gray, 8x8 ordered dither, save.
#pragma once

#include "NativePath.h"
#include "Status.h"

namespace tbd {

class CBMPImage;

// Gray, then the 8x8 ordered dither, on a loaded image.
CStatus DitherImage(CBMPImage& image);
// The whole job on a fresh image; stops at the first failure, so nothing is written after a
// failed load.
CStatus DitherFile(const NativePath& inputPath, const NativePath& outputPath);

}  // namespace tbd
