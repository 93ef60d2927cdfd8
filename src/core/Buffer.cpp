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
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMapFrom = size_t{4} << 20;  // smaller buffers come from the heap

// A private anonymous mapping aligned to a huge page, or null.
uint8_t* MapAligned(size_t bytes, size_t& mapped) {
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = kHugePage - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // a hint: failure is fine
    mapped = length;
    return reinterpret_cast<uint8_t*>(aligned);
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
        if (uint8_t* p = MapAligned(n, mapped)) {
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
