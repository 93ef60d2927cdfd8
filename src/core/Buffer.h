// The one place picture buffers are allocated: uninitialised bytes (every byte is written
// before it is read), with allocation failure turned into a status instead of an exception.
// Large buffers on Linux are mapped on their own, so that they go back to the system when
// they are freed; streamed pictures need none that large.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Status.h"

namespace tbd {

struct CBufferRelease {
    size_t mappedBytes = 0;  // 0: from operator new[]
    void operator()(uint8_t* p) const;
};

using ByteBuffer = std::unique_ptr<uint8_t[], CBufferRelease>;

CStatus AllocateBuffer(uint64_t bytes, ByteBuffer& out);
// count elements of elementBytes each, the product checked.
CStatus AllocateBuffer(uint64_t count, uint64_t elementBytes, ByteBuffer& out);

// A buffer's bytes as elements of T (the buffers are aligned for any scalar type).
template <class T>
T* BufferAs(const ByteBuffer& b) {
    return reinterpret_cast<T*>(b.get());
}

}  // namespace tbd
