// The engine's job on one picture: any format the format table reads, as rows through the
// chain of stages (Chain.h) to the chosen format's writer, in the chosen depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ByteSource.h"
#include "GrayPlane.h"
#include "Methods.h"
#include "NativePath.h"
#include "Palette.h"
#include "ColourSpaces.h"
#include "GamutMap.h"
#include "ImageOptions.h"
#include "PictureFormat.h"
#include "RowReader.h"
#include "Status.h"

namespace tbd {

class CStageInsert;

struct SJobOptions {
    SImageOptions image;  // limits, gray rule, palette rule
    bool blackBackground = false;
    SHalftone halftone;
    int depth = 0;  // 8: 0/255 over a 256-gray palette; 1: two-level; 0: the format's own (8 for BMP, else 1)
    EFormat format = EFormat::Auto;
    uint32_t dpi = 0;  // the output's resolution in dots per inch; 0: the input's own
    // The stages between the conversion and the halftone (crop, fit, resize, rotation, tone),
    // planned for each picture; none when null.
    std::shared_ptr<CStageInsert> stages;
    // More than black and white: the output's palette in the order its indices number it
    // (count 0: black and white, rows of 0 and 255). A palette of colours is halftoned as
    // colour rows, matched in `match`; gray levels (halftone.levels) as gray rows.
    SDevicePalette palette;
    bool colours = false;
    EMatchSpace match = EMatchSpace::Linear;
    EGamut gamut = EGamut::Map;
    bool planes = false;  // a two-ink palette as two 1-bit planes (raw and C header)
    int feedLines = -1;  // ESC/POS: lines fed after the picture (-1: the format's own, 4)
    bool cut = false;    // ESC/POS: a paper cut at the end
    bool setBitIsPaper = false;  // in those forms and black and white's: paper is 1, ink 0
    int pixelForm = 0;    // raw pixels' output: BMPDITHER_FORM_*
    bool strict = false;  // damage a reader would repair refuses the picture
    std::shared_ptr<CWarnings> warnings = std::make_shared<CWarnings>();  // the job's, else
};

// The number of colours or levels the output's palette must hold, 0 for black and white.
inline uint32_t PaletteCount(const SJobOptions& o) { return o.palette.count; }

// What a job asks of a reader: its limits, its tone (gray rule, paper), its threads and the
// palette rule.
SReadOptions ReadOptionsOf(const SJobOptions& options);

// Whether a picture's first bytes are those of a format the table reads: a refusal with the
// reason when they are not; `format`, when given, gets the row.
CStatus JudgeSignature(const SFormatTable& formats, const uint8_t* head, size_t n, const SPictureFormat** format = nullptr);
// Opens a picture file; a pipe or device is judged by its first bytes before it is read whole.
CStatus OpenPicture(const NativePath& path, const SFormatTable& formats, std::unique_ptr<CByteSource>& out);

// Whether the format holds the two planes and the polarity of bits the options ask for (the
// raw and C header forms), and the feed and cut (ESC/POS).
CStatus CheckPlanes(const SJobOptions& options, const SPictureFormat& format);

// The chain of stages a job runs its rows through: tone, halftone and threads.
struct SChainPlan;
SChainPlan ChainOf(const SJobOptions& options);

// Opens a picture of any format the table reads (by its first bytes, never its name) as rows;
// the reader's failures name its format and concern the input.
CStatus OpenPictureReader(CByteSource& src, const SJobOptions& options, const SFormatTable& formats,
                          std::unique_ptr<CRowReader>& out);
// Halftones every row of an open picture into `sink` in the format and depth given.
CStatus RunPicture(CRowReader& reader, const SJobOptions& options, const SPictureFormat& format, int depth,
                   CByteSink& sink);

// The engine's job from bytes to bytes, and from file to file (the output replaced only by a
// complete picture; a damaged input is reported before a failure of the output).
CStatus RunJob(CByteSource& src, const SJobOptions& options, const SFormatTable& formats, CByteSink& sink);
CStatus RunFileJob(const NativePath& inputPath, const NativePath& outputPath, const SJobOptions& options,
                   const SFormatTable& formats);
// From bytes in memory to a file, the output replaced the same way.
CStatus RunMemoryToFileJob(const uint8_t* data, size_t size, const NativePath& outputPath, const SJobOptions& options,
                           const SFormatTable& formats);

}  // namespace tbd
