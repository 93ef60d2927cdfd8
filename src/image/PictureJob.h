// The engine's job on one picture: any format the codec table reads, as rows through the
// chain of stages (Chain.h) to the chosen format's writer, in the chosen depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "BMPImage.h"
#include "ByteSource.h"
#include "GrayPlane.h"
#include "Methods.h"
#include "NativePath.h"
#include "RowReader.h"
#include "RowWriter.h"
#include "Status.h"

namespace tbd {

enum class EOutputFormat { Auto, Bmp, Png, Pbm, Tiff };

// The readers and writers of the formats: each reader opens a picture as rows, each writer
// takes the halftoned rows.
struct SPictureReader {
    const char* name;  // "PNG"
    bool (*recognises)(const uint8_t* head, size_t n);
    CStatus (*open)(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);
};
struct SPictureWriter {
    EOutputFormat format;
    const char* name;        // "PNG"
    const char* extensions;  // ".png", or several: ".tif.tiff"
    OpenWriterFn open;
};
struct SCodecTable {
    const SPictureReader* readers = nullptr;
    size_t readerCount = 0;
    const SPictureWriter* writers = nullptr;
    size_t writerCount = 0;
};

// BMP's reader and writer, for the tables.
CStatus OpenBmpRows(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);
CStatus OpenBmpWriter(const SWriteSpec& spec, CByteSink& sink, std::unique_ptr<CRowSink>& out);
bool LooksLikeBmp(const uint8_t* head, size_t n);
inline constexpr SPictureReader kBmpReader = {"BMP", LooksLikeBmp, OpenBmpRows};
inline constexpr SPictureWriter kBmpWriter = {EOutputFormat::Bmp, "BMP", ".bmp", OpenBmpWriter};

struct SJobOptions {
    SImageOptions image;  // limits, gray rule, palette rule
    bool blackBackground = false;
    SHalftone halftone;
    int depth = 0;  // 8: 0/255 over a 256-gray palette; 1: two-level; 0: the format's own (8 for BMP, else 1)
    EOutputFormat format = EOutputFormat::Auto;
};

// What a job asks of a reader: its limits, its tone (gray rule, paper) and its threads.
SReadOptions ReadOptionsOf(const SJobOptions& options);

// The chain of stages a job runs its rows through: tone, halftone and threads.
struct SChainSpec;
SChainSpec ChainOf(const SJobOptions& options);

// The format a job writes: the options' own, else the one the output's name ends in
// (".bmp", ".png", ".pbm", ".tif", ".tiff"), else BMP; and its depth. Fails when the format
// is not built in.
CStatus ChooseOutputFormat(const SJobOptions& options, const SCodecTable& codecs, const NativePath* outputName,
                           EOutputFormat& out, int& depth);

// Opens a picture of any format the table knows (by its first bytes, never its name) as rows;
// the reader's failures name its format and the input.
CStatus OpenPictureReader(CByteSource& src, const SJobOptions& options, const SCodecTable& codecs,
                          std::unique_ptr<CRowReader>& out);
// Halftones every row of an open picture into `sink` in the format and depth given.
CStatus RunPicture(CRowReader& reader, const SJobOptions& options, EOutputFormat format, int depth,
                   const SCodecTable& codecs, CByteSink& sink);

// The engine's job from bytes to bytes, and from file to file (the output replaced only by a
// complete picture; a damaged input is reported before a failure of the output).
CStatus RunJob(CByteSource& src, const SJobOptions& options, const SCodecTable& codecs, CByteSink& sink);
CStatus RunFileJob(const NativePath& inputPath, const NativePath& outputPath, const SJobOptions& options,
                   const SCodecTable& codecs);

}  // namespace tbd
