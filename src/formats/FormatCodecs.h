// Readers and writers of the picture formats beyond BMP, for the engine. Readers deliver a
// gray plane (the first stored row is the picture's top) after checking its size against
// the limits; writers take a two-level plane (0 black, 255 white). Reasons name no format:
// the job adds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteSource.h"
#include "GrayPlane.h"
#include "Limits.h"
#include "Status.h"

namespace tbd {

// Netpbm P1 to P7 (PBM, PGM, PPM in plain and raw form, PAM), maxval up to 65535, comments.
bool LooksLikePnm(const uint8_t* head, size_t n);
CStatus ReadPnm(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
// P4: the raw bitmap, 1 for black. `depth` is ignored: PBM has one.
CStatus WritePbm(const SGrayPlane& twoLevel, int depth, CByteSink& sink);

#if defined(TBD_HAVE_PNG)
bool LooksLikePng(const uint8_t* head, size_t n);
CStatus ReadPng(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
// Gray, 1 bit per pixel, or 8 with depth 8.
CStatus WritePng(const SGrayPlane& twoLevel, int depth, CByteSink& sink);
#endif

#if defined(TBD_HAVE_JPEG)
bool LooksLikeJpeg(const uint8_t* head, size_t n);
CStatus ReadJpeg(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
#endif

#if defined(TBD_HAVE_TIFF)
bool LooksLikeTiff(const uint8_t* head, size_t n);
CStatus ReadTiff(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
// 1-bit, CCITT Group 4, white is zero (as fax and document systems store it). `depth` is
// ignored.
CStatus WriteTiff(const SGrayPlane& twoLevel, int depth, CByteSink& sink);
#endif

}  // namespace tbd
