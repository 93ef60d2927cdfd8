// A bounded queue of bands between two threads: the producer fills free slots and passes them
// on in order, the consumer takes them and gives them back. Its memory is the slots', fixed
// when it is made.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Buffer.h"
#include "Status.h"

namespace tbd {

class CBandQueue {
public:
    CStatus Allocate(size_t slots, uint64_t slotBytes);
    // A free slot, waiting for one; null once the queue is stopped.
    uint8_t* Acquire();
    // A filled slot of `rows` rows, for the consumer.
    void Push(uint8_t* slot, uint32_t rows);
    // The next filled slot, waiting for one; false at the end (closed and empty) or once stopped.
    bool Pop(uint8_t*& slot, uint32_t& rows);
    void Release(uint8_t* slot);
    // The producer has no more bands.
    void Close();
    // Either side gives up: every wait ends.
    void Stop();
    bool Owns(const uint8_t* p) const;

private:
    struct SFilled {
        uint8_t* slot;
        uint32_t rows;
    };
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<ByteBuffer> m_slots;
    std::vector<uint8_t*> m_free;
    std::deque<SFilled> m_filled;
    bool m_closed = false, m_stopped = false;
};

}  // namespace tbd
