// The readers' fallback for pictures they cannot deliver in order: the whole plane (gray, or
// colours for a palette), handed on as rows; and a reader's rows gathered into a plane.
#include <new>
#include <utility>

#include "FormatCodecs.h"
#include "GrayPlane.h"
#include "MemoryRows.h"
#include "Orientation.h"

namespace tbd {

CStatus PlaneRows(ReadPlaneFn read, CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out) {
    SGrayPlane plane;
    CStatus st = read(src, options, plane);
    if (!st.ok()) return st;
    std::unique_ptr<CMemoryRowReader> r(new (std::nothrow) CMemoryRowReader(std::move(plane)));
    if (!r) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the reader");
    if (r->Info().layout == ERowLayout::Gray) r->MarkToned();  // gray levels are in the job's tone
    out = std::move(r);
    return st;
}

CStatus GrayPlaneOfRows(CRowReader& rows, const SReadOptions& options, uint64_t inputBytes, SGrayPlane& out) {
    const SPictureInfo& info = rows.Info();
    const int orientation = info.orientation;
    const bool colour = options.colours, swap = SwapsSides(orientation);
    const uint32_t bytes = PlanePixelBytes(colour);
    ByteBuffer row, converted;
    CStatus st = CheckMemory(options.limits, inputBytes, uint64_t{info.width} * info.height * bytes, "the picture held whole");
    if (!st.ok()) return st;
    if (!(st = AllocatePlane(options.limits, swap ? info.height : info.width, swap ? info.width : info.height, nullptr, out,
                             colour)).ok() ||
        !(st = AllocateBuffer(uint64_t{info.width} * BytesPerPixel(info.layout) + 1, row)).ok() ||
        !(st = AllocateBuffer(uint64_t{info.width} * bytes, converted)).ok())
        return st;
    for (uint32_t y = 0; y < info.height; ++y) {
        if (!(st = rows.ReadRows(row.get(), 0, 1)).ok()) return st;
        PlaneRow(options.tone, info.layout, row.get(), converted.get(), info.width, colour);
        PlaceStoredRow(orientation, info.width, info.height, y, converted.get(), bytes, out.pixels.get());
    }
    if (!(st = rows.Finish()).ok()) return st;
    const SPictureInfo shown = ShownInfo(info);
    out.bottomUp = false;
    out.resolution = shown.resolution;
    out.decoded = shown.decoded;
    return st;
}

}  // namespace tbd
