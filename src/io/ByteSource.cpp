#include "ByteSource.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tbd {

bool CMemorySource::ReadAt(uint64_t offset, uint8_t* dst, size_t n) {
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

CMallocSink::~CMallocSink() { std::free(m_data); }

bool CMallocSink::Write(const uint8_t* data, size_t n) {
    if (n > m_capacity - m_size) {
        size_t want = m_capacity < 4096 ? 4096 : m_capacity;
        while (want - m_size < n) {
            if (want > SIZE_MAX / 2) return false;
            want *= 2;
        }
        void* grown = std::realloc(m_data, want);
        if (grown == nullptr) return false;
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = want;
    }
    if (n != 0) std::memcpy(m_data + m_size, data, n);
    m_size += n;
    return true;
}

uint8_t* CMallocSink::Release(size_t& size) {
    if (m_data == nullptr) m_data = static_cast<uint8_t*>(std::malloc(1));
    uint8_t* p = m_data;
    size = p == nullptr ? 0 : m_size;
    m_data = nullptr;
    m_size = m_capacity = 0;
    return p;
}

}  // namespace tbd
