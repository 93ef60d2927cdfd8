#include "ReadAhead.h"

#include <cstring>

namespace tbd {

bool CReadAhead::ReadAt(uint64_t offset, uint8_t* dst, size_t n) {
    if (m_inner.Data() != nullptr || n >= kWindow || m_noWindow) return m_inner.ReadAt(offset, dst, n);
    if (offset >= m_start && offset - m_start <= m_held && m_held - (offset - m_start) >= n) {
        std::memcpy(dst, m_window.get() + (offset - m_start), n);
        return true;
    }
    if (!m_window && !AllocateBuffer(kWindow, m_window).ok()) {
        m_noWindow = true;  // read as asked, then
        return m_inner.ReadAt(offset, dst, n);
    }
    const uint64_t size = m_inner.Size();
    if (offset > size || size - offset < n) return false;
    const size_t take = size - offset < kWindow ? static_cast<size_t>(size - offset) : kWindow;
    m_held = 0;
    if (!m_inner.ReadAt(offset, m_window.get(), take)) return false;
    m_start = offset;
    m_held = take;
    std::memcpy(dst, m_window.get(), n);
    return true;
}

}  // namespace tbd
