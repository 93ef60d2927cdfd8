// Readers and writers of the picture formats beyond BMP, for the engine's format table.
// Readers open a picture as rows (RowReader.h) after checking its size against the limits, or,
// where they have not been made to stream yet, deliver a whole gray plane (the first row is the
// picture's top); writers are the end of a chain (RowWriter.h) and take two-level rows (0
// black, 255 white). Reasons name no format: the job adds it. The signature tests are there
// whether or not a format's library is, so that its files are recognised either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ByteSource.h"
#include "GrayPlane.h"
#include "Limits.h"
#include "RowReader.h"
#include "RowWriter.h"
#include "Status.h"

namespace tbd {

// Netpbm P1 to P7 (PBM, PGM, PPM in plain and raw form, PAM), maxval up to 65535, comments.
bool LooksLikePnm(const uint8_t* head, size_t n);
CStatus OpenPnmRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);
// The same read whole into a gray plane in the options' tone.
CStatus ReadPnm(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
// P4: the raw bitmap, 1 for black; P5 for gray levels, P6 for colours (and for a name that
// asks for them, .pgm or .ppm).
CStatus OpenPnmWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out);

bool LooksLikePng(const uint8_t* head, size_t n);
bool LooksLikeJpeg(const uint8_t* head, size_t n);
bool LooksLikeTiff(const uint8_t* head, size_t n);

// A reader of a whole plane (gray levels in the job's tone already, or colours where the
// options ask for them), as rows: for the pictures a format cannot deliver in order.
using ReadPlaneFn = CStatus (*)(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
CStatus PlaneRows(ReadPlaneFn read, CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);

// The other way round: every row of `rows` (opened, none read yet) as a gray plane in the tone
// `options` asks (or a plane of colours, where they ask for colours), for the callers that
// want a picture whole; the rows are placed as their orientation (Orientation.h) shows them. The
// plane (three bytes a pixel for colours) is asked of the memory budget of an input of
// `inputBytes` first.
CStatus GrayPlaneOfRows(CRowReader& rows, const SReadOptions& options, uint64_t inputBytes, SGrayPlane& out);

// The packed indices of panel drivers (PackedRows.h), rows padded to a byte, no header; or a
// two-ink palette's two planes.
CStatus OpenRawWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out);
// The same as a C header (CHeaderWriter.h), named after the output file.
CStatus OpenCHeaderWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out);

#if defined(TBD_HAVE_PNG)
// Non-interlaced pictures as rows; an interlaced one held whole.
CStatus OpenPngRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);
CStatus ReadPng(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
// Gray, 1 bit per pixel, or 8 with depth 8.
CStatus OpenPngWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out);
#endif

#if defined(TBD_HAVE_JPEG)
// Pictures as rows as stored, the EXIF orientation reported for the chain to turn them; read
// whole, a plane turned as shown.
CStatus OpenJpegRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);
CStatus ReadJpeg(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
#endif

#if defined(TBD_HAVE_TIFF)
// Pictures as rows as stored (strips a row at a time, tiles a row of tiles at a time), the
// orientation tag reported for the chain to turn them; read whole, a plane turned as shown.
CStatus OpenTiffRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);
CStatus ReadTiff(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
// 1-bit, CCITT Group 4, white is zero (as fax and document systems store it).
CStatus OpenTiffWriter(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out);
#endif

}  // namespace tbd
