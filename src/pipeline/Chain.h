// The stages of one picture from its reader to its writer, as the jobs lay them out:
//
//   reader -> convert (gray, or colour for the stages after it)
//          -> [the orientation: rows as stored turned as the reader says they are shown]
//          -> [inserted stages: crop, fit, resize, rotation, tone (CStageInsert)]
//          -> halftone -> [a thread of its own] -> writer -> byte sink
//
// with the reader on a thread of its own too where the picture is large enough (Pipeline.h).
#pragma once

#include <memory>

#include "ByteSource.h"
#include "ConvertStage.h"
#include "GrayPlane.h"
#include "Limits.h"
#include "Methods.h"
#include "NativePath.h"
#include "PaletteHalftoner.h"
#include "RowReader.h"
#include "RowWriter.h"

namespace tbd {

struct SFlow;

// The insertion point for the stages between the conversion and the halftone (crop, fit,
// resize, rotation, tone), made for one picture: they take its converted rows in the order
// they arrive (the input's `bottomUp`), in bands of any height, and pass gray rows of the
// picture they plan on to the halftone, in bands of any height.
class CStageInsert {
public:
    virtual ~CStageInsert() = default;
    // What the stages take: gray rows, or red-green-blue ones.
    virtual ERowLayout Takes() const { return ERowLayout::Gray; }
    // The picture they pass on (its width, height and row order, and Rgb as its layout where
    // they pass colour rows on), for the picture the reader describes; asked again for the
    // same answer. A palette of colours needs stages that take and pass colour rows.
    virtual CStatus Plan(const SPictureInfo& input, SPictureInfo& output) = 0;
    // The stages, ahead of `next`.
    virtual CStatus Make(const SPictureInfo& input, CRowSink& next, std::unique_ptr<CRowSink>& head) = 0;
    // For a reader that can decode a picture at a fraction of its size (SReadOptions'
    // decodeScale): the scale (1, 2, 4 or 8) that serves the stages for one of width x height
    // as shown. Plan and Make then get the decoded picture, its full size in `decoded`.
    virtual unsigned DecodeScale(uint32_t /*width*/, uint32_t /*height*/) const { return 1; }
    // Stages that place a picture by what it shows (the attention gravity) look at it first:
    // a reading of its own of every row, before Plan.
    virtual bool WantsLook() const { return false; }
    virtual CStatus Look(CRowReader& /*reader*/) { return CStatus::Success(); }
    // The decode scale for that look: it needs far fewer pixels than the stages do.
    virtual unsigned LookScale(uint32_t /*width*/, uint32_t /*height*/) const { return 1; }
};

struct SChainPlan {
    STone tone;
    SHalftone halftone;
    unsigned threads = 1;  // for the picture's stages: 1 runs them all on the calling thread
    CStageInsert* between = nullptr;  // stages between the conversion and the halftone, or none
    SColourHalftone colours;  // colour rows halftoned to this palette; none (null): gray rows
    const SFlow* flow = nullptr;  // bands and threads to use in place of the planned ones (tests)
    SLimits limits;  // what the stages that hold the picture may take: its input's budget (Limits.h)
};

// The picture the chain passes to its writer: the reader's as shown (ShownInfo), or the
// inserted stages' plan for it.
CStatus ChainOutput(const CRowReader& reader, const SChainPlan& chain, SPictureInfo& out);

// Runs every row of `reader` through the chain into `end` (a writer, or rows in memory).
CStatus RunRows(CRowReader& reader, const SChainPlan& chain, CRowSink& end);

// Opens the writer on `sink` with `form` (its size and row order those of ChainOutput) and
// runs every row of `reader` through the chain to it. A damaged input is reported before a failure of the output; the writer's failures
// concern the output.
CStatus RunChain(CRowReader& reader, const SChainPlan& chain, const SOutputForm& form, OpenWriterFn openWriter,
                 CByteSink& sink);

// The same into a file, through the one output policy: the temporary written as the rows
// arrive and put in the output's place at the end. The reader and its input are closed before
// that (the output may be the input). Where the output cannot be made at all, the input is
// still read to its end: a damaged input is the failure reported.
CStatus WritePictureFile(const NativePath& output, std::unique_ptr<CRowReader>& reader,
                         std::unique_ptr<CByteSource>& input, const SChainPlan& chain, const SOutputForm& form,
                         OpenWriterFn openWriter);

}  // namespace tbd
