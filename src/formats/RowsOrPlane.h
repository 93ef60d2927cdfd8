// Opening a reader of rows that falls back to the whole gray plane for the pictures it cannot
// deliver in their order (an interlaced PNG).
#pragma once

#include <memory>
#include <new>

#include "FormatCodecs.h"

namespace tbd {

// `TReader::Open(src, options, whole)` opens the picture and says whether it must be held
// whole; `readWhole` then reads it again as a plane.
template <class TReader>
CStatus RowsOrPlane(CByteSource& src, const SReadOptions& options, ReadPlaneFn readWhole, std::unique_ptr<CRowReader>& out) {
    std::unique_ptr<TReader> r(new (std::nothrow) TReader);
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader");
    bool whole = false;
    const CStatus st = r->Open(src, options, whole);
    if (!st.ok()) return st;
    if (whole) {
        r.reset();  // its decoder's memory is freed before the plane is made
        return PlaneRows(readWhole, src, options, out);
    }
    out = std::move(r);
    return st;
}

}  // namespace tbd
