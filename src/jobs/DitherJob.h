// The module's job on one picture: a BMP through the gray hub and the 8x8 ordered dither to
// an 8-bit BMP, as rows streamed from the input to the output (Chain.h), within the module's
// limits. (The same on a CBMPImage held whole is the record's: BMPImage.h.)
#pragma once

#include "NativePath.h"
#include "Status.h"

namespace tbd {

// The whole job, file to file: a picture refused on its headers writes nothing, and a damaged
// one leaves nothing behind.
CStatus DitherFile(const NativePath& inputPath, const NativePath& outputPath);

}  // namespace tbd
