// The engine's job on one picture: any format the codec table reads, to gray, halftoned by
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
#include "Status.h"

namespace tbd {

enum class EOutputFormat { Auto, Bmp, Png, Pbm, Tiff };

// A picture ready for the halftoning: its gray plane, and from a BMP input the headers that
// the BMP writer keeps (as the module's output does).
struct SPicture {
    SGrayPlane gray;
    bool fromBmp = false;
    BITMAPFILEHEADER bmpFile;
    BITMAPINFOHEADER bmpInfo;
    uint8_t paletteReserved[256] = {};
};

// Readers and writers of the formats beyond BMP, which the engine provides (BMP is built in).
struct SPictureReader {
    const char* name;  // "PNG"
    bool (*recognises)(const uint8_t* head, size_t n);
    CStatus (*read)(CByteSource& src, const SReadOptions& options, SGrayPlane& out);
};
struct SPictureWriter {
    EOutputFormat format;
    const char* name;        // "PNG"
    const char* extensions;  // ".png", or several: ".tif.tiff"
    CStatus (*write)(const SGrayPlane& twoLevel, int depth, CByteSink& sink);
};
struct SCodecTable {
    const SPictureReader* readers = nullptr;
    size_t readerCount = 0;
    const SPictureWriter* writers = nullptr;
    size_t writerCount = 0;
};

struct SJobOptions {
    SImageOptions image;  // limits, gray rule, palette rule
    bool blackBackground = false;
    SHalftone halftone;
    int depth = 0;  // 8: 0/255 over a 256-gray palette; 1: two-level; 0: the format's own (8 for BMP, else 1)
    EOutputFormat format = EOutputFormat::Auto;
    uint32_t dpi = 0;  // the output's resolution in dots per inch; 0: the input's own
};

// What a job asks of a reader: its limits, its tone (gray rule, paper) and its threads.
SReadOptions ReadOptionsOf(const SJobOptions& options);

// The format a job writes: the options' own, else the one the output's name ends in
// (".bmp", ".png", ".pbm", ".tif", ".tiff"), else BMP; and its depth. Fails when the format
// is not built in.
CStatus ChooseOutputFormat(const SJobOptions& options, const SCodecTable& codecs, const NativePath* outputName,
                           EOutputFormat& out, int& depth);

// Whether a picture's first bytes are those of a format the table reads (BMP included):
// NotBmp, naming the formats, when they are not.
CStatus JudgeSignature(const SCodecTable& codecs, const uint8_t* head, size_t n);
// Opens a picture file; a pipe or device is judged by its first bytes before it is read whole.
CStatus OpenPicture(const NativePath& path, const SCodecTable& codecs, std::unique_ptr<CByteSource>& out);

// Reads a picture of any format the table knows (by its first bytes, never its name), to
// gray and halftoned.
CStatus ReadAndHalftone(CByteSource& src, const SJobOptions& options, const SCodecTable& codecs, SPicture& out);
// Writes a halftoned picture.
CStatus WritePicture(const SPicture& picture, EOutputFormat format, int depth, const SCodecTable& codecs,
                     CByteSink& sink);

// The engine's job from bytes to bytes, and from file to file (the output replaced only by a
// complete picture, nothing written after a failed read).
CStatus RunJob(CByteSource& src, const SJobOptions& options, const SCodecTable& codecs, CByteSink& sink);
CStatus RunFileJob(const NativePath& inputPath, const NativePath& outputPath, const SJobOptions& options,
                   const SCodecTable& codecs);

}  // namespace tbd
