// The whole job on UTF-8 paths: load, gray, dither, save. Shared by the exported call and
// the command-line tool.
#pragma once

#include "../bitmap/Status.h"

namespace tbd {

class CBMPImage;

// Runs the fixed sequence on a fresh image; stops at the first failure, so nothing is
// written after a failed load.
CStatus DitherImage(CBMPImage& image);
CStatus DitherFile(const char* inputPath, const char* outputPath);

}  // namespace tbd
