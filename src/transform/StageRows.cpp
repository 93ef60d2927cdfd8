#include "StageRows.h"

#include <cstdio>

#include "CheckedSize.h"

namespace tbd {

CStatus AllocateRows(const SRowFormat& format, uint64_t rows, ByteBuffer& out, CStageMemory* memory, const char* what) {
    uint64_t bytes;
    if (!CheckedMul(format.RowBytes(), rows, bytes))
        return CStatus::Fail(EStatus::TooLarge, "the picture is too large for the memory of its stages");
    if (memory != nullptr) {
        const CStatus st = memory->Take(bytes, what);
        if (!st.ok()) return st;
    }
    return AllocateBuffer(bytes, out);
}

CStatus CheckBand(const SRowFormat& input, uint32_t rowsSoFar, uint32_t count) {
    if (count > input.height - rowsSoFar)
        return CStatus::Fail(EStatus::Internal, "a picture stage was fed more rows than the picture has");
    return CStatus::Success();
}

CStatus CheckComplete(const SRowFormat& input, uint32_t rowsSoFar) {
    if (rowsSoFar != input.height)
        return CStatus::Fail(EStatus::Internal, "a picture stage was closed before its last row");
    return CStatus::Success();
}

}  // namespace tbd
