#include "Pipeline.h"

#include <cstring>
#include <new>
#include <system_error>

namespace tbd {
namespace {

constexpr uint64_t kBandBytes = 256 * 1024;
// Below this many pixels a picture is done before threads would have started.
constexpr uint64_t kPixelsForThreads = uint64_t{1} << 20;
constexpr size_t kSlots = 3;  // bands in flight between two threads

CStatus Unexpected() { return CStatus::Fail(EStatus::Internal, "unexpected failure in a stage"); }

}  // namespace

SFlow PlanFlow(const SPictureInfo& info, uint32_t preferredRows, uint32_t minRows, unsigned threads) {
    SFlow f;
    const uint64_t rowBytes = uint64_t{info.width} * BytesPerPixel(info.layout);
    uint64_t rows = rowBytes == 0 ? info.height : kBandBytes / rowBytes;
    if (rows < minRows && rowBytes * minRows <= 16 * kBandBytes) rows = minRows;
    if (rows == 0) rows = 1;
    if (preferredRows > 1) rows = (rows + preferredRows - 1) / preferredRows * preferredRows;
    if (rows > info.height) rows = info.height == 0 ? 1 : info.height;
    f.bandRows = static_cast<uint32_t>(rows);
    f.threaded = threads > 1 && uint64_t{info.width} * info.height >= kPixelsForThreads && info.height > rows;
    return f;
}

CStatus Drain(CRowReader& reader, uint32_t bandRows) {
    const SPictureInfo& info = reader.Info();
    const uint64_t rowBytes = uint64_t{info.width} * BytesPerPixel(info.layout);
    ByteBuffer scratch;
    CStatus st = AllocateBuffer(rowBytes * bandRows + 1, scratch);
    for (uint32_t y = 0; st.ok() && y < info.height;) {
        const uint32_t n = info.height - y < bandRows ? info.height - y : bandRows;
        st = reader.ReadRows(scratch.get(), static_cast<ptrdiff_t>(rowBytes), n);
        y += n;
    }
    if (st.ok()) st = reader.Finish();
    return st;
}

namespace {

CStatus PumpHere(CRowReader& reader, CRowSink& head, uint32_t bandRows) {
    const SPictureInfo& info = reader.Info();
    const uint64_t rowBytes = uint64_t{info.width} * BytesPerPixel(info.layout);
    ByteBuffer band;
    CStatus st = AllocateBuffer(rowBytes * bandRows + 1, band);
    if (!st.ok()) return st;
    for (uint32_t y = 0; y < info.height;) {
        const uint32_t n = info.height - y < bandRows ? info.height - y : bandRows;
        if (!(st = reader.ReadRows(band.get(), static_cast<ptrdiff_t>(rowBytes), n)).ok()) return st;
        y += n;
        if (!(st = head.Put(band.get(), static_cast<ptrdiff_t>(rowBytes), n)).ok()) {
            const CStatus input = Drain(reader, bandRows);  // whether the input is damaged too
            (void)y;
            return input.ok() ? st : input;
        }
    }
    if (!(st = reader.Finish()).ok()) return st;
    return head.Close();
}

// The reader on a thread of its own, filling a queue that the calling thread empties into the
// chain.
CStatus PumpThreaded(CRowReader& reader, CRowSink& head, uint32_t bandRows) {
    const SPictureInfo& info = reader.Info();
    const uint64_t rowBytes = uint64_t{info.width} * BytesPerPixel(info.layout);
    CBandQueue queue;
    CStatus st = queue.Allocate(kSlots, rowBytes * bandRows + 1);
    if (!st.ok()) return st;
    CStatus input;
    auto read = [&] {
        try {
            for (uint32_t y = 0; y < info.height;) {
                const uint32_t n = info.height - y < bandRows ? info.height - y : bandRows;
                uint8_t* slot = queue.Acquire();
                if (slot == nullptr) return;
                if (!(input = reader.ReadRows(slot, static_cast<ptrdiff_t>(rowBytes), n)).ok()) break;
                queue.Push(slot, n);
                y += n;
            }
            if (input.ok()) input = reader.Finish();
        } catch (const std::bad_alloc&) {
            input = CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory for the input");
        } catch (...) {
            input = Unexpected();
        }
        if (input.ok()) {
            queue.Close();
        } else {
            queue.Stop();
        }
    };
    std::thread reading;
    try {
        reading = std::thread(read);
    } catch (const std::system_error&) {
        return PumpHere(reader, head, bandRows);  // no thread to be had
    }
    CStatus stages;
    try {
        uint8_t* slot = nullptr;
        uint32_t rows = 0;
        while (queue.Pop(slot, rows)) {
            // after a failure of the stages, the rest of the input is only read
            if (stages.ok()) stages = head.Put(slot, static_cast<ptrdiff_t>(rowBytes), rows);
            queue.Release(slot);
        }
    } catch (...) {
        queue.Stop();
        reading.join();
        throw;
    }
    reading.join();
    if (!input.ok()) return input;
    if (!stages.ok()) return stages;
    return head.Close();
}

}  // namespace

CStatus Pump(CRowReader& reader, CRowSink& head, const SFlow& flow) {
    const uint32_t band = flow.bandRows == 0 ? 1 : flow.bandRows;
    return flow.threaded ? PumpThreaded(reader, head, band) : PumpHere(reader, head, band);
}

CThreadedSink::~CThreadedSink() {
    if (m_thread.joinable()) {
        m_queue.Stop();
        m_thread.join();
    }
}

CStatus CThreadedSink::Start(uint64_t rowBytes, uint32_t maxRows, CRowSink& next) {
    m_next = &next;
    m_rowBytes = rowBytes;
    m_maxRows = maxRows == 0 ? 1 : maxRows;
    CStatus st = m_queue.Allocate(kSlots, rowBytes * m_maxRows + 1);
    if (!st.ok()) return st;
    try {
        m_thread = std::thread(&CThreadedSink::Work, this);
    } catch (const std::system_error&) {
        return CStatus::Fail(EStatus::OutOfMemory, "cannot start a thread for the output");
    }
    return st;
}

void CThreadedSink::Work() {
    uint8_t* slot = nullptr;
    uint32_t rows = 0;
    bool failed = false;
    while (m_queue.Pop(slot, rows)) {
        if (!failed) {
            CStatus st;
            try {
                st = m_next->Put(slot, static_cast<ptrdiff_t>(m_rowBytes), rows);
            } catch (const std::bad_alloc&) {
                st = CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory for the output");
            } catch (...) {
                st = Unexpected();
            }
            if (!st.ok()) {
                std::lock_guard<std::mutex> l(m_lock);
                m_failure = st;
                m_failed = failed = true;
            }
        }
        m_queue.Release(slot);  // after a failure, bands are only taken, so the producer never waits
    }
}

CStatus CThreadedSink::Failure() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_failed ? m_failure : CStatus::Success();
}

