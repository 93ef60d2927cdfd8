#include "BandQueue.h"

namespace tbd {

CStatus CBandQueue::Allocate(size_t slots, uint64_t slotBytes) {
    m_slots.resize(slots);
    for (ByteBuffer& b : m_slots) {
        CStatus st = AllocateBuffer(slotBytes, b);
        if (!st.ok()) return st;
        m_free.push_back(b.get());
    }
    return CStatus::Success();
}

uint8_t* CBandQueue::Acquire() {
    std::unique_lock<std::mutex> l(m_lock);
    m_changed.wait(l, [&] { return m_stopped || !m_free.empty(); });
    if (m_stopped) return nullptr;
    uint8_t* p = m_free.back();
    m_free.pop_back();
    return p;
}

void CBandQueue::Push(uint8_t* slot, uint32_t rows) {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_filled.push_back({slot, rows});
    }
    m_changed.notify_all();
}

bool CBandQueue::Pop(uint8_t*& slot, uint32_t& rows) {
    std::unique_lock<std::mutex> l(m_lock);
    m_changed.wait(l, [&] { return m_stopped || !m_filled.empty() || m_closed; });
    if (m_stopped || m_filled.empty()) return false;
    slot = m_filled.front().slot;
    rows = m_filled.front().rows;
    m_filled.pop_front();
    return true;
}

void CBandQueue::Release(uint8_t* slot) {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_free.push_back(slot);
    }
    m_changed.notify_all();
}

void CBandQueue::Close() {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_closed = true;
    }
    m_changed.notify_all();
}

void CBandQueue::Stop() {
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_stopped = true;
    }
    m_changed.notify_all();
}

bool CBandQueue::Owns(const uint8_t* p) const {
    for (const ByteBuffer& b : m_slots)
        if (b.get() == p) return true;
    return false;
}

}  // namespace tbd
