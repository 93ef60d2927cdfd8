// The readers' fallback for pictures they cannot deliver in order: the whole gray plane,
// handed on as rows; and a reader's rows gathered into a gray plane.
#include <new>

#include "FormatCodecs.h"
#include "GrayPlane.h"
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

CStatus GrayPlaneOfRows(CRowReader& rows, const SReadOptions& options, SGrayPlane& out) {
    const SPictureInfo& info = rows.Info();
    ByteBuffer row;
    CStatus st;
    if (!(st = AllocatePlane(options.limits, info.width, info.height, nullptr, out)).ok() ||
        !(st = AllocateBuffer(uint64_t{info.width} * BytesPerPixel(info.layout) + 1, row)).ok())
        return st;
    for (uint32_t y = 0; y < info.height; ++y) {
        if (!(st = rows.ReadRows(row.get(), 0, 1)).ok()) return st;
        GrayRow(options.tone, info.layout, row.get(), out.pixels.get() + uint64_t{y} * info.width, info.width);
    }
    if (!(st = rows.Finish()).ok()) return st;
    out.bottomUp = false;
    out.resolution = info.resolution;
    return st;
}

}  // namespace tbd
