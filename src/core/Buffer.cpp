#include "Buffer.h"

#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "CheckedSize.h"

namespace tbd {
namespace {

#if defined(__linux__)
constexpr size_t kPage = 4096;
constexpr size_t kMapFrom = size_t{4} << 20;  // smaller buffers come from the heap

// A private anonymous mapping, or null: its memory goes back to the system when it is freed.
// No huge-page hint: the kernel's compaction on the first touch of a hinted buffer made the
// same run take from one to four times as long.
uint8_t* Map(size_t bytes, size_t& mapped) {
    const size_t length = (bytes + kPage - 1) / kPage * kPage;
    void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    mapped = length;
    return static_cast<uint8_t*>(raw);
}
#endif

}  // namespace

void CBufferRelease::operator()(uint8_t* p) const {
#if defined(__linux__)
    if (mappedBytes != 0) {
        munmap(p, mappedBytes);
        return;
    }
#endif
    delete[] p;
}

CStatus AllocateBuffer(uint64_t bytes, ByteBuffer& out) {
    if (bytes > std::numeric_limits<size_t>::max() / 2)
        return CStatus::Fail(EStatus::TooLarge, "picture does not fit in this process's memory");
    const size_t n = bytes == 0 ? 1 : static_cast<size_t>(bytes);  // an empty picture still owns a buffer
#if defined(__linux__)
    if (n >= kMapFrom) {
        size_t mapped = 0;
        if (uint8_t* p = Map(n, mapped)) {
            out = ByteBuffer(p, CBufferRelease{mapped});
            return CStatus::Success();
        }
        return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the picture buffer");
    }
#endif
    uint8_t* p = new (std::nothrow) uint8_t[n];
    if (p == nullptr) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the picture buffer");
    out = ByteBuffer(p, CBufferRelease{});
    return CStatus::Success();
}

CStatus AllocateBuffer(uint64_t count, uint64_t elementBytes, ByteBuffer& out) {
    uint64_t bytes = 0;
    if (!CheckedMul(count, elementBytes, bytes))
        return CStatus::Fail(EStatus::TooLarge, "picture does not fit in this process's memory");
    return AllocateBuffer(bytes, out);
}

}  // namespace tbd
