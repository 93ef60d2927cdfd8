/*
 * Copies bytes out of a memory block, and gathers written bytes in a vector or a malloc block.
 * Both sinks append with Write, place with WriteAt and report a failed allocation as false.
 * CMallocSink sends both through Reserve, which keeps m_size within m_capacity, until Release
 * gives the block away.
 */
#include "ByteSource.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tbd {

bool CMemorySource::ReadAt(uint64_t offset, uint8_t* dst, size_t n) {
    // Subtracting after the first test avoids the wrap that offset + n could have. With 10 bytes,
    // offset 8 and n = 3 fail because 3 > 2.
    if (offset > m_size || n > m_size - offset) return false;
    if (n != 0) std::memcpy(dst, m_data + offset, n);
    return true;
}

bool CVectorSink::Write(const uint8_t* data, size_t n) {
    try {
        m_out.insert(m_out.end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CVectorSink::WriteAt(uint64_t offset, const uint8_t* data, size_t n) {
    if (offset > SIZE_MAX - n) return false;
    try {
        // Resizes only to grow, so overwriting earlier bytes keeps the tail; resize zeroes any
        // gap.
        if (offset + n > m_out.size()) m_out.resize(static_cast<size_t>(offset + n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (n != 0) std::memcpy(m_out.data() + offset, data, n);
    return true;
}

CMallocSink::~CMallocSink() { std::free(m_data); }

// Room for `end` bytes, the block doubling as it grows; bytes past the written ones are
// zeroed as they come into use.
bool CMallocSink::Reserve(size_t end) {
    if (end > m_capacity) {
        size_t want = m_capacity < 4096 ? 4096 : m_capacity;
        // From an empty sink, an end of 5000 takes 4096 and then 8192.
        while (want < end) {
            if (want > SIZE_MAX / 2) return false;
            want *= 2;
        }
        void* grown = std::realloc(m_data, want);
        // A failed realloc leaves the old block valid, and m_data still owns it.
        if (grown == nullptr) return false;
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = want;
    }
    return true;
}

void CMallocSink::Expect(uint64_t bytes) {
    if (bytes > m_capacity && bytes <= SIZE_MAX / 2) {
        void* grown = std::realloc(m_data, static_cast<size_t>(bytes));
        if (grown == nullptr) return;  // it grows as it is written instead
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = static_cast<size_t>(bytes);
    }
}

bool CMallocSink::Write(const uint8_t* data, size_t n) {
    if (n > SIZE_MAX - m_size || !Reserve(m_size + n)) return false;
    if (n != 0) std::memcpy(m_data + m_size, data, n);
    m_size += n;
    return true;
}

bool CMallocSink::WriteAt(uint64_t offset, const uint8_t* data, size_t n) {
    if (offset > SIZE_MAX - n || !Reserve(static_cast<size_t>(offset + n))) return false;
    const size_t at = static_cast<size_t>(offset);
    // With 10 bytes written and an offset of 20, bytes 10 to 19 are cleared, since realloc leaves
    // new room uninitialised.
    if (at > m_size) std::memset(m_data + m_size, 0, at - m_size);
    if (n != 0) std::memcpy(m_data + at, data, n);
    if (at + n > m_size) m_size = at + n;
    return true;
}

uint8_t* CMallocSink::Release(size_t& size) {
    // An empty output still gets a one-byte block, so a null result means that memory ran out.
    if (m_data == nullptr) m_data = static_cast<uint8_t*>(std::malloc(1));
    uint8_t* p = m_data;
    size = p == nullptr ? 0 : m_size;
    m_data = nullptr;
    m_size = m_capacity = 0;
    return p;
}

}  // namespace tbd
