// The engine's job on one picture: any format the format table reads, to gray, halftoned by
// the chosen method, written in the chosen format and depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "BMPImage.h"
#include "ByteSource.h"
#include "GrayPlane.h"
#include "Methods.h"
#include "NativePath.h"
#include "PictureFormat.h"
#include "Status.h"

namespace tbd {

// A picture ready for the halftoning: its gray plane, and from a BMP input the headers that
// the BMP writer keeps (as the module's output does).
struct SPicture {
    SGrayPlane gray;
    bool fromBmp = false;
    BITMAPFILEHEADER bmpFile;
    BITMAPINFOHEADER bmpInfo;
    uint8_t paletteReserved[256] = {};
};

struct SJobOptions {
    SImageOptions image;  // limits, gray rule, palette rule
    bool blackBackground = false;
    SHalftone halftone;
    int depth = 0;  // 8: 0/255 over a 256-gray palette; 1: two-level; 0: the format's own (8 for BMP, else 1)
    EFormat format = EFormat::Auto;
    uint32_t dpi = 0;  // the output's resolution in dots per inch; 0: the input's own
};

// What a job asks of a reader: its limits, its tone (gray rule, paper) and its threads.
SReadOptions ReadOptionsOf(const SJobOptions& options);

// Whether a picture's first bytes are those of a format the table reads: a refusal with the
// reason when they are not; `format`, when given, gets the row.
CStatus JudgeSignature(const SFormatTable& formats, const uint8_t* head, size_t n, const SPictureFormat** format = nullptr);
// Opens a picture file; a pipe or device is judged by its first bytes before it is read whole.
CStatus OpenPicture(const NativePath& path, const SFormatTable& formats, std::unique_ptr<CByteSource>& out);

// Reads a picture of any format the table reads (by its first bytes, never its name), to
// gray and halftoned, with the caller's resolution when the options give one.
CStatus ReadAndHalftone(CByteSource& src, const SJobOptions& options, const SFormatTable& formats, SPicture& out);

// The engine's job from bytes to bytes, and from file to file (the output replaced only by a
// complete picture, nothing written after a failed read).
CStatus RunJob(CByteSource& src, const SJobOptions& options, const SFormatTable& formats, CByteSink& sink);
CStatus RunFileJob(const NativePath& inputPath, const NativePath& outputPath, const SJobOptions& options,
                   const SFormatTable& formats);

}  // namespace tbd
