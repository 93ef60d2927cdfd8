/*
 * Backs the in-memory source with a bounds-checked copy and the vector sink with an append that
 * reports exhausted memory as false.
 */
#include "ByteSource.h"

#include <cstring>
#include <new>

namespace tbd {

bool CMemorySource::ReadAt(uint64_t offset, uint8_t* dst, size_t n) {
    // Subtracting after the first test avoids offset + n, which could wrap.
    if (offset > m_nSize || n > m_nSize - offset) return false;
    if (n != 0) std::memcpy(dst, m_pData + offset, n);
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

}  // namespace tbd
