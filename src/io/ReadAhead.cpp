#include "ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tbd {

CReadAhead::CReadAhead(CByteSource& inner, CByteWatch* watch, bool threaded)
    : m_inner(inner), m_watch(watch), m_memory(inner.Data()), m_size(inner.Size()) {
    if (m_memory == nullptr && m_size > 0) {
        m_capacity = static_cast<size_t>(std::min<uint64_t>(m_size, kAhead));
        if (!AllocateBuffer(m_capacity, m_window).ok()) {
            m_capacity = 0;
            m_noWindow = true;
        }
    }
    // A small source is read as it is asked for: a thread would cost more than it saves.
    if (threaded && m_size > kWindow && !m_noWindow) {
        try {
            m_thread = std::thread(&CReadAhead::Work, this);
        } catch (const std::system_error&) {
        }
    }
}

CReadAhead::~CReadAhead() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_stop = true;
        }
        m_room.notify_one();
        m_thread.join();
    }
}

// Reads and watches the next piece, the lock held but not while reading. False when nothing
// can be read: the end, a failure, or too little room in the window for a piece.
bool CReadAhead::Advance(std::unique_lock<std::mutex>& lock) {
    if (m_wanted > m_end) m_start = m_end = m_wanted;  // the bytes between were skipped
    m_start = std::max(m_start, std::min(m_wanted, m_end));
    if (m_failed || m_end >= m_size) return false;
    const uint64_t at = m_end;
    size_t n = static_cast<size_t>(std::min<uint64_t>(kWindow, m_size - at));
    uint8_t* into = nullptr;
    if (m_memory == nullptr) {
        const size_t slot = static_cast<size_t>(at % m_capacity);
        n = std::min(n, m_capacity - slot);
        if (m_capacity - static_cast<size_t>(m_end - m_start) < n) return false;
        into = m_window.get() + slot;
    }
    lock.unlock();
    const bool ok = m_memory != nullptr || m_inner.ReadAt(at, into, n);
    if (ok && m_watch != nullptr) m_watch->Pass(at, m_memory != nullptr ? m_memory + at : into, n);
    lock.lock();
    if (ok) {
        m_end = at + n;
    } else {
        m_failed = true;
    }
    if (m_readerWaits) m_read.notify_one();
    return ok;
}

void CReadAhead::Work() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        if (Advance(lock)) continue;
        if (m_failed || (m_end >= m_size && m_wanted <= m_end)) break;
        m_threadWaits = true;
        m_room.wait(lock);
        m_threadWaits = false;
    }
}

// Nothing before `offset` is wanted any more (the lock held); the thread is woken once there
// is room for a piece.
void CReadAhead::LetGo(uint64_t offset) {
    m_wanted = offset;
    if (m_threadWaits && (offset > m_end || offset - m_start >= kWindow)) m_room.notify_one();
}

bool CReadAhead::ReadAt(uint64_t offset, uint8_t* dst, size_t n) {
    if (offset > m_size || m_size - offset < n) return false;
    if (n == 0) return true;
    if (m_noWindow) return m_watch == nullptr && m_inner.ReadAt(offset, dst, n);
    std::unique_lock<std::mutex> lock(m_lock);
    if (offset < m_wanted) {
        // Back before what is held: bytes watched already, read again from the source.
        lock.unlock();
        if (m_memory == nullptr) return m_inner.ReadAt(offset, dst, n);
        std::memcpy(dst, m_memory + offset, n);
        return true;
    }
    LetGo(offset);
    while (n > 0) {
        while (m_end <= offset) {
            if (m_failed) return false;
            if (m_thread.joinable()) {
                if (m_threadWaits) m_room.notify_one();  // all it holds is taken: there is room
                m_readerWaits = true;
                m_read.wait(lock);
                m_readerWaits = false;
            } else if (!Advance(lock) && m_end <= offset) {
                return false;
            }
        }
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, m_end - offset));
        lock.unlock();  // the bytes from `offset` on stay where they are until they are let go
        if (m_memory != nullptr) {
            std::memcpy(dst, m_memory + offset, take);
        } else {
            const size_t slot = static_cast<size_t>(offset % m_capacity);
            const size_t first = std::min(take, m_capacity - slot);
            std::memcpy(dst, m_window.get() + slot, first);
            std::memcpy(dst + first, m_window.get(), take - first);
        }
        lock.lock();
        offset += take;
        dst += take;
        n -= take;
        if (n > 0) LetGo(offset);  // a long read lets go of what it has taken, to make room
    }
    return true;
}

}  // namespace tbd
