#include "Buffer.h"

#include <cstddef>
#include <limits>
#include <new>

namespace tbd {

CStatus AllocateBuffer(uint64_t bytes, ByteBuffer& out) {
    if (bytes > std::numeric_limits<size_t>::max() / 2)
        return CStatus::Fail(EStatus::TooLarge, "picture does not fit in this process's memory");
    // Always at least one byte, so an empty picture still owns a buffer.
    uint8_t* p = new (std::nothrow) uint8_t[bytes == 0 ? 1 : static_cast<size_t>(bytes)];
    if (p == nullptr) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the picture buffer");
    out.reset(p);
    return CStatus::Success();
}

}  // namespace tbd
