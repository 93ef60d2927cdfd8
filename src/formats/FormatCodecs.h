// Readers and writers of the picture formats beyond BMP, for the engine's format table.
// Readers deliver a gray plane (the first stored row is the picture's top) after checking its
// size against the limits; writers take a two-level plane (0 black, 255 white). Reasons name
// no format: the job adds it. The signature tests are there whether or not a format's library
// is, so that its files are recognised either way.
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

bool LooksLikePng(const uint8_t* head, size_t n);
bool LooksLikeJpeg(const uint8_t* head, size_t n);
bool LooksLikeTiff(const uint8_t* head, size_t n);

#if defined(TBD_HAVE_PNG)
CStatus ReadPng(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
// Gray, 1 bit per pixel, or 8 with depth 8.
CStatus WritePng(const SGrayPlane& twoLevel, int depth, CByteSink& sink);
#endif

#if defined(TBD_HAVE_JPEG)
CStatus ReadJpeg(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
#endif

#if defined(TBD_HAVE_TIFF)
CStatus ReadTiff(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
// 1-bit, CCITT Group 4, white is zero (as fax and document systems store it). `depth` is
// ignored.
CStatus WriteTiff(const SGrayPlane& twoLevel, int depth, CByteSink& sink);
#endif

}  // namespace tbd
