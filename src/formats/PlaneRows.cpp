// The readers' fallback for pictures they cannot deliver in order: the whole gray plane,
// handed on as rows.
#include <new>

#include "FormatCodecs.h"
#include "MemoryRows.h"

namespace tbd {

CStatus PlaneRows(ReadPlaneFn read, CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    SGrayPlane plane;
    CStatus st = read(src, options, plane);
    if (!st.ok()) return st;
    std::unique_ptr<CMemoryRowReader> r(new (std::nothrow) CMemoryRowReader(std::move(plane)));
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader");
    r->MarkToned();
    out = std::move(r);
    return st;
}

}  // namespace tbd
