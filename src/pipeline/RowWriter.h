// What a picture's writer is told: the halftoned picture whose rows it will be given (one byte
// a pixel: 0 black, 255 white) and in which order they come. Writers are the last stage of a
// chain (RowSink.h); each format's writer is made by a function of this shape.
#pragma once

#include <cstdint>
#include <memory>

#include "ByteSource.h"
#include "GrayPlane.h"
#include "RowSink.h"
#include "Rows.h"

namespace tbd {

struct SWriteSpec {
    uint32_t width = 0, height = 0;
    int depth = 1;               // bits a pixel in the file: 1, or 8 (0 and 255 as gray levels)
    bool rowsBottomUp = false;   // the rows arrive bottom row first (a bottom-up BMP's order)
    bool twoLevel = true;        // the rows hold 0 and 255 only
    SResolution resolution;        // the input's, or the caller's
    bool resolutionGiven = false;  // the caller's own: it replaces even a BMP input's header values
    const SPictureInfo* source = nullptr;               // what the reader said of the input
};

using OpenWriterFn = CStatus (*)(const SWriteSpec& spec, CByteSink& sink, std::unique_ptr<CRowSink>& out);

}  // namespace tbd
