// The stages of one picture from its reader to its writer, as the jobs lay them out:
//
//   reader -> convert (gray) -> [stages to come: tone, crop, fit, resize, rotation]
//          -> halftone -> [a thread of its own] -> writer -> byte sink
//
// with the reader on a thread of its own too where the picture is large enough (Pipeline.h).
#pragma once

#include <memory>

#include "ByteSource.h"
#include "GrayPlane.h"
#include "Methods.h"
#include "NativePath.h"
#include "RowReader.h"
#include "RowWriter.h"

namespace tbd {

struct SFlow;

struct SChainSpec {
    STone tone;
    SHalftone halftone;
    unsigned threads = 1;  // for the picture's stages: 1 runs them all on the calling thread
    const SFlow* flow = nullptr;  // bands and threads to use in place of the planned ones (tests)
};

// Runs every row of `reader` through the chain into `end` (a writer, or rows in memory).
CStatus RunRows(CRowReader& reader, const SChainSpec& chain, CRowSink& end);

// Opens the writer on `sink` with `spec` and runs every row of `reader` through the chain to
// it. A damaged input is reported before a failure of the output; the writer's failures
// concern the output.
CStatus RunChain(CRowReader& reader, const SChainSpec& chain, const SWriteSpec& spec, OpenWriterFn openWriter,
                 CByteSink& sink);

// The same into a file, through the one output policy: the temporary written as the rows
// arrive and put in the output's place at the end. The reader and its input are closed before
// that (the output may be the input). Where the output cannot be made at all, the input is
// still read to its end: a damaged input is the failure reported.
CStatus WritePictureFile(const NativePath& output, std::unique_ptr<CRowReader>& reader,
                         std::unique_ptr<CByteSource>& input, const SChainSpec& chain, const SWriteSpec& spec,
                         OpenWriterFn openWriter);

}  // namespace tbd