uint8_t* CThreadedSink::Reserve(uint32_t, ptrdiff_t& stride) {
    stride = static_cast<ptrdiff_t>(m_rowBytes);
    return m_queue.Acquire();
}

CStatus CThreadedSink::Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) {
    while (count > m_maxRows && !m_queue.Owns(rows)) {  // a band taller than a slot goes in parts
        CStatus st = Put(rows, stride, m_maxRows);
        if (!st.ok()) return st;
        rows += static_cast<ptrdiff_t>(m_maxRows) * stride;
        count -= m_maxRows;
    }
    CStatus st = Failure();
    if (!st.ok()) {
        if (m_queue.Owns(rows)) m_queue.Release(const_cast<uint8_t*>(rows));
        return st;
    }
    uint8_t* slot = const_cast<uint8_t*>(rows);
    if (!m_queue.Owns(rows)) {
        if ((slot = m_queue.Acquire()) == nullptr) return Failure();
        for (uint32_t r = 0; r < count; ++r)
            std::memcpy(slot + r * m_rowBytes, rows + static_cast<ptrdiff_t>(r) * stride, static_cast<size_t>(m_rowBytes));
    }
    m_queue.Push(slot, count);
    return CStatus::Success();
}

CStatus CThreadedSink::Close() {
    m_queue.Close();
    if (m_thread.joinable()) m_thread.join();
    CStatus st = Failure();
    return st.ok() ? m_next->Close() : st;
}

}  // namespace tbd
