// What a picture's writer is told: the halftoned picture whose rows it will be given (one byte
// a pixel: 0 black, 255 white) and in which order they come. Writers are the last stage of a
// chain (RowSink.h); each format's writer is made by a function of this shape.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ByteSource.h"
#include "GrayPlane.h"
#include "Palette.h"
#include "RowSink.h"
#include "Rows.h"

namespace tbd {

struct SOutputForm {
    uint32_t width = 0, height = 0;
    int depth = 1;               // bits a pixel in the file: 1, or 8 (0 and 255 as gray levels), or 2 and 4
                                 // for a palette
    bool rowsBottomUp = false;   // the rows arrive bottom row first (a bottom-up BMP's order)
    bool twoLevel = true;        // the rows hold 0 and 255 only
    SResolution resolution;        // the input's, or the caller's
    bool resolutionGiven = false;  // the caller's own: it replaces even a BMP input's header values
    const SPictureInfo* source = nullptr;               // what the reader said of the input
    // More than black and white: the rows hold indices into this palette (its gray levels or
    // colours; twoLevel is false). Null: rows of 0 and 255.
    const SDevicePalette* palette = nullptr;
    bool planes = false;  // a two-ink palette as two 1-bit planes (the raw and C header forms)
    int feedLines = -1;  // a printer's lines fed after the picture; -1: the format's own
    bool cut = false;    // a printer's paper cut at the end
    bool setBitIsPaper = false;  // those forms of black and white and planes: white (paper) is 1, ink 0
    std::string name;     // the output file's name (UTF-8), for the formats that name things by it
    // What a writer that holds the picture (the colour plane of two planes) may take: the
    // job's memory budget (Limits.h), asked before it is allocated.
    uint64_t memoryBudget = UINT64_MAX;
};

using OpenWriterFn = CStatus (*)(const SOutputForm& form, CByteSink& sink, std::unique_ptr<CRowSink>& out);

}  // namespace tbd
