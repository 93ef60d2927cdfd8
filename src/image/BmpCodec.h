// BMP's reader and writer for the format table: the picture through CBMPImage, and the
// halftoned picture back as BMP, keeping a BMP input's headers as the module does.
#pragma once

#include "PictureJob.h"

namespace tbd {

CStatus ReadBmp(CByteSource& src, const SJobOptions& options, SPicture& out);
// 8-bit over the 256-gray ramp, or 1-bit.
CStatus WriteBmp(const SPicture& picture, int depth, CByteSink& sink);

}  // namespace tbd
